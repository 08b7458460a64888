// Built-in message templates: seeding batches, placeholders and the language switch.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "fixture.hpp"
#include "startup/startup.hpp"
#include "messaging/templates.hpp"

namespace {

// One expected template. Both titles belong to the same row, and the one placeholder set must hold
// for the English body and the Arabic body alike.
struct Row {
    int batch;
    const char* category;
    const char* title_en;
    const char* title_ar;
    std::set<std::string> placeholders;
};

// The seed table as the product defines it: titles and the placeholders each body uses.
const std::vector<Row>& rows() {
    // Order matters here: within a category, the seeding test compares the stored titles with this
    // sequence. The batches hold 31, 4, 7 and 5 rows, 47 in total, and the tests below rely on
    // these sizes, so a new row means changing their counts too.
    static const std::vector<Row> r = {
        {1, "renewal", "Reminder before the subscription ends", "تذكير قبل انتهاء الاشتراك", {"first_name", "gym_name", "end_date", "days_left"}},
        {1, "renewal", "Your subscription ends today", "اشتراكك ينتهي اليوم", {"first_name", "gym_name"}},
        {1, "expired", "Subscription ended — come back to us", "الاشتراك انتهى — ارجع لنا", {"first_name", "end_date"}},
        {1, "expired", "Special comeback offer", "عرض عودة خاص", {"first_name", "gym_name"}},
        {1, "welcome", "Welcome a new member", "ترحيب بعضو جديد", {"gym_name", "first_name", "package", "start_date", "end_date"}},
        {1, "welcome", "First-week tips", "نصايح أول أسبوع", {"first_name"}},
        {1, "debt", "Balance due reminder", "تذكير بمبلغ متبقي", {"first_name", "remaining", "currency"}},
        {1, "absence", "We miss you — absence", "وحشتنا — غياب", {"first_name", "end_date"}},
        {1, "absence", "7-day comeback challenge", "تحدي العودة 7 أيام", {"first_name"}},
        {1, "birthday", "Birthday greeting", "تهنئة عيد ميلاد", {"first_name", "gym_name"}},
        {1, "milestone", "Congrats on your commitment", "تهنئة على الالتزام", {"first_name", "visits"}},
        {1, "milestone", "Loyalty points", "نقاط الولاء", {"first_name", "points"}},
        {1, "offers", "New offer", "عرض جديد", {"gym_name", "first_name"}},
        {1, "offers", "Bring a friend", "هات صاحبك", {"first_name"}},
        {1, "announcement", "Change of hours", "تغيير مواعيد", {"gym_name", "gym_phone"}},
        {1, "announcement", "Public holiday", "إجازة رسمية", {"first_name"}},
        {1, "workout", "Full-body workout (beginner)", "تمرين الجسم كامل (مبتدئ)", {"first_name"}},
        {1, "workout", "4-day split program (intermediate)", "برنامج تقسيم 4 أيام (متوسط)", {"first_name"}},
        {1, "workout", "Push / Pull / Legs program (advanced)", "برنامج Push / Pull / Legs (متقدم)", {"first_name"}},
        {1, "workout", "Fat-burning cardio", "كارديو حرق دهون", {}},
        {1, "workout", "Home workout, no equipment", "تمارين البيت بدون أدوات", {"first_name"}},
        {1, "workout", "Stretching & recovery", "إطالة وتعافي", {}},
        {1, "nutrition", "Nutrition tips for weight loss", "نصائح تغذية لخسارة الوزن", {"first_name"}},
        {1, "nutrition", "Nutrition tips for muscle gain", "نصائح تغذية لزيادة العضل", {"first_name"}},
        {1, "nutrition", "A sample day of eating", "يوم أكل نموذجي", {}},
        {1, "nutrition", "Eating before and after training", "الأكل قبل وبعد التمرين", {"first_name"}},
        {1, "nutrition", "Water & hydration", "الميه والترطيب", {"first_name"}},
        {1, "nutrition", "Ramadan & training", "رمضان والتمرين", {"first_name"}},
        {1, "motivation", "Motivation message", "رسالة تحفيز", {"first_name", "gym_name"}},
        {1, "motivation", "Quote of the week", "اقتباس الأسبوع", {"first_name"}},
        {1, "motivation", "Today's workout reminder", "تذكير بالتمرين اليوم", {"first_name"}},
        {2, "renewal", "Your sessions are almost used up", "حصصك قربت تخلص", {"first_name", "sessions_left"}},
        {2, "freeze", "Freeze confirmation", "تأكيد تجميد الاشتراك", {"first_name", "gym_name", "frozen_until", "end_date"}},
        {2, "freeze", "The freeze ends tomorrow", "التجميد هينتهي بكرة", {"first_name", "gym_name"}},
        {2, "milestone", "Top of the leaderboard", "متصدر لوحة الشرف", {"first_name", "gym_name"}},
        {3, "referral", "Bring a friend, earn free days", "هات صاحبك واكسب أيام ببلاش", {"first_name", "gym_name", "referral_days"}},
        {3, "referral", "Thanks for the referral", "شكرًا على الترشيح", {"first_name", "referral_days", "end_date"}},
        {3, "milestone", "New achievement 🏅", "إنجاز جديد 🏅", {"first_name", "visits", "gym_name"}},
        {3, "absence", "We miss you — come back with an offer", "وحشتنا — رجّعناك بعرض", {"first_name", "gym_name"}},
        {3, "lead", "Follow-up after a price inquiry", "متابعة بعد السؤال عن الأسعار", {"first_name", "gym_name"}},
        {3, "lead", "Free trial session invitation", "دعوة لحصة تجريبية مجانية", {"first_name", "gym_name"}},
        {3, "lead", "Limited-time offer", "عرض لفترة محدودة", {"first_name", "gym_name"}},
        {4, "season", "Ramadan Kareem and our hours", "رمضان كريم ومواعيدنا", {"first_name", "gym_name", "season_hours"}},
        {4, "season", "Eid Mubarak", "عيد مبارك", {"first_name", "gym_name"}},
        {4, "season", "Get ready for summer", "جهّز نفسك للصيف", {"first_name", "gym_name"}},
        {4, "season", "New year, new start", "سنة جديدة وبداية جديدة", {"first_name", "gym_name"}},
        {4, "announcement", "The best time to come in", "أنسب وقت تيجي فيه", {"first_name", "opening_hours", "gym_name"}},
    };
    return r;
}

// Collects the names between braces, without the braces. A set drops repeats and order:
// "{first_name}, {gym_name}, {first_name}" gives first_name and gym_name. Braces around nothing,
// or around text with a space, do not match and are left out.
std::set<std::string> placeholders(const std::string& body) {
    static const std::regex re(R"(\{([A-Za-z0-9_]+)\})");
    std::set<std::string> out;
    // Group 1 is the name alone; group 0 would include the braces and match nothing in the seed
    // table.
    for (std::sregex_iterator it(body.begin(), body.end(), re), end; it != end; ++it) out.insert((*it)[1]);
    return out;
}

struct Stored {
    std::string category, title, body;
    int64_t is_system, created_at;
};

// Reads the templates by category and then by time. Rows of one category come back in seed order
// only if their created_at values differ accordingly, which the fresh-file test depends on.
std::vector<Stored> stored(const fx::TestApp& app) {
    return db::collect<Stored>(app.conn(),
                               "SELECT category, title, body, is_system, created_at FROM message_templates "
                               "ORDER BY category, created_at",
                               {}, [](db::Stmt& s) {
                                   // The column numbers follow the SELECT list, and the values
                                   // fill Stored by position, so the query, this line and the
                                   // struct must change together.
                                   return Stored{s.text(0), s.text(1), s.text(2), s.i64(3), s.i64(4)};
                               });
}

// Imitates closing and reopening the program on the same file. Opening the state is what runs the
// seeding, so a test changes the database first and then calls this.
void restart(fx::TestApp& app) {
    // The old state has to go first: in a plain assignment the new state would be opened while the
    // old one still existed.
    app.state.reset();
    app.state = app::open_state(app.dir.path / "gym.db");
}

// Every row matches one seed row in the given language, once, with its placeholders.
void expect_language(const fx::TestApp& app, bool english) {
    // The map below points into this vector, so it must stay alive and unchanged until the checks
    // end.
    auto got = stored(app);
    // Equal sizes, unique titles and every seed title found together prove a one-to-one match;
    // without the size check, extra rows would go unnoticed. A failure here leaves this helper but
    // not the calling test.
    ASSERT_EQ(got.size(), rows().size());
    std::map<std::string, const Stored*> by_title;
    for (const auto& s : got) {
        EXPECT_EQ(s.is_system, 1) << s.title;
        // emplace returns false when the title is already there, which is how a batch seeded twice
        // shows up.
        EXPECT_TRUE(by_title.emplace(s.title, &s).second) << "duplicate title " << s.title;
    }
    for (const auto& r : rows()) {
        auto it = by_title.find(english ? r.title_en : r.title_ar);
        if (it == by_title.end()) {
            ADD_FAILURE() << "missing " << r.title_en;
            // Skips the checks that would read through the end iterator, and still reports the
            // remaining rows.
            continue;
        }
        EXPECT_EQ(it->second->category, r.category) << r.title_en;
        // Catches a translation that lost or renamed a placeholder, since both languages are held
        // to the same set.
        EXPECT_EQ(placeholders(it->second->body), r.placeholders) << r.title_en << (english ? " (en)" : " (ar)");
    }
}

TEST(TemplateSeeding, FreshFileHasAll47InEnglishInSeedOrder) {
    fx::TestApp app;
    expect_language(app, true);
    // Each finished batch leaves its own setting with the value "1"; the later tests delete these
    // markers to have batches seeded again.
    for (int v = 1; v <= 4; ++v) {
        auto key = "templates_seed_v" + std::to_string(v);
        EXPECT_EQ(db::get_setting(app.conn(), key), std::optional<std::string>("1")) << key;
    }
    // Inside each category the listing follows the seed table (v1 rows before v2, v3, v4).
    std::map<std::string, std::vector<std::string>> want, got;
    // Grouping by category keeps the order inside each group. For milestone that is the two v1
    // titles, then "Top of the leaderboard" from v2 and "New achievement 🏅" from v3.
    for (const auto& r : rows()) want[r.category].push_back(r.title_en);
    for (const auto& s : stored(app)) got[s.category].push_back(s.title);
    EXPECT_EQ(got, want);
    EXPECT_EQ(stored(app).front().category, "absence");
    EXPECT_EQ(stored(app).back().category, "workout");
}

TEST(TemplateSeeding, RestartDoesNotDuplicate) {
    fx::TestApp app;
    restart(app);
    // The markers written at the first opening are still in the file, so the second opening adds
    // nothing.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM message_templates"), 47);
    // A deleted built-in template stays deleted; a batch whose marker is gone comes back once.
    app.exec("DELETE FROM message_templates WHERE title = 'Eid Mubarak'");
    restart(app);
    // With the v4 marker in place, its missing row is not noticed: 47 - 1 = 46.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM message_templates"), 46);
}

TEST(TemplateSeeding, NewBatchOnArabicFileIsArabic) {
    fx::TestApp app;
    // Puts the file in the state before batch 4: its four season rows, its one announcement and
    // its marker go, leaving 42 rows. The upsert sets the language whether or not the setting
    // already exists.
    app.exec(R"(
        DELETE FROM message_templates WHERE category = 'season' OR title = 'The best time to come in';
        DELETE FROM settings WHERE key = 'templates_seed_v4';
        INSERT INTO settings (key, value) VALUES ('language', 'ar') ON CONFLICT(key) DO UPDATE SET value = 'ar';
    )");
    restart(app);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM message_templates"), 47);
    // The batch takes its language from the stored setting; the 47 above shows that just the 5
    // missing rows were added.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM message_templates WHERE title = 'عيد مبارك' AND category = 'season'"), 1);
}

TEST(TemplateSeeding, InterruptedBatchIsSeededOnceLater) {
    fx::TestApp app;
    // Without rows and markers, the next opening seeds as on a new file. The trigger makes writing
    // the v2 marker fail, and being part of the database file it is still there after the
    // reopening.
    app.exec(R"(
        DELETE FROM message_templates;
        DELETE FROM settings WHERE key LIKE 'templates_seed_v%';
        CREATE TRIGGER fail_v2 BEFORE INSERT ON settings WHEN NEW.key = 'templates_seed_v2'
          BEGIN SELECT RAISE(ABORT, 'disk trouble'); END;
    )");
    app.state.reset();
    auto path = app.dir.path / "gym.db";
    // A failed batch stops the opening with an error. No state exists after this, so the checks
    // below need a connection of their own.
    EXPECT_THROW(app::open_state(path), CommandError);
    {
        db::Conn* c = db::open_connection(path);
        // v4 and v3 finished; v2 left no rows behind.
        EXPECT_EQ(db::q_i64(c, "SELECT COUNT(*) FROM message_templates"), 5 + 7);
        // The freeze category occurs in batch 2 alone, so it shows whether part of that batch
        // stayed.
        EXPECT_EQ(db::q_i64(c, "SELECT COUNT(*) FROM message_templates WHERE category = 'freeze'"), 0);
        // The trigger must go before the next opening, or v2 would fail again.
        db::exec_batch(c, "DROP TRIGGER fail_v2");
        db::close_connection(c);
    }
    app.state = app::open_state(path);
    // v2 and v1 are now added, while v3 and v4 keep their markers and are not repeated; a second
    // copy would break the size and title checks.
    expect_language(app, true);
}

TEST(TemplateLanguage, SwitchRoundTripKeepsPlaceholders) {
    fx::TestApp app;
    // The second argument picks English when true and Arabic when false. The result is the number
    // of templates changed, so repeating the same language below gives 0.
    EXPECT_EQ(messaging::switch_template_language(app.conn(), false), 47);
    expect_language(app, false);
    EXPECT_EQ(messaging::switch_template_language(app.conn(), false), 0);
    EXPECT_EQ(messaging::switch_template_language(app.conn(), true), 47);
    expect_language(app, true);
}

TEST(TemplateLanguage, EditedAndUserTemplatesStayAsTheyAre) {
    fx::TestApp app;
    auto* c = app.conn();
    // Sets up the two kinds of row a switch must leave alone. The copy has the same title and text
    // as the built-in "New offer", so is_system 0 is what marks it as the user's own.
    app.exec(R"(
        UPDATE message_templates SET body = 'my own text {first_name}' WHERE title = 'Birthday greeting';
        INSERT INTO message_templates (id, category, title, body, is_system, created_at)
          SELECT 'mine', category, title, body, 0, 1 FROM message_templates WHERE title = 'New offer';
    )");
    for (bool english : {false, true}) {
        // 48 rows less the edited one and the user's copy make 46, in both directions.
        EXPECT_EQ(messaging::switch_template_language(c, english), 46);
        // Changing the body alone protects the whole row: the title also stays English while the
        // other built-in templates are Arabic.
        EXPECT_EQ(app.count("SELECT COUNT(*) FROM message_templates WHERE title = 'Birthday greeting' "
                            "AND body = 'my own text {first_name}'"),
                  1);
        // The id is needed in the filter because, once back in English, the built-in row has this
        // title too.
        EXPECT_EQ(app.count("SELECT COUNT(*) FROM message_templates WHERE id = 'mine' AND title = 'New offer'"), 1);
    }
}

}  // namespace
