// Session tokens, the access context and the gender-scope helpers.
#include <stdexcept>

#include "auth/ctx.hpp"
#include "db/db.hpp"
#include "fixture.hpp"

namespace {

// Checks how a session token is accepted, renewed, expired or refused, and how the resulting
// access context limits permissions and member queries by gender. Tests that depend on time fix
// the clock before the app signs anyone in, so that expiry times are exact offsets from T0, in
// milliseconds. Unusual states, such as a disabled account or a nearly expired session, are forced
// by editing rows directly and then observed through ordinary commands. The scope tests at the end
// call the auth helpers without going through a command.
constexpr int64_t T0 = 1'700'000'000'000;
// 7 days * 24 h * 3600 s * 1000 ms = 604,800,000. This is the lifetime given both at sign-in and
// at renewal.
constexpr int64_t WEEK = 604'800'000;

// Borrows app.count to read one integer column; the result is a time, not a number of rows.
int64_t expires_of(fx::TestApp& app, const std::string& token) {
    return app.count("SELECT expires_at FROM sessions WHERE token = '" + token + "'");
}

TEST(AuthSession, UnknownTokenIsInvalidAndWritesNothing) {
    fx::TestApp app;
    std::string token = app.admin_token();
    // Taken after sign-in, so the administrator's own session is part of the baseline.
    int64_t before = app.count("SELECT COUNT(*) FROM sessions");
    // An upper-cased copy of a live token must be refused: tokens are matched with regard to case.
    std::string upper = token;
    // The cast matters because std::toupper is undefined for negative char values.
    for (auto& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    for (const std::string& t : {std::string("nope"), upper, std::string()})
        EXPECT_EQ(app.err("check_session", {{"token", t}}), "SESSION_INVALID") << t;
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM sessions"), before);
}

TEST(AuthSession, ValidThroughItsExpiryMillisecondThenExpired) {
    fx::FixedClock clock(T0);
    fx::TestApp app;
    std::string token = app.admin_token();  // expires at T0 + WEEK
    clock.set(T0 + WEEK);
    app.call("check_session", {{"token", token}});  // exactly at expires_at: still valid (and renewed)
    // Renewal counts from the current time, not from sign-in: now is T0 + WEEK, so the new expiry
    // is T0 + 2 * WEEK.
    EXPECT_EQ(expires_of(app, token), T0 + 2 * WEEK);

    // One millisecond past the renewed expiry.
    clock.set(T0 + 2 * WEEK + 1);
    EXPECT_EQ(app.err("check_session", {{"token", token}}), "SESSION_EXPIRED");
    // Reporting the expiry also deletes the row, so the same token is merely unknown on the next
    // call.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM sessions WHERE token = '" + token + "'"), 0);
    EXPECT_EQ(app.err("check_session", {{"token", token}}), "SESSION_INVALID");
}

TEST(AuthSession, SlidingRenewalBoundary) {
    fx::FixedClock clock(T0);
    fx::TestApp app;
    std::string token = app.admin_token();
    // left is the time remaining when the command runs; expect is the expires_at found afterwards.
    // A session is renewed only once more than 60 s of its week are used up: 604,800,000 - 60,000
    // = 604,740,000 stays, one less is renewed.
    struct Case {
        int64_t left;
        int64_t expect;
    } cases[] = {
        {WEEK, T0 + WEEK},                      // fresh: untouched
        {604'740'000, T0 + 604'740'000},        // exactly 7 days minus 60 s: untouched
        {604'739'999, T0 + WEEK},               // one millisecond less: renewed to now + 7 days
        {0, T0 + WEEK},
    };
    for (const auto& c : cases) {
        // The clock stays at T0 and each case sets its own expiry, so no case depends on the
        // renewal made by the one before.
        app.exec("UPDATE sessions SET expires_at = " + std::to_string(T0 + c.left) + " WHERE token = '" + token + "'");
        // Any renewal seen here comes from an ordinary command, so sliding isn't special to
        // check_session.
        app.call("get_my_permissions", {{"token", token}});
        EXPECT_EQ(expires_of(app, token), c.expect) << c.left;
    }
}

TEST(AuthSession, DisabledAccountLosesEverySession) {
    fx::TestApp app;
    std::string uid;
    std::string a = app.admin_token(&uid);
    std::string b = db::random_hex(32);
    // A second session for the same user, with an expiry far in the future so that it can't fail
    // for age. The values go in by position and must follow the table's column order.
    app.exec("INSERT INTO sessions VALUES ('" + b + "', '" + uid + "', 9000000000000000, 0)");
    app.exec("UPDATE users SET active = 0 WHERE id = '" + uid + "'");
    EXPECT_EQ(app.err("check_session", {{"token", a}}), "ACCOUNT_DISABLED");
    // The first refusal removes all of the user's sessions, which is why token b then gets
    // SESSION_INVALID and not ACCOUNT_DISABLED.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM sessions WHERE user_id = '" + uid + "'"), 0);
    EXPECT_EQ(app.err("check_session", {{"token", b}}), "SESSION_INVALID");
}

TEST(AuthSession, VanishedUserIsInvalidAndKeepsTheRow) {
    fx::TestApp app;
    std::string uid;
    std::string token = app.user_token({"members:view"}, "all", false, &uid);
    app.exec("PRAGMA foreign_keys = OFF; DELETE FROM users WHERE id = '" + uid + "'; PRAGMA foreign_keys = ON;");
    EXPECT_EQ(app.err("check_session", {{"token", token}}), "SESSION_INVALID");
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM sessions WHERE token = '" + token + "'"), 1);
}

TEST(AuthSession, PoisonedLockRefusesEveryLaterCommand) {
    fx::TestApp app;
    std::string token = app.admin_token();
    try {
        // The guard g is destroyed while the exception unwinds, so the lock is already released
        // when the handler marks the state as failed.
        auto g = app.state->db.lock();
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
        app.state->db.ended_abnormally();
    }
    EXPECT_EQ(app.err("check_session", {{"token", token}}), "poisoned lock: another task failed inside");
    // Even logout, which otherwise accepts a dead token, is refused.
    EXPECT_EQ(app.err("logout", {{"token", token}}), "poisoned lock: another task failed inside");
}

TEST(AuthSession, PermissionsSuperFlagAndScope) {
    fx::TestApp app;
    std::string uid;
    std::string plain = app.user_token({"members:view", "members:create"}, "all", false, &uid);
    EXPECT_EQ(app.call("check_permission", {{"token", plain}, {"resource", "members"}, {"action", "view"}}), true);
    EXPECT_EQ(app.call("check_permission", {{"token", plain}, {"resource", "members"}, {"action", "delete"}}), false);
    Json mine = app.call("get_my_permissions", {{"token", plain}});
    EXPECT_EQ(mine.size(), 2u);

    // A flag of 2 is not a super administrator.
    app.exec("UPDATE users SET is_super_admin = 2 WHERE id = '" + uid + "'");
    // The user holds no key x:y, so only the super flag could make this true.
    EXPECT_EQ(app.call("check_permission", {{"token", plain}, {"resource", "x"}, {"action", "y"}}), false);

    std::string bare = app.user_token({});
    EXPECT_EQ(app.call("get_my_permissions", {{"token", bare}}), Json::array());
    EXPECT_EQ(app.call("check_permission", {{"token", bare}, {"resource", "members"}, {"action", "view"}}), false);

    std::string sid;
    // A super administrator with a stored scope and a role key of its own: both are overridden
    // below by "all:all" and the scope "all", while the role itself is still listed.
    std::string super = app.user_token({"members:view"}, "female", true, &sid);
    EXPECT_EQ(app.call("get_my_permissions", {{"token", super}}), Json::array({"all:all"}));
    EXPECT_EQ(app.call("check_permission", {{"token", super}, {"resource", "no"}, {"action", "such"}}), true);
    Json info = app.call("check_session", {{"token", super}});
    EXPECT_EQ(info["permissions"], Json::array({"all:all"}));
    EXPECT_EQ(info["user"]["genderScope"], "all");
    EXPECT_EQ(info["user"]["roles"].size(), 1u);
    EXPECT_EQ(info["defaultPassword"], false);

    // Only the exact words limit a user; a super administrator is never limited.
    struct Case {
        std::string stored;
        bool super;
        std::optional<std::string> scope;
    } cases[] = {{"female", false, "female"}, {"male", false, "male"},       {"Female", false, std::nullopt},
                 {" male", false, std::nullopt}, {"all", false, std::nullopt}, {"female", true, std::nullopt}};
    for (const auto& c : cases) {
        std::string t = app.user_token({}, c.stored, c.super);
        auto ctx = auth::ctx(*app.state, t);
        // nullopt means no limit. Unrecognised spellings such as "Female" or " male" therefore
        // leave the user unlimited instead of refusing them.
        EXPECT_EQ(ctx.gender_scope, c.scope) << c.stored << " super=" << c.super;
        EXPECT_EQ(ctx.is_super, c.super);
    }
}

TEST(AuthScope, CleanScope) {
    EXPECT_EQ(auth::clean_scope("male"), "male");
    EXPECT_EQ(auth::clean_scope("female"), "female");
    // Nothing is trimmed or lower-cased before the comparison; whatever isn't exactly one of the
    // two words becomes "all".
    for (const char* s : {"Male", "FEMALE", " female", "female ", "all", "", "x"}) EXPECT_EQ(auth::clean_scope(s), "all");
    EXPECT_EQ(auth::clean_scope(std::nullopt), "all");
}

TEST(AuthScope, ScopeMembersSqlRewrites) {
    // The filtered subquery that takes the table's place. An alias in the query is kept, so
    // "members m" becomes D + " m". Without one, "members" is added as the alias, so that
    // references such as members.id still resolve.
    const std::string D = "(SELECT * FROM members WHERE gender = 'male')";
    struct Case {
        std::string in, out;
    } cases[] = {
        {"SELECT * FROM members m WHERE m.a = 1", "SELECT * FROM " + D + " m WHERE m.a = 1"},
        {"SELECT COUNT(*) FROM members WHERE a = 1", "SELECT COUNT(*) FROM " + D + " members WHERE a = 1"},
        {"SELECT * FROM members ORDER BY id", "SELECT * FROM " + D + " members ORDER BY id"},
        {"SELECT (SELECT id FROM members)", "SELECT (SELECT id FROM " + D + " members)"},
        {"SELECT * FROM v JOIN members ON members.id = v.m", "SELECT * FROM v JOIN " + D + " members ON members.id = v.m"},
        {"SELECT * FROM members", "SELECT * FROM " + D + " members"},
        {"SELECT * FROM members, visits v", "SELECT * FROM " + D + " members, visits v"},
        {"SELECT * FROM members where a = 1", "SELECT * FROM " + D + " members where a = 1"},
        {"SELECT * FROM members\n  GROUP BY a", "SELECT * FROM " + D + " members\n  GROUP BY a"},
        {"SELECT * FROM members AS m", "SELECT * FROM " + D + " AS m"},
        {"SELECT * FROM members_archive", "SELECT * FROM members_archive"},
        {"SELECT * FROM membership m", "SELECT * FROM membership m"},
        {"SELECT * FROM members\xd8\xb3", "SELECT * FROM members\xd8\xb3"},
        {"select * from members", "select * from members"},
        {"SELECT * FROM  members", "SELECT * FROM  members"},
        {"SELECT * FROM\nmembers", "SELECT * FROM\nmembers"},
        {"SELECT (SELECT COUNT(*) FROM members) FROM visits v JOIN members m ON m.id = v.member_id",
         "SELECT (SELECT COUNT(*) FROM " + D + " members) FROM visits v JOIN " + D + " m ON m.id = v.member_id"},
        {"SELECT 1", "SELECT 1"},
    };
    // Only upper-case FROM or JOIN followed by exactly one space is matched; lower case, two
    // spaces or a line break leave the query unscoped, so queries must be written in that form.
    // The table name must also end there: members_archive and a name continued by non-ASCII bytes
    // are left alone.
    for (const auto& c : cases) EXPECT_EQ(auth::scope_members_sql(c.in, "male"), c.out) << c.in;
    // Only whitelisted words ever reach the SQL.
    EXPECT_EQ(auth::scope_members_sql("SELECT * FROM members", "x' OR 1=1 --"), "SELECT * FROM members");
}

TEST(AuthScope, ScopedQueriesAndMemberGuard) {
    fx::TestApp app;
    app.exec(
        "INSERT INTO members (id, full_name, gender, phone_number, subscription_price, subscription_start_date, "
        "subscription_end_date) VALUES ('m1', 'Omar', 'male', '010', 0, '2024-01-01', '2024-02-01'), "
        "('f1', 'Mona', 'female', '011', 0, '2024-01-01', '2024-02-01'), "
        "('f2', 'Hala', 'female', '012', 0, '2024-01-01', '2024-02-01')");
    // The always-true WHERE gives gsql something to attach to, since its fragment starts with "
    // AND".
    const std::string q = "SELECT COUNT(*) FROM members m WHERE 1 = 1";

    auto female = auth::ctx(*app.state, app.user_token({}, "female"));
    // Both ways of limiting a query, rewriting the table and appending a condition, must find the
    // same two of the three members.
    EXPECT_EQ(db::q_i64(female.conn(), female.scoped(q)), 2);
    EXPECT_EQ(db::q_i64(female.conn(), q + female.gsql("m.gender")), 2);
    EXPECT_EQ(female.gsql("m.gender"), " AND m.gender = 'female'");
    EXPECT_NO_THROW(female.guard_member("f1"));
    // An unknown id passes: the guard refuses only a member known to be outside the scope and
    // doesn't report missing ones.
    EXPECT_NO_THROW(female.guard_member("unknown"));
    // Caught by hand so that the message can be compared as well as the exception type.
    try {
        female.guard_member("m1");
        ADD_FAILURE() << "guard_member let a member of the other gender through";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "You're not allowed to see this member's data");
    }
}

TEST(AuthScope, UnscopedContextChangesNothing) {
    fx::TestApp app;
    auto all = auth::ctx(*app.state, app.user_token({}, "all"));
    const std::string q = "SELECT COUNT(*) FROM members m WHERE 1 = 1";
    // Without a limit the text comes back unchanged and the fragment is empty, so callers can
    // apply both helpers without first testing the scope.
    EXPECT_EQ(all.scoped(q), q);
    EXPECT_EQ(all.gsql("m.gender"), "");
    EXPECT_NO_THROW(all.guard_member("m1"));
}

}  // namespace
