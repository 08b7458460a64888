// The audit-log reader.
#include "auth/ctx.hpp"
#include "db/db.hpp"
#include "fixture.hpp"

namespace {

// Pins the limits of the reader: 300 rows when no limit is given, at least 1 and at most 5000
// otherwise.
TEST(AuthAudit, LimitsOrderAndJoinedNames) {
    fx::TestApp app;
    std::string uid;
    std::string admin = app.admin_token(&uid);
    // Creating the admin leaves no audit rows, so the counts below come from the inserted rows
    // alone.
    EXPECT_EQ(app.call("get_audit_logs", {{"token", admin}}), Json::array());

    // 5,100 rows with increasing timestamps.
    app.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5100) "
             "INSERT INTO audit_logs (user_id, action, resource_type, resource_id, details, timestamp) "
             "SELECT '" + uid + "', 'update_member', 'members', 'm' || i, NULL, i FROM n");
    struct Case {
        // A null here means the argument is left out of the call, not sent as null. 0 and -5 are
        // raised to 1, and 10000 is cut to 5000, which shows because 5,100 rows exist.
        Json limit;
        size_t rows;
    } cases[] = {{nullptr, 300}, {0, 1}, {-5, 1}, {1, 1}, {4999, 4999}, {10000, 5000}};
    for (const auto& c : cases) {
        Json args = {{"token", admin}};
        if (!c.limit.is_null()) args["limit"] = c.limit;
        EXPECT_EQ(app.call("get_audit_logs", args).size(), c.rows) << c.limit.dump();
    }
    // Timestamps run from 1 to 5100, so newest first must give 5100 and then 5099.
    Json top = app.call("get_audit_logs", {{"token", admin}, {"limit", 2}});
    EXPECT_EQ(top[0]["timestamp"], 5100);
    EXPECT_EQ(top[1]["timestamp"], 5099);
    EXPECT_EQ(top[0]["resourceId"], "m5100");
    EXPECT_EQ(top[0]["details"], nullptr);

    // The name is joined at read time.
    app.exec("UPDATE users SET full_name = 'Renamed' WHERE id = '" + uid + "'");
    EXPECT_EQ(app.call("get_audit_logs", {{"token", admin}, {"limit", 1}})[0]["userName"], "Renamed");

    // A fractional limit is refused while the arguments are decoded, not rounded.
    EXPECT_NE(app.err("get_audit_logs", {{"token", admin}, {"limit", 1.5}}).find("invalid args `limit`"),
              std::string::npos);
}

TEST(AuthAudit, DeletedUsersAndFailedSignIns) {
    fx::FixedClock clock(1'700'000'000'000);
    fx::TestApp app;
    std::string admin = app.admin_token();
    std::string gone = app.call("add_user", {{"token", admin},
                                             {"user", {{"email", "gone@gym.com"}, {"fullName", "Gone"},
                                                       {"password", "secret1"}, {"roleIds", Json::array()}}}});
    // Moves the failed sign-in past the rows of the set-up, so that limit 1 is sure to return it.
    clock.advance(1000);
    app.err("login", {{"req", {{"email", "gone@gym.com"}, {"password", "wrong"}}}});
    Json rows = app.call("get_audit_logs", {{"token", admin}, {"limit", 1}});
    EXPECT_EQ(rows[0]["action"], "login_failed");
    EXPECT_EQ(rows[0]["resourceType"], "auth");
    EXPECT_EQ(rows[0]["userId"], gone);
    EXPECT_EQ(rows[0]["userName"], "Gone");

    // After the deletion the entry is still readable, but its user id and joined name are null.
    app.call("delete_user", {{"token", admin}, {"userId", gone}});
    for (auto& r : app.call("get_audit_logs", {{"token", admin}})) {
        if (r["action"] == "login_failed") {
            EXPECT_EQ(r["userId"], nullptr);
            EXPECT_EQ(r["userName"], nullptr);
        }
    }
}

TEST(AuthAudit, NeedsAuditView) {
    fx::TestApp app;
    // Holds three other view permissions, to show that none of them opens the audit log.
    std::string no = app.user_token({"users:view", "roles:view", "settings:view"});
    EXPECT_EQ(app.err("get_audit_logs", {{"token", no}}), "PERMISSION_DENIED:audit:view");
    std::string yes = app.user_token({"audit:view"});
    app.call("get_audit_logs", {{"token", yes}});
    // An unknown token is answered as a session error, not as a missing permission.
    EXPECT_EQ(app.err("get_audit_logs", {{"token", "bad"}}), "SESSION_INVALID");
}

}  // namespace
