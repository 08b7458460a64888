// Progress measurements through the dispatcher: add, list oldest first, delete,
// and the gender guard on all three.
#include <gtest/gtest.h>

#include "members_frontdesk_helpers.hpp"

namespace {

using fdt::at_local;

// Sends body measurements through app.call and checks that they are stored, read back in time
// order and deleted, and that refused calls leave the table as it was. SetUp registers m1 and the
// female member f1 in the test's own app; the tests then act with a token of scope "all" or with
// narrower ones made on the spot. Results are read back both through the commands and by SQL on
// member_progress and audit_logs. The fixed clock is not advanced here, so default times can be
// compared with clock.now exactly.
struct ProgressTest : ::testing::Test {
    fx::FixedClock clock{at_local("2025-03-01")};
    fx::TestApp app;
    // Must stay above token: members are initialised in declaration order, and user_token receives
    // &uid to fill in. Below token, uid would be written to before it was constructed.
    std::string uid;
    std::string token = app.user_token({"progress:create", "progress:view", "progress:delete"}, "all", false, &uid);

    void SetUp() override {
        fdt::add_member(app, {});
        fdt::MemberSpec f;
        f.id = "f1";
        f.gender = "female";
        f.phone = "01000000002";
        fdt::add_member(app, f);
    }
    Json list(const std::string& member = "m1") {
        return app.call("get_progress", {{"token", token}, {"memberId", member}});
    }
};

TEST_F(ProgressTest, AddAndListOldestFirst) {
    // Only a positive recordedAt is kept as sent; an absent, zero or negative one becomes the
    // current time.
    struct Case {
        Json recorded;  // null: key absent
        int64_t stored;
    } cases[] = {{nullptr, clock.now}, {0, clock.now}, {-5, clock.now}, {1000, 1000}, {2000, 2000}};
    for (const auto& c : cases) {
        // The id and userName are sent to be overruled: the checks below expect another id, and
        // the name from the token's user row.
        Json entry = {{"memberId", "m1"}, {"weightKg", 80}, {"bodyFatPct", 21.5}, {"id", 99}, {"userName", "ignored"}};
        if (!c.recorded.is_null()) entry["recordedAt"] = c.recorded;
        EXPECT_TRUE(app.call("add_progress", {{"token", token}, {"entry", entry}}).is_null());
    }
    // Only a note: stored all the same.
    app.call("add_progress", {{"token", token}, {"entry", {{"memberId", "m1"}, {"note", "sick"}, {"recordedAt", 1500}}}});

    Json rows = list();
    ASSERT_EQ(rows.size(), 6u);
    std::vector<int64_t> at;
    for (const auto& r : rows) at.push_back(r["recordedAt"]);
    // The rows went in as now, now, now, 1000, 2000, 1500, so this order has to come from sorting
    // on recordedAt.
    EXPECT_EQ(at, (std::vector<int64_t>{1000, 1500, 2000, clock.now, clock.now, clock.now}));
    const Json& first = rows[0];
    EXPECT_NE(first["id"], 99);
    EXPECT_EQ(first["memberId"], "m1");
    EXPECT_EQ(first["weightKg"], 80.0);
    EXPECT_EQ(first["bodyFatPct"], 21.5);
    EXPECT_TRUE(first["heightCm"].is_null());
    EXPECT_TRUE(first["note"].is_null());
    EXPECT_EQ(first["userName"], fdt::str(app, "SELECT full_name FROM users WHERE id = '" + uid + "'"));
    EXPECT_EQ(rows[1]["note"], "sick");
    EXPECT_TRUE(rows[1]["weightKg"].is_null());
    // Audit rows carry the member's id, not the measurement's: five adds from the table plus the
    // note.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'add_progress' AND resource_type = 'progress' "
                        "AND resource_id = 'm1'"),
              6);
    EXPECT_TRUE(list("nobody").empty());
}

TEST_F(ProgressTest, DeleteAndUnknownIds) {
    app.call("add_progress", {{"token", token}, {"entry", {{"memberId", "m1"}, {"waistCm", 90}}}});
    // Reads the id itself, which works because the table holds a single row.
    int64_t id = app.count("SELECT id FROM member_progress");
    // The second pass deletes an id that is already gone and must succeed just the same.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(app.call("delete_progress", {{"token", token}, {"id", id}}).is_null());
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action LIKE '%progress%' AND action <> 'add_progress'"), 0);
    // A member id no member has is refused by the database.
    EXPECT_NE(app.err("add_progress", {{"token", token}, {"entry", {{"memberId", "ghost"}, {"weightKg", 1}}}})
                  .find("FOREIGN KEY"),
              std::string::npos);
    EXPECT_NE(app.err("add_progress", {{"token", token}, {"entry", {{"weightKg", 1}}}}).find("memberId"),
              std::string::npos);
}

TEST_F(ProgressTest, PermissionsAndGenderGuard) {
    app.call("add_progress", {{"token", token}, {"entry", {{"memberId", "m1"}, {"weightKg", 80}}}});
    int64_t id = app.count("SELECT id FROM member_progress");
    // Same permissions as token, so a refusal can only come from the gender scope.
    std::string female = app.user_token({"progress:create", "progress:view", "progress:delete"}, "female");
    const std::string msg = "You're not allowed to see this member's data";
    EXPECT_EQ(app.err("add_progress", {{"token", female}, {"entry", {{"memberId", "m1"}, {"weightKg", 1}}}}), msg);
    EXPECT_EQ(app.err("get_progress", {{"token", female}, {"memberId", "m1"}}), msg);
    // Only the measurement's id is sent, so the guard depends on the member that the stored row
    // belongs to.
    EXPECT_EQ(app.err("delete_progress", {{"token", female}, {"id", id}}), msg);
    // Still the one row of m1: the refused add stored nothing and the refused delete removed
    // nothing.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM member_progress"), 1);
    app.call("add_progress", {{"token", female}, {"entry", {{"memberId", "f1"}, {"weightKg", 60}}}});
    EXPECT_EQ(app.call("get_progress", {{"token", female}, {"memberId", "f1"}}).size(), 1u);

    // members:view alone may read the list.
    EXPECT_EQ(app.call("get_progress", {{"token", app.user_token({"members:view"})}, {"memberId", "m1"}}).size(), 1u);
    std::string none = app.user_token({"checkin:view"});
    EXPECT_EQ(app.err("get_progress", {{"token", none}, {"memberId", "m1"}}), "PERMISSION_DENIED:progress:view");
    EXPECT_EQ(app.err("add_progress", {{"token", none}, {"entry", {{"memberId", "m1"}}}}),
              "PERMISSION_DENIED:progress:create");
    EXPECT_EQ(app.err("delete_progress", {{"token", none}, {"id", id}}), "PERMISSION_DENIED:progress:delete");
}

}  // namespace
