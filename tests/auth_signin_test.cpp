// First run, sign-in, sign-out and the caller's own password.
#include "auth/auth.hpp"
#include "db/db.hpp"
#include "db/i18n.hpp"
#include "fixture.hpp"

namespace {

// Turns the global i18n::ENGLISH flag off for one scope, so that a call can be repeated to check
// its Arabic text. The destructor sets the flag to true rather than back to its earlier value, so
// with nested guards Arabic would end at the inner closing brace.
struct Arabic {
    Arabic() { i18n::ENGLISH = false; }
    ~Arabic() { i18n::ENGLISH = true; }
};

// Each TEST_F gets its own fixture object and so its own app. Commands go by name with JSON
// arguments, through app.call for a reply and app.err for an error text. app.count reads the
// tables directly, so stored effects such as audit rows are checked apart from what the command
// answers.
struct AuthSignin : ::testing::Test {
    fx::TestApp app;

    // The fields sit one level down, under "req". RequestRecordsDecodeByKey leaves that level out
    // and expects an error naming the missing key.
    Json setup(const std::string& name, const std::string& email, const std::string& pw) {
        return {{"req", {{"fullName", name}, {"email", email}, {"password", pw}}}};
    }
    Json creds(const std::string& email, const std::string& pw) {
        return {{"req", {{"email", email}, {"password", pw}}}};
    }
    // Counts the rows of all users together. The action is pasted into the SQL text, so it must
    // not contain a quote.
    int64_t audits(const std::string& action) {
        return app.count("SELECT COUNT(*) FROM audit_logs WHERE action = '" + action + "'");
    }
};

// The first case breaks two rules at once, a blank name and the short password "123", and expects
// the name message, which fixes the order of the checks.
TEST_F(AuthSignin, FirstRunRefusalsInOrderAndInBothLanguages) {
    EXPECT_EQ(app.call("needs_setup"), true);
    EXPECT_EQ(db::get_setting(app.conn(), "default_password").value_or(""), "velum847");
    struct Case {
        std::string name, email, pw, en, ar;
    } cases[] = {
        {"   ", "a@b.co", "123", "Name and email are required", "الاسم والبريد الإلكتروني مطلوبان"},
        {"Boss", "nobody", "secret1", "Name and email are required", "الاسم والبريد الإلكتروني مطلوبان"},
        {"Boss", "a@b.co", "12345", "The password must be at least 6 characters", "كلمة المرور يجب ألا تقل عن 6 أحرف"},
        // Five Arabic letters are ten bytes but five characters.
        {"Boss", "a@b.co", "ابجده", "The password must be at least 6 characters", "كلمة المرور يجب ألا تقل عن 6 أحرف"},
        {"Boss", "a@b.co", "velum847", "Choose a password other than velum847", "اختار كلمة مرور غير velum847"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app.err("create_first_admin", setup(c.name, c.email, c.pw)), c.en) << c.pw;
        // Declared after the English check and destroyed at the end of each pass, so the next case
        // starts in English again.
        Arabic ar;
        EXPECT_EQ(app.err("create_first_admin", setup(c.name, c.email, c.pw)), c.ar) << c.pw;
    }
    // The refused default comes from the settings store.
    db::set_setting(app.conn(), "default_password", "changeme1");
    // "changeme1" has nine characters, so it passes the length rule and is refused only as the
    // default. Both the refused word and the message follow the setting.
    EXPECT_EQ(app.err("create_first_admin", setup("Boss", "a@b.co", "changeme1")),
              "Choose a password other than changeme1");
    // Every refusal above must come before the first write, so neither an account nor an audit row
    // may exist yet.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM users"), 0);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs"), 0);
}

// Follows one account with two sessions: tok comes from first run and tok2 from the later sign-in.
// The steps depend on their order.
TEST_F(AuthSignin, FirstRunSignInPasswordChangeAndSignOut) {
    // The password is six Arabic letters, exactly the minimum. The name is only trimmed, while the
    // e-mail is trimmed and lower-cased.
    Json s = app.call("create_first_admin", setup("  Boss  ", "  Boss@Gym.COM ", "ابجدهو"));
    EXPECT_EQ(s["user"]["email"], "boss@gym.com");
    EXPECT_EQ(s["user"]["fullName"], "Boss");
    EXPECT_EQ(s["user"]["isSuperAdmin"], true);
    EXPECT_EQ(s["permissions"], Json::array({"all:all"}));
    EXPECT_EQ(s["defaultPassword"], false);
    std::string tok = s["token"];
    // An ASSERT, because the lines below index into the token as far as position 48.
    ASSERT_EQ(tok.size(), 64u);
    EXPECT_EQ(tok.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The digits fit two version 4 UUIDs joined without dashes, 32 hex digits each. The version
    // digit is at index 12 of each half, so 12 and 32 + 12 = 44; the variant digit is at 16 and 32
    // + 16 = 48.
    EXPECT_EQ(tok[12], '4');
    EXPECT_EQ(tok[44], '4');
    EXPECT_NE(std::string("89ab").find(tok[16]), std::string::npos);
    EXPECT_NE(std::string("89ab").find(tok[48]), std::string::npos);
    EXPECT_EQ(audits("create_first_admin"), 1);
    EXPECT_EQ(app.call("needs_setup", {{"token", "ignored"}}), false);
    EXPECT_EQ(app.err("create_first_admin", setup("X", "x@y.z", "secret12")),
              "The manager account already exists, sign in instead");

    // Sign-in: unknown e-mail leaves no trace; a wrong password leaves one row.
    EXPECT_EQ(app.err("login", creds("who@gym.com", "ابجدهو")), "Incorrect email or password");
    EXPECT_EQ(audits("login_failed"), 0);
    EXPECT_EQ(app.err("login", creds("boss@gym.com", "wrong!")), "Incorrect email or password");
    // The row carries the account's id, which is known here because the e-mail matched and only
    // the password was wrong.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'login_failed' AND resource_type = 'auth' "
                        "AND user_id = '" + std::string(s["user"]["id"]) + "'"),
              1);
    Json in = app.call("login", creds(" BOSS@gym.com\t", "ابجدهو"));
    EXPECT_EQ(in["user"]["id"], s["user"]["id"]);
    EXPECT_EQ(in["defaultPassword"], false);
    EXPECT_EQ(audits("login"), 1);
    std::string tok2 = in["token"];
    EXPECT_NE(tok2, tok);
    EXPECT_GT(app.count("SELECT last_login FROM users"), 0);

