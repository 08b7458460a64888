// Interface language commands: no session, own lock, rewrites of untouched defaults.
#include <sqlite3.h>

#include <future>
#include <stdexcept>

#include "db/i18n.hpp"
#include "db/shared.hpp"
#include "fixture.hpp"
#include "readers_util.hpp"
#include "system/system.hpp"

namespace {

std::optional<std::string> setting(fx::TestApp& app, const std::string& key) {
    return db::get_setting(app.conn(), key);
}

// Breaks the database lock the way an abnormal end of a command does.
void poison(fx::TestApp& app) {
    try {
        auto g = app.state->db.lock();
        throw std::runtime_error("abnormal end");
    } catch (const std::runtime_error&) {
    }
    app.state->db.ended_abnormally();
    ASSERT_TRUE(app.state->db.poisoned());
}

TEST(SystemLanguage, FreshChooseAndValidate) {
    fx::TestApp app;
    EXPECT_EQ(app.call("get_language"), "en");
    EXPECT_EQ(app.call("language_chosen"), false);

    for (const char* bad : {"EN", "fr", "", "Ar", "e n"})
        EXPECT_EQ(app.err("set_language", {{"lang", bad}}), "INVALID_LANGUAGE") << bad;
    EXPECT_FALSE(setting(app, "language"));

    // A token sent along is ignored; blanks around the code are trimmed.
    app.call("set_language", {{"lang", " \tar\xE3\x80\x80"}, {"token", "ignored"}});
    EXPECT_EQ(setting(app, "language"), "ar");
    EXPECT_FALSE(i18n::ENGLISH);
    EXPECT_EQ(app.call("get_language"), "ar");
    EXPECT_EQ(app.call("language_chosen"), true);

    app.call("set_language", {{"lang", "en "}});
    EXPECT_EQ(setting(app, "language"), "en");
    EXPECT_TRUE(i18n::ENGLISH);
    EXPECT_EQ(app.count("SELECT count(*) FROM audit_logs"), 0);
}

TEST(SystemLanguage, HandWrittenValueReadsAsEnglish) {
    fx::TestApp app;
    db::set_setting(app.conn(), "language", "ar ");
    EXPECT_EQ(app.call("get_language"), "en");
    EXPECT_EQ(app.call("language_chosen"), true);
    // The message language follows what the writer reads (start-up, set_language), never a
    // read's snapshot.
    i18n::ENGLISH = false;
    EXPECT_EQ(app.call("get_language"), "en");
    EXPECT_FALSE(i18n::ENGLISH);
    fx::TestApp again(app.state->db_path);
    EXPECT_TRUE(i18n::ENGLISH);
}

TEST(SystemLanguage, SwitchRewritesUntouchedDefaults) {
    fx::TestApp app;
    db::set_setting(app.conn(), "opening_hours", "9 to 5");   // the gym's own text stays
    app.call("set_language", {{"lang", "ar"}});
    EXPECT_EQ(setting(app, "currency"), "ج.م");
    EXPECT_EQ(setting(app, "kiosk_message"), "يلا نكسّر الدنيا النهارده 💪");
    EXPECT_EQ(setting(app, "opening_hours"), "9 to 5");
    EXPECT_EQ(setting(app, "contract_terms").value_or("").substr(0, 3), "1. ");
    EXPECT_NE(setting(app, "contract_terms").value_or("").find("الاشتراك شخصي"), std::string::npos);
    // Built-in templates now hold Arabic text (an alef in the body).
    const char* arabic_bodies = "SELECT count(*) FROM message_templates WHERE is_system = 1 AND body LIKE '%ا%'";
    EXPECT_GT(app.count(arabic_bodies), 0);

    app.call("set_language", {{"lang", "en"}});
    EXPECT_EQ(setting(app, "currency"), "EGP");
    EXPECT_EQ(setting(app, "kiosk_message"), "Let's crush it today 💪");
    EXPECT_EQ(setting(app, "opening_hours"), "9 to 5");
    EXPECT_EQ(app.count(arabic_bodies), 0);
}

// Of the built-in templates in a get_templates reply: how many have an Arabic title, and
// how many there are.
std::pair<int, int> arabic_titles(const Json& templates) {
    int arabic = 0, all = 0;
    for (const auto& t : templates) {
        if (!t["isSystem"].get<bool>()) continue;
        ++all;
        // Arabic letters are U+0600..U+06FF: lead bytes D8..DB in UTF-8.
        const std::string title = t["title"];
        for (unsigned char c : title)
            if (c >= 0xD8 && c <= 0xDB) {
                ++arabic;
                break;
            }
    }
    return {arabic, all};
}

TEST(SystemLanguage, TemplatesReadBesideASwitchAreAllInOneLanguage) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    // Inside the switch, each time it commits (once, or after each of its rewrites if they
    // were not one transaction), the templates are read beside it.
    struct Seen {
        fx::TestApp* app;
        std::string token;
        std::vector<std::pair<int, int>> replies;
    } seen{&app, admin, {}};
    sqlite3_commit_hook(app.conn(), [](void* p) -> int {
        auto* s = static_cast<Seen*>(p);
        if (s->replies.size() >= 5) return 0;
        auto read = std::async(std::launch::async, [s] { return s->app->raw("get_templates", {{"token", s->token}}); });
        if (!rt::ready_within(read, 10'000)) return 0;
        auto r = read.get();
        if (r.ok) s->replies.push_back(arabic_titles(Json::parse(r.text)));
        return 0;
    }, &seen);
    app.call("set_language", {{"lang", "ar"}});
    sqlite3_commit_hook(app.conn(), nullptr, nullptr);
    ASSERT_FALSE(seen.replies.empty());
    for (auto [arabic, all] : seen.replies) {
        EXPECT_GT(all, 40);
        EXPECT_TRUE(arabic == 0 || arabic == all) << arabic << " of " << all << " titles in Arabic";
    }
    auto [arabic, all] = arabic_titles(app.call("get_templates", {{"token", admin}}));
    EXPECT_EQ(arabic, all);
}

// A read whose snapshot began before a switch was committed, asked for the language after.
std::function<void()> g_between;
std::string language_in_old_snapshot(AppState& st) {
    auto lent = st.db.lend();
    db::q_i64(lent.conn(), "SELECT COUNT(*) FROM settings");  // the snapshot begins
    if (g_between) g_between();
    return sys::get_language(st);
}

TEST(SystemLanguage, AnOlderSnapshotAnswersItsLanguageAndLeavesTheMessagesAlone) {
    fx::TestApp app;
    app.call("set_language", {{"lang", "en"}});
    static const std::vector<dispatch::Command> table = [] {
        std::vector<dispatch::Command> v;
        v.push_back(dispatch::cmd<&language_in_old_snapshot>("language_in_old_snapshot").short_read());
        return v;
    }();
    g_between = [&] {
        auto w = std::async(std::launch::async, [&] { return app.raw("set_language", {{"lang", "ar"}}); });
        ASSERT_TRUE(rt::ready_within(w, 10'000));
        EXPECT_TRUE(w.get().ok);
    };
    const Json none = Json::object();
    auto r = dispatch::dispatch_in(table, *app.state, "language_in_old_snapshot", &none);
    g_between = nullptr;
    ASSERT_TRUE(r && r->ok);
    EXPECT_EQ(r->text, "\"en\"");
    EXPECT_FALSE(i18n::ENGLISH) << "a read's older snapshot put the messages back in English";
    EXPECT_EQ(app.call("get_language"), "ar");
    app.call("set_language", {{"lang", "en"}});
}

TEST(SystemLanguage, BrokenLockAnswersDbLock) {
    fx::TestApp app;
    poison(app);
    EXPECT_EQ(app.err("get_language"), "DB_LOCK");
    EXPECT_EQ(app.err("language_chosen"), "DB_LOCK");
    EXPECT_EQ(app.err("set_language", {{"lang", "ar"}}), "DB_LOCK");
    // The language is validated before the lock is taken.
    EXPECT_EQ(app.err("set_language", {{"lang", "fr"}}), "INVALID_LANGUAGE");
    // Branding, without a session too, answers the lock's own text.
    EXPECT_EQ(app.err("get_branding"), "poisoned lock: another task failed inside");
}

}  // namespace
