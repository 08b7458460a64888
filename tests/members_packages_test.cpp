// Packages and offers: stored values, list order, and deletes that detach members.
#include <gtest/gtest.h>

#include "db/db.hpp"
#include "fixture.hpp"
#include "members_util.hpp"

namespace {

using mt::member;
using mt::num;
using mt::str;

// Sends package and offer commands through the app and checks the result twice, in the JSON
// replies and in the tables read with SQL. Each test starts from its own fixture, whose members
// are built in declaration order: the clock is set first, then the app, then the token that the
// app hands out. Two of the tests move the clock on by 1000 ms between writes, so creation times
// can be told apart and an update that touched them would show. The delete test looks at what
// stays behind in members, subscriptions and the audit log.
struct Packages : ::testing::Test {
    fx::FixedClock clock{mt::local_ms("2025-03-10")};
    fx::TestApp app;
    std::string adm = app.admin_token();
};

TEST_F(Packages, StoredValuesAndOrder) {
    // The ids go in as 3, 1, 2 and the list is expected as PKG-2 (150), PKG-1 (300), PKG-3 (900).
    // That is rising price, which insertion, id or name order would not give.
    app.call("add_package", {{"token", adm},
                             {"package", {{"id", "PKG-3"}, {"name", "Year"}, {"price", 900}, {"durationDays", 365},
                                          {"sessions", -3}, {"maxFreezeDays", -1}, {"createdAt", 5}, {"extra", "ignored"}}}});
    app.call("add_package", {{"token", adm}, {"package", {{"id", "PKG-1"}, {"name", "Month"}, {"price", 300}, {"durationDays", 30}}}});
    app.call("add_package", {{"token", adm},
                             {"package", {{"id", "PKG-2"}, {"name", "Pack"}, {"price", 150}, {"durationDays", 60}, {"sessions", 8},
                                          {"maxFreezeDays", 10}, {"notes", "Evenings"}, {"active", 0}}}});
    Json list = app.call("get_packages", {{"token", adm}});
    // ASSERT rather than EXPECT: a shorter list ends the test here, before the indexes below reach
    // past its end.
    ASSERT_EQ(list.size(), 3u);
    // Comparing the whole object also fails on a missing or an additional key. A package's active
    // is a number here, while offers use a boolean.
    EXPECT_EQ(list[0], Json({{"id", "PKG-2"}, {"name", "Pack"}, {"price", 150}, {"durationDays", 60}, {"notes", "Evenings"},
                             {"createdAt", clock.now}, {"active", 0}, {"sessions", 8}, {"maxFreezeDays", 10}}));
    EXPECT_EQ(list[1]["id"], "PKG-1");
    EXPECT_EQ(list[1]["active"], 1);            // absent: on sale
    EXPECT_TRUE(list[1]["notes"].is_null());
    EXPECT_EQ(list[2]["sessions"], 0);          // negatives stored as 0
    EXPECT_EQ(list[2]["maxFreezeDays"], 0);
    EXPECT_EQ(list[2]["createdAt"], clock.now); // the received instant is not used

    // Moves now away from the creation time, so the update below can be shown to leave created_at
    // alone.
    clock.advance(1000);
    app.call("update_package", {{"token", adm},
                                {"package", {{"id", "PKG-3"}, {"name", "Year+"}, {"price", 950}, {"durationDays", 366},
                                             {"sessions", -1}, {"active", 0}}}});
    // The joined text reads as name Year+, price 950, 366 days, sessions 0 (from -1), active 0,
    // then the creation time, still 1000 ms behind the clock.
    EXPECT_EQ(str(app, "SELECT name || price || duration_days || sessions || active || created_at FROM packages WHERE id = 'PKG-3'"),
              "Year+95036600" + std::to_string(clock.now - 1000));
    // No package has this id, yet the update is logged like a real one: the last entry expected
    // below is update_package:NOPE:x.
    app.call("update_package", {{"token", adm}, {"package", {{"id", "NOPE"}, {"name", "x"}, {"price", 1}, {"durationDays", 1}}}});
    // The inner query fixes the order by id before the rows are joined. COALESCE matters because a
    // NULL detail would make the whole entry NULL, and group_concat leaves NULLs out without a
    // sign.
    EXPECT_EQ(str(app, "SELECT group_concat(action || ':' || resource_id || ':' || COALESCE(details, '-'), ',') FROM "
                       "(SELECT * FROM audit_logs WHERE resource_type = 'packages' ORDER BY id)"),
              "create_package:PKG-3:Year,create_package:PKG-1:Month,create_package:PKG-2:Pack,"
              "update_package:PKG-3:Year+,update_package:NOPE:x");
    // A duplicate id is stopped by the table's own constraint, and SQLite's message reaches the
    // caller unchanged.
    EXPECT_EQ(app.err("add_package", {{"token", adm}, {"package", {{"id", "PKG-1"}, {"name", "Dup"}, {"price", 1}, {"durationDays", 1}}}}),
              "UNIQUE constraint failed: packages.id");
    // durationDays is required, unlike sessions, maxFreezeDays, notes and active, which PKG-1 left
    // out above.
    EXPECT_EQ(app.err("add_package", {{"token", adm}, {"package", {{"id", "PKG-9"}, {"name", "x"}, {"price", 1}}}}),
              "invalid args `package` for command `add_package`: missing field `durationDays`");
}

TEST_F(Packages, DeletingDetachesMembers) {
    app.call("add_package", {{"token", adm}, {"package", {{"id", "P"}, {"name", "Month"}, {"price", 300}, {"durationDays", 30}, {"sessions", 12}}}});
    app.call("add_offer", {{"token", adm}, {"offer", {{"id", "O"}, {"name", "Ten"}, {"offerType", "percent"}, {"value", 10}, {"active", true}}}});
    for (int i = 0; i < 12; ++i)
        app.call("add_member", {{"token", adm},
                                {"member", member(mt::id("M", i), "X", "male",
                                                  {{"packageId", "P"}, {"offerId", "O"}, {"discountAmount", 30}, {"remainingAmount", 70}})}});
    app.call("delete_package", {{"token", adm}, {"id", "P"}});
    app.call("delete_offer", {{"token", adm}, {"id", "O"}});
    // One count covers every condition, so a single wrong column in any of the twelve members
    // gives 11 or less. The links become NULL, while the amounts, the end date and the 12 sessions
    // stay.
    EXPECT_EQ(num(app, "SELECT COUNT(*) FROM members WHERE package_id IS NULL AND offer_id IS NULL AND discount_amount = 30 "
                       "AND remaining_amount = 70 AND sessions_total = 12 AND subscription_end_date = '2025-04-09'"), 12);
    // Subscription rows keep the deleted ids, so the history still says what was sold.
    EXPECT_EQ(num(app, "SELECT COUNT(*) FROM subscriptions WHERE package_id = 'P' AND offer_id = 'O'"), 12);
    // Counts can't be negative, so a sum of 0 means both tables are empty.
    EXPECT_EQ(num(app, "SELECT (SELECT COUNT(*) FROM packages) + (SELECT COUNT(*) FROM offers)"), 0);
    app.call("delete_package", {{"token", adm}, {"id", "GONE"}});
    // Two real deletes plus the one for GONE: deleting an id that does not exist is logged too.
    EXPECT_EQ(num(app, "SELECT COUNT(*) FROM audit_logs WHERE action IN ('delete_package', 'delete_offer')"), 3);
}

TEST_F(Packages, Offers) {
    app.call("add_offer", {{"token", adm}, {"offer", {{"id", "1"}, {"name", "Old"}, {"offerType", "fixed"}, {"value", 100}, {"active", false}}}});
    // Puts the second offer 1000 ms later, so the newest-first order checked below does not rest
    // on a tie.
    clock.advance(1000);
    app.call("add_offer", {{"token", adm}, {"offer", {{"id", "2"}, {"name", "New"}, {"offerType", "percent"}, {"value", 15}, {"active", true}}}});
    Json list = app.call("get_offers", {{"token", adm}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], Json({{"id", "2"}, {"name", "New"}, {"offerType", "percent"}, {"value", 15}, {"active", true}, {"createdAt", clock.now}}));
    EXPECT_EQ(list[1]["active"], false);
    app.call("update_offer", {{"token", adm}, {"offer", {{"id", "1"}, {"name", "Old2"}, {"offerType", "percent"}, {"value", 5}, {"active", true}}}});
    // Reads as name Old2, type percent, value 5, active 1, then the first offer's creation time,
    // which the update kept.
    EXPECT_EQ(str(app, "SELECT name || offer_type || value || active || created_at FROM offers WHERE id = '1'"),
              "Old2percent51" + std::to_string(clock.now - 1000));
    // Only exactly 1 reads as active.
    db::exec(app.conn(), "UPDATE offers SET active = 2 WHERE id = '1'");
    // The updated offer is still at index 1, because its place follows the creation time and not
    // the last change.
    EXPECT_EQ(app.call("get_offers", {{"token", adm}})[1]["active"], false);
    // The column stores 0 or 1, but the command takes only a JSON boolean and refuses the number
    // 1.
    EXPECT_EQ(app.err("add_offer", {{"token", adm}, {"offer", {{"id", "3"}, {"name", "x"}, {"offerType", "fixed"}, {"value", 1}, {"active", 1}}}}),
              "invalid args `offer` for command `add_offer`: invalid type: integer `1`, expected a boolean");
}

}  // namespace
