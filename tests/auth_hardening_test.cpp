// Sign-in hardening: passwords bcrypt would not check as typed, the throttle on
// repeated failures, and the strict flags of a user record.
#include <atomic>
#include <functional>
#include <future>
#include <map>

#include "auth/auth.hpp"
#include "state/signin_throttle.hpp"
#include "db/db.hpp"
#include "fixture.hpp"
#include "readers_util.hpp"
#include "sql_read.hpp"

namespace {

const std::string NUL_MSG = "The password contains a character that is not allowed (NUL)";
// bcrypt uses no more than 72 bytes of a password, so the limit counts bytes, not letters: 36
// Arabic letters of two bytes each fill it.
const std::string LONG_MSG = "The password must be at most 72 bytes (about 72 English or 36 Arabic letters)";
// Also the answer for an address without an account, so the two cases read the same.
const std::string WRONG = "Incorrect email or password";
const std::string LOCKED = "Too many failed sign-in attempts, wait 5 minutes and try again";

// Gives passwords whose letter count and byte count differ: arabic(36) is 72 bytes, arabic(37) is
// 74.
std::string arabic(size_t letters) {
    std::string s;
    for (size_t i = 0; i < letters; ++i) s += "ب";  // two bytes each
    return s;
}

// Every place a password is set, with the text it answers for a given password ("" on success).
struct Setters {
    // Each setter builds its own app, so no account or email from an earlier password can affect
    // the answer. This one needs an app that has no users yet.
    std::string first_run(const std::string& pw) {
        fx::TestApp app;
        auto r = app.raw("create_first_admin", {{"req", {{"fullName", "Boss"}, {"email", "boss@gym.local"}, {"password", pw}}}});
        return r.ok ? "" : r.text;
    }
    std::string add_user(const std::string& pw) {
        fx::TestApp app;
        auto r = app.raw("add_user", {{"token", app.admin_token()},
                                      {"user", {{"email", "new@gym.local"}, {"fullName", "New"}, {"password", pw}, {"roleIds", Json::array()}}}});
        return r.ok ? "" : r.text;
    }
    std::string update_user(const std::string& pw) {
        fx::TestApp app;
        std::string id;
        // Called for the account it creates; the returned token is not needed, because the admin
        // makes the change.
        app.user_token({}, "all", false, &id);
        auto r = app.raw("update_user", {{"token", app.admin_token()}, {"userId", id},
                                         {"user", {{"email", "other@gym.local"}, {"fullName", "Other"}, {"password", pw}, {"roleIds", Json::array()}}}});
        return r.ok ? "" : r.text;
    }
    std::string change_own(const std::string& pw) {
        fx::TestApp app;
        std::string id;
        std::string token = app.user_token({}, "all", false, &id);
        // Stores a known hash first. The old password has to match, or the answer would be about
        // that and not about the new password.
        db::exec(app.conn(), "UPDATE users SET password_hash = ?1 WHERE id = ?2", {auth::hash_password("oldpass1"), id});
        auto r = app.raw("change_my_password", {{"token", token}, {"oldPassword", "oldpass1"}, {"newPassword", pw}});
        return r.ok ? "" : r.text;
    }
};

// The same seven passwords go through all four ways of setting one, and each way must give the
// same answer.
TEST(AuthPasswordRules, RefusedWhereverAPasswordIsSet) {
    struct Case {
        // Passwords with a NUL are built with an explicit length, since a plain literal would end
        // at the first NUL. The cases of 72 and 73 bytes sit on either side of the limit.
        std::string pw, answer;
    } cases[] = {
        {std::string("abc\0\0\0", 6), NUL_MSG},       // passed the 6-character rule, signed in as "abc"
        {std::string("secret\0tail", 11), NUL_MSG},
        {std::string(73, 'a'), LONG_MSG},
        {arabic(37), LONG_MSG},                       // 37 letters, 74 bytes
        {std::string(72, 'a'), ""},
        {arabic(36), ""},
        {"12345", "The password must be at least 6 characters"},
    };
    Setters s;
    for (const auto& c : cases) {
        // Traced by size, as the passwords themselves may hold NUL characters or be very long.
        SCOPED_TRACE(std::to_string(c.pw.size()) + " bytes");
        EXPECT_EQ(s.first_run(c.pw), c.answer);
        EXPECT_EQ(s.add_user(c.pw), c.answer);
        EXPECT_EQ(s.update_user(c.pw), c.answer);
        EXPECT_EQ(s.change_own(c.pw), c.answer);
    }
}

struct AuthThrottle : ::testing::Test {
    // Declared before the app, so the fixed time is already in force while the app is built.
    fx::FixedClock clock{1'750'000'000'000};
    fx::TestApp app;
    // Gives the account a known address and password. The token call also leaves one session
    // behind, which the session count further down includes.
    AuthThrottle() {
        std::string id;
        app.user_token({}, "all", false, &id);
        db::exec(app.conn(), "UPDATE users SET email = 'desk@gym.local', password_hash = ?1 WHERE id = ?2",
                 {auth::hash_password("rightpw1"), id});
    }
    std::string login(const std::string& email, const std::string& pw) {
        auto r = app.raw("login", {{"req", {{"email", email}, {"password", pw}}}});
        return r.ok ? "" : r.text;
    }
};

// Read only up to the NUL, both of the first two passwords would equal the right one. The last
// line shows that the account itself works; two failures are too few to lock it.
TEST_F(AuthThrottle, LoginWithNulNeverMatches) {
    EXPECT_EQ(login("desk@gym.local", std::string("rightpw1\0", 9)), WRONG);
    EXPECT_EQ(login("desk@gym.local", std::string("rightpw1\0zz", 11)), WRONG);
    EXPECT_EQ(login("desk@gym.local", "rightpw1"), "");
}

// Runs the same steps for an address with an account and one without, because the throttle must
// not treat them differently.
TEST_F(AuthThrottle, EleventhGuessRefusedWithoutBcryptForKnownAndUnknownAddresses) {
    for (std::string email : {"desk@gym.local", "nobody@gym.local"}) {
        SCOPED_TRACE(email);
        // The guesses are one minute apart, so the first and the tenth lie nine minutes apart,
        // inside the window.
        for (int i = 0; i < 10; ++i) {
            clock.advance(60'000);  // ten guesses within 15 minutes
            EXPECT_EQ(login(email, "guess" + std::to_string(i)), WRONG);
        }
        // The counter must stand still during the lock, which shows that a refusal comes before
        // any password is checked.
        int64_t runs = auth::bcrypt_verifications_for_tests();
        // Refused even with the right password, the address spelled as login normalises it.
        EXPECT_EQ(login("  " + std::string(1, char(std::toupper(email[0]))) + email.substr(1) + " ", "rightpw1"), LOCKED);
        EXPECT_EQ(login(email, "rightpw1"), LOCKED);
        EXPECT_EQ(auth::bcrypt_verifications_for_tests(), runs);
        // One millisecond short of five minutes after the tenth failure. The refused attempts in
        // between do not lengthen the wait, or the sign-in after the last millisecond would fail
        // too.
        clock.advance(5 * 60'000 - 1);
        EXPECT_EQ(login(email, "rightpw1"), LOCKED);
        clock.advance(1);  // the wait is over: a fresh start
        // The unknown address gets the ordinary wrong-password answer, even though its lock has
        // ended as well.
        EXPECT_EQ(login(email, "rightpw1"), email == "desk@gym.local" ? "" : WRONG);
        // bcrypt runs for the unknown address too. The known one now has two sessions, this
        // sign-in and the one from the fixture, as counted after the loop.
        EXPECT_GT(auth::bcrypt_verifications_for_tests(), runs);
    }
    // Other addresses were never held up.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM sessions WHERE user_id = (SELECT id FROM users WHERE email = 'desk@gym.local')"), 2);
}

// Covers the ways to avoid a lock: a success, a pause, and failures spread thinly enough.
TEST_F(AuthThrottle, SuccessOrAQuietQuarterHourStartsTheCountAgain) {
    for (int i = 0; i < 9; ++i) EXPECT_EQ(login("desk@gym.local", "bad"), WRONG);
    EXPECT_EQ(login("desk@gym.local", "rightpw1"), "");
    // Without the reset by the success above, these would bring the total to 18 and lock the
    // address.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(login("desk@gym.local", "bad"), WRONG);
    clock.advance(15 * 60'000);  // the nine are now older than the window
    // The nine are exactly 15 minutes old, which already counts as outside the window. Otherwise
    // this would be the tenth failure and the next line would be refused.
    EXPECT_EQ(login("desk@gym.local", "bad"), WRONG);
    EXPECT_EQ(login("desk@gym.local", "rightpw1"), "");
    // Failures spread out so that ten never fall within 15 minutes never lock.
    for (int i = 0; i < 30; ++i) {
        // Ten failures span nine steps, and 9 x 100,001 ms is 900,009 ms, just over the 900,000 ms
        // of the window.
        clock.advance(100'001);
        EXPECT_EQ(login("desk@gym.local", "bad"), WRONG) << i;
    }
    EXPECT_EQ(login("desk@gym.local", "rightpw1"), "");
}

// Calls `f(i)` for i in [0, n) on n threads released together; their answers.
std::vector<std::string> at_once(int n, const std::function<std::string(int)>& f) {
    std::atomic<int> ready{0};
    // The futures are kept until all threads exist, because each thread waits for the others and
    // none can finish early.
    std::vector<std::future<std::string>> all;
    for (int i = 0; i < n; ++i)
        all.push_back(std::async(std::launch::async, [&, i] {
            // Each thread reports in and then spins until all n have done so. This needs real
            // threads, hence the async launch policy. The index is captured by value because the
            // loop goes on changing it.
            ++ready;
            while (ready < n) std::this_thread::yield();
            return f(i);
        }));
    std::vector<std::string> out;
    // Collected in the order of the index, so the answer at position i belongs to f(i), whichever
    // thread finished first.
    for (auto& a : all) out.push_back(a.get());
    return out;
}

TEST_F(AuthThrottle, ThirtyGuessesAtOnceAreCheckedNoFurtherThanTheLimit) {
    // The bcrypt cost is an exponent, so 6 means four times the work of the 4 set again at the
    // end.
    auth::set_bcrypt_cost_for_tests(6);  // slower checks: the guesses overlap
    for (std::string email : {"desk@gym.local", "nobody@gym.local"}) {
        SCOPED_TRACE(email);
        // Taken anew for each address, so the difference below covers this round alone.
        const int64_t runs = auth::bcrypt_verifications_for_tests();
        std::map<std::string, int> answers;
        for (const auto& a : at_once(30, [&](int i) { return login(email, "guess" + std::to_string(i)); })) ++answers[a];
        // Ten are checked and twenty refused, which adds up to the thirty. This holds only if a
        // guess counts before its check starts; counted afterwards, more than ten would slip
        // through while the first ones were still running.
        EXPECT_EQ(answers[WRONG], 10);
        EXPECT_EQ(answers[LOCKED], 20);
        EXPECT_EQ(auth::bcrypt_verifications_for_tests() - runs, 10);
        // The ten parallel failures leave the address locked for later attempts, with the right
        // password too.
        EXPECT_EQ(login(email, "rightpw1"), LOCKED);
    }
    // Twenty guesses were checked in all, but the log has ten: those on the existing account.
    // Guesses at the unknown address and refusals by the throttle add no such row.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'login_failed'"), 10);
    // The cost is shared by the whole test program, so it is put back for the tests that follow.
    auth::set_bcrypt_cost_for_tests(4);
}

// All four requests may find the old password correct before any of them stores a new one. Each
// must therefore notice, before writing, that the stored hash has changed.
TEST(AuthOutsideTheLock, ParallelChangesFromOnePasswordLetExactlyOneWin) {
    auth::set_bcrypt_cost_for_tests(6);
    fx::TestApp app;
    std::string id;
    std::string token = app.user_token({}, "all", false, &id);
    db::exec(app.conn(), "UPDATE users SET password_hash = ?1 WHERE id = ?2", {auth::hash_password("oldpass1"), id});
    auto answers = at_once(4, [&](int i) {
        auto r = app.raw("change_my_password", {{"token", token}, {"oldPassword", "oldpass1"},
                                                {"newPassword", "newpass" + std::to_string(i)}});
        // A success answers with the new password it set, which lets the check below identify the
        // winner.
        return r.ok ? "newpass" + std::to_string(i) : r.text;
    });
    std::string winner;
    int refused = 0;
    for (const auto& a : answers) {
        // Only the exact text for a wrong current password counts as a refusal, so any other error
        // leaves the count below 3.
        if (a.rfind("newpass", 0) == 0) winner = a;
        else refused += a == "The current password is incorrect";
    }
    EXPECT_EQ(refused, 3) << ::testing::PrintToString(answers);
    std::string stored = fx::str(app, "SELECT password_hash FROM users WHERE id = '" + id + "'");
    // The stored hash must belong to the request that was told it succeeded, not to one of the
    // refused ones.
    EXPECT_TRUE(auth::verify_hash(winner, stored));
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'change_password'"), 1);
    auth::set_bcrypt_cost_for_tests(4);
}

// bcrypt runs with the lock free: another command writes meanwhile, and whatever changed
// in between decides the answer, as if it had come first.
TEST(AuthOutsideTheLock, ChangesMadeWhileBcryptRunsAreHonoured) {
    struct Case {
        const char* label;
        const char* command;
        const char* meanwhile;  // SQL on the account (?1 its id)
        std::string answer;
        const char* unchanged;  // counts what must still be one row (?1 the account's id)
    };
    // Each case pairs a command with one change that lands during its hashing, and expects the
    // answer that change would have caused had it come first.
    const Case cases[] = {
        {"password changed in another window", "change_my_password",
         "UPDATE users SET password_hash = 'changed elsewhere' WHERE id = ?1", "The current password is incorrect",
         "SELECT COUNT(*) FROM users WHERE id = ?1 AND password_hash = 'changed elsewhere'"},
        {"signed out meanwhile", "change_my_password", "DELETE FROM sessions WHERE user_id = ?1", "SESSION_INVALID",
         "SELECT COUNT(*) FROM users WHERE id = ?1 AND length(password_hash) = 60"},
        {"account disabled meanwhile", "change_my_password", "UPDATE users SET active = 0 WHERE id = ?1",
         "ACCOUNT_DISABLED", "SELECT COUNT(*) FROM users WHERE id = ?1 AND length(password_hash) = 60"},
        {"account disabled during sign-in", "login", "UPDATE users SET active = 0 WHERE id = ?1",
         "This account is disabled, contact management", "SELECT COUNT(*) FROM sessions WHERE user_id = ?1"},
        {"password changed during sign-in", "login", "UPDATE users SET password_hash = 'changed' WHERE id = ?1",
         WRONG, "SELECT COUNT(*) FROM sessions WHERE user_id = ?1"},  // the test's own session alone
        {"e-mail taken while the new password is hashed", "add_user",
         "INSERT INTO users (id, email, full_name, password_hash, created_at) "
         "VALUES ('other-' || ?1, 'new@gym.local', 'Other', 'x', 0)",
         "This email is already in use", "SELECT COUNT(*) FROM users WHERE lower(email) = 'new@gym.local' AND id <> ?1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fx::TestApp app;
        std::string id;
        // The add_user case needs users:create; the other commands run without that permission.
        std::string token = app.user_token({"users:create"}, "all", false, &id);
        db::exec(app.conn(), "UPDATE users SET email = 'desk@gym.local', password_hash = ?1 WHERE id = ?2",
                 {auth::hash_password("oldpass1"), id});
        std::vector<std::future<dispatch::Reply>> writes;  // kept: a write that waits fails, not hangs
        // The hook runs at the point where the command works without the lock, which places the
        // change between its first look at the account and its write.
        auth::set_unlocked_hook_for_tests([&] {
            // A future from std::async waits in its destructor. Held only inside the hook, it
            // would block there for good if this write needed a lock that the outer command kept.
            writes.push_back(std::async(std::launch::async, [&] { return app.raw("set_language", {{"lang", "en"}}); }));
            EXPECT_TRUE(rt::ready_within(writes.back(), 10'000)) << "another command waited for the hashing";
            // Applied after the other command has finished, so both changes are in place before
            // the outer command goes on.
            db::exec(app.conn(), c.meanwhile, {id});
        });
        // Sign-in and the password change use the old password that was just stored, so without
        // the change made meanwhile they would succeed.
        Json args = std::string(c.command) == "login"
                        ? Json{{"req", {{"email", "desk@gym.local"}, {"password", "oldpass1"}}}}
                    : std::string(c.command) == "add_user"
                        ? Json{{"token", token},
                               {"user", {{"email", "new@gym.local"}, {"fullName", "New"}, {"password", "newpass1"},
                                         {"roleIds", Json::array()}}}}
                        : Json{{"token", token}, {"oldPassword", "oldpass1"}, {"newPassword", "newpass1"}};
        auto r = app.raw(c.command, args);
        // Removed before the block ends, since the hook refers to the app, the id and the list of
        // this round.
        auth::set_unlocked_hook_for_tests(nullptr);
        for (auto& w : writes) EXPECT_TRUE(w.get().ok);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.text, c.answer);
        // Nothing of the refused command was written.
        EXPECT_EQ(db::q_i64(app.conn(), c.unchanged, {id}), 1);
        // Neither a success entry nor a trace of the attempted change may appear in the log.
        EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action IN ('change_password', 'login', 'create_user')"), 0);
    }
}

// Works on the throttle directly with times passed in, so neither an app nor a clock is needed.
TEST(AuthThrottleMemory, BoundedAndOldestDroppedFirst) {
    SignInThrottle t;
    // Enough failures at one moment to lock the address, giving the check after the flood
    // something to lose.
    for (int i = 0; i < SignInThrottle::MAX_FAILURES; ++i) t.failed("first@gym.local", 1000);
    EXPECT_TRUE(t.locked("first@gym.local", 1001));
    // Together with the first address this is one more than fits, so exactly one has to go. All of
    // them are newer than the first.
    for (size_t i = 0; i < SignInThrottle::MAX_ADDRESSES; ++i) t.failed("a" + std::to_string(i) + "@x", 1002);
    EXPECT_EQ(t.size(), SignInThrottle::MAX_ADDRESSES);
    // Being locked does not protect an entry from being dropped: the lock is forgotten with it.
    EXPECT_FALSE(t.locked("first@gym.local", 1003));  // the oldest went first
    // A new address at full size replaces an old one, so the size stays at the limit.
    t.failed("newest@x", 1004);
    EXPECT_EQ(t.size(), SignInThrottle::MAX_ADDRESSES);
    EXPECT_FALSE(t.locked("a0@x", 1005));
}

// An absent flag takes its default, while an explicit null is refused like any other wrong type.
TEST(AuthUserInput, FlagsMayBeLeftOutButNeverNull) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    const std::string null_bool = "invalid type: null, expected a boolean";
    // Leaves out both flags; the null phone shows that null is fine for an optional field.
    Json base = {{"email", "x@gym.local"}, {"fullName", "X"}, {"phone", nullptr}, {"password", "secret12"},
                 {"roleIds", Json::array()}};
    struct Case {
        std::string label;
        Json user;
        std::string reason;  // "" when accepted
    };
    // Works on a copy of the base record, so one case cannot affect the next.
    auto with = [&](const char* key, Json v) {
        Json u = base;
        u[key] = std::move(v);
        return u;
    };
    // A record may also come as an array, read by position: here the sixth element is isSuperAdmin
    // and the seventh is active. An array needs all eight elements, so flags can be left out only
    // in the object form.
    std::vector<Case> cases = {
        {"flags absent", base, ""},
        {"isSuperAdmin null", with("isSuperAdmin", nullptr), null_bool},
        {"active null", with("active", nullptr), null_bool},
        {"active a number", with("active", 1), "invalid type: integer `1`, expected a boolean"},
        {"array, isSuperAdmin null", Json::array({"x@gym.local", "X", nullptr, "secret12", Json::array(), nullptr, true, "all"}), null_bool},
        {"array, active null", Json::array({"x@gym.local", "X", nullptr, "secret12", Json::array(), false, nullptr, "all"}), null_bool},
        {"array too short", Json::array({"x@gym.local", "X", nullptr, "secret12", Json::array(), false, true}),
         "invalid length 7, expected struct UserInput with 8 elements"},
        // The first fault in the record's order is the one named.
        {"bad email before a null flag", [&] { Json u = with("active", nullptr); u["email"] = 5; return u; }(),
         "invalid type: integer `5`, expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new app for each case, so a user added by one cannot make the email of the next a
        // duplicate.
        fx::TestApp fresh;
        auto r = fresh.raw("add_user", {{"token", fresh.admin_token()}, {"user", c.user}});
        if (c.reason.empty()) {
            EXPECT_TRUE(r.ok) << r.text;
        } else {
            EXPECT_FALSE(r.ok);
            // The whole message is compared, including the argument and command names placed
            // before the reason.
            EXPECT_EQ(r.text, "invalid args `user` for command `add_user`: " + c.reason);
        }
    }
    // update_user decodes the same record.
    std::string id;
    // Creates an existing user for the update to name, so the refusal can only be about the flag.
    app.user_token({}, "all", false, &id);
    EXPECT_EQ(app.err("update_user", {{"token", admin}, {"userId", id}, {"user", with("active", nullptr)}}),
              "invalid args `user` for command `update_user`: " + null_bool);
}

}  // namespace