    // Own password: the length test comes before the current password is looked at.
    Json chg = {{"token", tok2}, {"oldPassword", "wrong!"}, {"newPassword", "12345"}};
    EXPECT_EQ(app.err("change_my_password", chg), "The password must be at least 6 characters");
    chg["newPassword"] = "newpass1";
    EXPECT_EQ(app.err("change_my_password", chg), "The current password is incorrect");
    {
        Arabic ar;
        EXPECT_EQ(app.err("change_my_password", chg), "كلمة المرور الحالية غير صحيحة");
    }
    // Neither refusal may be recorded; only the successful change below adds a row.
    EXPECT_EQ(audits("change_password"), 0);
    chg["oldPassword"] = "ابجدهو";
    app.call("change_my_password", chg);
    EXPECT_EQ(audits("change_password"), 1);
    EXPECT_EQ(app.call("verify_password", {{"token", tok}, {"password", "ابجدهو"}}), false);
    EXPECT_EQ(app.call("verify_password", {{"token", tok}, {"password", "newpass1"}}), true);  // other window still works

    // Signing out ends just the session whose token is given: tok2 stops working while tok, for
    // the same account, goes on.
    app.call("logout", {{"token", tok2}});
    EXPECT_EQ(app.err("check_session", {{"token", tok2}}), "SESSION_INVALID");
    app.call("check_session", {{"token", tok}});
    app.call("logout", {{"token", "no-such-token"}});
}

