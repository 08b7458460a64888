// Interface language commands: no session, own lock, rewrites of untouched defaults.
#include <stdexcept>

#include "db/i18n.hpp"
#include "fixture.hpp"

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
    i18n::ENGLISH = false;
    db::set_setting(app.conn(), "language", "ar ");
    EXPECT_EQ(app.call("get_language"), "en");
    EXPECT_TRUE(i18n::ENGLISH);
    EXPECT_EQ(app.call("language_chosen"), true);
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