TEST_F(AuthSignin, DefaultPasswordInactiveAccountsAndBrokenHashes) {
    std::string admin = app.admin_token();
    std::string uid = app.call("add_user", {{"token", admin},
                                            {"user", {{"email", "desk@gym.com"}, {"fullName", "Desk"},
                                                      {"password", "velum847"}, {"roleIds", Json::array()}}}});
    Json in = app.call("login", creds("desk@gym.com", "velum847"));
    EXPECT_EQ(in["defaultPassword"], true);
    // The flag is true only in the login reply. A later check_session says false although the
    // password is still the default, so a client has to act on the login reply.
    EXPECT_EQ(app.call("check_session", {{"token", in["token"]}})["defaultPassword"], false);

    // Inactive: the right password gets the disabled message, nothing else happens.
    app.exec("UPDATE users SET active = 0 WHERE id = '" + uid + "'");
    // Taken after the successful sign-in, so any later difference comes from the attempts on the
    // disabled account.
    int64_t sessions = app.count("SELECT COUNT(*) FROM sessions");
    int64_t rows = app.count("SELECT COUNT(*) FROM audit_logs");
    EXPECT_EQ(app.err("login", creds("desk@gym.com", "velum847")), "This account is disabled, contact management");
    {
        Arabic ar;
        EXPECT_EQ(app.err("login", creds("desk@gym.com", "velum847")), "هذا الحساب موقوف، تواصل مع الإدارة");
    }
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM sessions"), sessions);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs"), rows);
    // The password is tested before the disabled state: a wrong one gets the ordinary message and
    // one audit row, while the two refusals above added none.
    EXPECT_EQ(app.err("login", creds("desk@gym.com", "wrong-one")), "Incorrect email or password");
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs"), rows + 1);

    // Texts that are not bcrypt hashes behave like a wrong password (never a DES fallback).
    app.exec("UPDATE users SET active = 1 WHERE id = '" + uid + "'");
    // Fetched while the stored hash is still good, because verify_password needs a session and no
    // sign-in succeeds inside the loop.
    std::string tok = app.call("login", creds("desk@gym.com", "velum847"))["token"];
    // None of these has the 60 characters of a bcrypt hash, and two are at most two characters
    // long, so the check must cope with short text as well as foreign formats.
    for (const char* stored : {"nozH2JM80eWlk", "no", "", "$1$abc$0123456789012345678901"}) {
        db::exec(app.conn(), "UPDATE users SET password_hash = ?1 WHERE id = ?2", {std::string(stored), uid});
        EXPECT_EQ(app.err("login", creds("desk@gym.com", "velum847")), "Incorrect email or password") << stored;
        EXPECT_EQ(app.call("verify_password", {{"token", tok}, {"password", "velum847"}}), false) << stored;
    }
}

TEST_F(AuthSignin, AcceptsEveryBcryptVariant) {
    std::string uid;
    // Only the id and the session matter here; the loop overwrites the account's own hash without
    // ending that session.
    std::string tok = app.user_token({}, "all", false, &uid);
    // Known vector: "U*U" with a $2a$ cost-5 salt.
    std::string h = "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";
    for (const char* prefix : {"$2a$", "$2b$", "$2y$"}) {
        // Dropping the first four characters removes "$2a$", so the cost, salt and digest stay the
        // same and only the variant marker changes.
        std::string stored = prefix + h.substr(4);
        db::exec(app.conn(), "UPDATE users SET password_hash = ?1 WHERE id = ?2", {stored, uid});
        EXPECT_EQ(app.call("verify_password", {{"token", tok}, {"password", "U*U"}}), true) << prefix;
        EXPECT_EQ(app.call("verify_password", {{"token", tok}, {"password", "U*V"}}), false) << prefix;
    }
}

TEST_F(AuthSignin, FirstRunReactivatesADisabledAdministrator) {
    Json s = app.call("create_first_admin", setup("Boss", "boss@gym.com", "secret12"));
    app.exec("UPDATE users SET active = 0");
    // With its only administrator inactive the database counts as not set up, although the user
    // row is still there.
    EXPECT_EQ(app.call("needs_setup"), true);
    // The address matches the old row once lower-cased, so that row is reused: same id, active
    // again, with a new password that replaces the old one.
    Json again = app.call("create_first_admin", setup("New Boss", "BOSS@gym.com", "secret34"));
    EXPECT_EQ(again["user"]["id"], s["user"]["id"]);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM users"), 1);
    EXPECT_EQ(app.count("SELECT active FROM users"), 1);
    app.call("login", creds("boss@gym.com", "secret34"));
    EXPECT_EQ(app.err("login", creds("boss@gym.com", "secret12")), "Incorrect email or password");
}

TEST_F(AuthSignin, FailingAdministratorCountNeverOpensFirstRun) {
    // Makes every query on users fail. A failed count must be taken as "a manager exists"; taking
    // it as zero would offer first run on a database that may already have one.
    app.exec("ALTER TABLE users RENAME TO users_gone");
    EXPECT_EQ(app.call("needs_setup"), false);
    EXPECT_EQ(app.err("create_first_admin", setup("Boss", "boss@gym.com", "secret12")),
              "The manager account already exists, sign in instead");
}

TEST_F(AuthSignin, RequestRecordsDecodeByKey) {
    EXPECT_EQ(app.err("login", {{"email", "a@b.c"}, {"password", "x"}}),
              "invalid args `req` for command `login`: command login missing required key req");
    EXPECT_NE(app.err("check_permission", {{"token", app.admin_token()}, {"resource", "x"}}).find("missing required key action"),
              std::string::npos);
}

}  // namespace

namespace {

TEST(AuthPasswordHash, ProductCostIsTwelveWithTheB2Prefix) {
    fx::TestApp app;
    auth::set_bcrypt_cost_for_tests(12);
    std::string h = auth::hash_password("secret12");
    // The cost is global state shared by all tests, so it is put back before the checks.
    auth::set_bcrypt_cost_for_tests(4);  // the fixture's cost for every other test
    EXPECT_EQ(h.size(), 60u);
    EXPECT_EQ(h.substr(0, 7), "$2b$12$");
    // This second hash uses cost 4, but its prefix is also seven characters long, so the 22 salt
    // characters start at index 7 in both.
    EXPECT_NE(auth::hash_password("secret12").substr(7, 22), h.substr(7, 22));  // a fresh salt each time
}

}  // namespace

namespace {

TEST(AuthText, EmailNormalisationTrimsAndLowerCasesUnicode) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  Boss@GYM.com\t", "boss@gym.com"},
        {"\xC2\xA0\xC3\x89LAN@Gym.COM\xE2\x80\x83", "\xC3\xA9lan@gym.com"},          // NBSP, É, em space
        {"\xC4\xB0z@x.tr", "i\xCC\x87z@x.tr"},                                      // İ keeps its dot
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3@x.gr", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82@x.gr"},  // ΟΔΟΣ -> οδος (final ς)
        {"\xD8\xA3\xD8\xAD\xD9\x85\xD8\xAF@x.eg", "\xD8\xA3\xD8\xAD\xD9\x85\xD8\xAF@x.eg"},  // Arabic has no case
    };
    for (const auto& c : cases) EXPECT_EQ(auth::normalize_email(c.in), c.out) << c.in;
    // Three letters in six bytes. A byte count would give 6, which equals the password minimum.
    EXPECT_EQ(auth::char_count("\xD8\xA7\xD8\xA8\xD8\xAC"), 3u);
}

}  // namespace
