// Subscription freezes through the dispatcher: allowance, statuses, moved end dates,
// early ends and the refusals in their order.
#include <gtest/gtest.h>

#include "db/i18n.hpp"
#include "members_frontdesk_helpers.hpp"

namespace {

using fdt::at_local;

// The caller holds both permissions because the helpers read with members:view and write with
// members:edit. As uid is filled while token is being made, it has to be declared first.
struct FreezeTest : ::testing::Test {
    fx::FixedClock clock{at_local("2025-03-01")};
    fx::TestApp app;
    std::string uid;
    std::string token = app.user_token({"members:view", "members:edit"}, "all", false, &uid);

    // Returns the reply of freeze_member, which is the member with the end date already moved, not
    // the freeze. Tests read the freeze itself through quota().
    Json freeze(const std::string& start, int64_t days, const std::string& member = "m1") {
        return app.call("freeze_member", {{"token", token}, {"memberId", member}, {"startDate", start},
                                          {"days", days}, {"reason", "travel"}});
    }
    // Leaves out the reason, which the command does not require.
    std::string freeze_err(const std::string& start, int64_t days, const std::string& member = "m1") {
        return app.err("freeze_member",
                       {{"token", token}, {"memberId", member}, {"startDate", start}, {"days", days}});
    }
    Json quota(const std::string& member = "m1") {
        return app.call("get_member_freezes", {{"token", token}, {"memberId", member}});
    }
    std::string member_end() { return fdt::str(app, "SELECT subscription_end_date FROM members WHERE id = 'm1'"); }
    // Picks the newest history row by created_at, the row a freeze is expected to move along with
    // the member.
    std::string latest_sub_end() {
        return fdt::str(app, "SELECT end_date FROM subscriptions WHERE member_id = 'm1' ORDER BY created_at DESC LIMIT 1");
    }
};

// A package limit counts only when it is above zero, and then beats the setting: 12 wins over
// "45", while -5 gives way to it. An unreadable setting is treated like a missing one, so 0 with
// "abc" ends at 30.
TEST_F(FreezeTest, QuotaComesFromThePackageElseTheSettingElseThirty) {
    struct Case {
        std::optional<int64_t> package_limit;  // none: no package row at all
        std::optional<std::string> setting;    // none: setting row deleted
        int64_t expected;
    } cases[] = {
        {std::nullopt, std::nullopt, 30}, {0, std::nullopt, 30}, {-5, "45", 45},
        {12, "45", 12},                   {std::nullopt, "20", 20}, {0, "abc", 30},
    };
    for (const auto& c : cases) {
        fx::TestApp a;
        std::string t = a.user_token({"members:view"});
        // A case without a limit adds no package at all, which differs from a package whose limit
        // is 0. Both must fall through to the setting.
        if (c.package_limit)
            db::exec(a.conn(),
                     "INSERT INTO packages (id, name, price, duration_days, created_at, max_freeze_days) "
                     "VALUES ('PKG-1', 'Gold', 100, 30, 0, ?1)",
                     {*c.package_limit});
        a.exec("DELETE FROM settings WHERE key = 'max_freeze_days'");
        if (c.setting) db::set_setting(a.conn(), "max_freeze_days", *c.setting);
        fdt::MemberSpec m;
        m.package = "PKG-1";  // a package id that no package has falls back too
        fdt::add_member(a, m);
        Json q = a.call("get_member_freezes", {{"token", t}, {"memberId", "m1"}});
        EXPECT_EQ(q["maxDays"], c.expected) << c.setting.value_or("-");
        // With no freeze on record the whole allowance is left.
        EXPECT_EQ(q["remainingDays"], c.expected);
    }
}

// Both freeze dates are inclusive, so 10 days from 2025-03-01 end on 2025-03-10. The subscription
// gains the full 10 days, from 2025-06-30 to 2025-07-10. The 'old' row has created_at 0, below the
// 1 given by add_member(), so it is not the latest and must not move.
TEST_F(FreezeTest, ActiveFreezeMovesMemberAndLatestSubscriptionEnd) {
    fdt::add_member(app, {});
    // An older history row keeps its own end date.
    app.exec("INSERT INTO subscriptions (id, member_id, start_date, end_date, created_at) "
             "VALUES ('old', 'm1', '2024-01-01', '2024-06-30', 0)");
    Json m = freeze("2025-03-01", 10);
    EXPECT_EQ(m["id"], "m1");
    EXPECT_EQ(m["subscriptionEndDate"], "2025-07-10");
    EXPECT_EQ(member_end(), "2025-07-10");
    EXPECT_EQ(latest_sub_end(), "2025-07-10");
    EXPECT_EQ(fdt::str(app, "SELECT end_date FROM subscriptions WHERE id = 'old'"), "2024-06-30");

    Json q = quota();
    ASSERT_EQ(q["freezes"].size(), 1u);
    const Json& f = q["freezes"][0];
    EXPECT_EQ(f["status"], "active");
    EXPECT_EQ(f["startDate"], "2025-03-01");
    EXPECT_EQ(f["endDate"], "2025-03-10");
    EXPECT_EQ(f["days"], 10);
    EXPECT_EQ(f["reason"], "travel");
    EXPECT_EQ(f["memberName"], "Name m1");
    EXPECT_TRUE(f["userName"].is_string());
    // A running freeze is charged in full from the moment it is made: 10 of 30 days are used
    // although only its first day has begun.
    EXPECT_EQ(q["usedDays"], 10);
    EXPECT_EQ(q["remainingDays"], 20);
    EXPECT_EQ(fdt::str(app, "SELECT details FROM audit_logs WHERE action = 'freeze_member'"), "10 days from 2025-03-01");
}

// The end date moves when the freeze is made, not when it starts: 2025-06-30 plus 7 days is
// 2025-07-07 while the freeze is still scheduled.
TEST_F(FreezeTest, FutureStartIsScheduledMovesEndAtOnceAndIsListedAsCurrent) {
    fdt::add_member(app, {});
    fdt::MemberSpec other;
    other.id = "m2";
    other.phone = "01000000002";
    fdt::add_member(app, other);
    // This freeze starts later but ends earlier than the next one (03-07 against 03-08), so
    // sorting by start date would give the opposite order.
    freeze("2025-03-05", 3, "m2");
    freeze("2025-03-02", 7);
    EXPECT_EQ(member_end(), "2025-07-07");
    Json list = app.call("get_active_freezes", {{"token", token}});
    ASSERT_EQ(list.size(), 2u);
    // Earliest end first.
    EXPECT_EQ(list[0]["memberId"], "m2");
    EXPECT_EQ(list[0]["endDate"], "2025-03-07");
    EXPECT_EQ(list[1]["memberId"], "m1");
    EXPECT_EQ(list[1]["status"], "scheduled");
    EXPECT_EQ(list[1]["endDate"], "2025-03-08");
}

// The cases follow the order of the checks: number of days, member, expired subscription, start
// date, allowance. A date must be zero-padded and exist in the calendar, so both "2025-3-5" and
// "2025-02-30" fail. INT64_MAX must get the ordinary allowance message, which means adding it to
// the used days may not wrap round to a small number.
TEST_F(FreezeTest, RefusalsComeInStepOrderAndWriteNothing) {
    fdt::MemberSpec expired;
    expired.id = "exp";
    expired.end = "2025-02-28";
    fdt::add_member(app, expired);
    fdt::MemberSpec ends_today;
    ends_today.id = "today";
    ends_today.end = "2025-03-01";
    fdt::add_member(app, ends_today);
    fdt::add_member(app, {});
    struct Case {
        std::string member, start;
        int64_t days;
        std::string expected;
    } cases[] = {
        {"m1", "2025-03-01", 0, "Invalid number of days"},
        {"m1", "2025-03-01", -3, "Invalid number of days"},
        {"nobody", "2025-03-01", 5, "Member not found"},
        {"exp", "2025-02-28", 5, "An expired subscription can't be frozen"},  // checked before the start date
        {"m1", "2025-02-28", 5, "The freeze start date can't be in the past"},
        {"m1", "2025-02-30", 5, "The freeze start date is not a valid date"},
        {"m1", "2025-13-01", 5, "The freeze start date is not a valid date"},
        {"m1", "2025-3-5", 5, "The freeze start date is not a valid date"},
        {"m1", "soon", 5, "The freeze start date is not a valid date"},
        {"m1", "2025-03-01", 31, "The maximum freeze is 30 days; the member has 30 days left"},
        {"m1", "2025-03-01", INT64_MAX, "The maximum freeze is 30 days; the member has 30 days left"},
    };
    for (const auto& c : cases) EXPECT_EQ(freeze_err(c.start, c.days, c.member), c.expected) << c.start;
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM subscription_freezes"), 0);
    // A refusal that had moved the end date before failing would show here.
    EXPECT_EQ(member_end(), "2025-06-30");

    // An end date of today may still be frozen.
    EXPECT_EQ(freeze("2025-03-01", 2, "today")["subscriptionEndDate"], "2025-03-03");
    // The accepted freeze is the only one audited; the eleven refusals before it left no entry.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'freeze_member'"), 1);
}

// Completed days count against the allowance and cancelled ones do not: 30 - 25 leaves 5, while
// counting the cancelled 9 as well would leave nothing. Asking for 7 is refused, and exactly 5
// brings the member to 30 used and 0 left.
TEST_F(FreezeTest, QuotaMessageCountsUsedDaysAndExactMaximumIsAllowed) {
    fdt::add_member(app, {});
    // The created_at of 5 is later than the 1 of the member's subscription row, so these freezes
    // belong to the current subscription period and count.
    app.exec("INSERT INTO subscription_freezes (id, member_id, start_date, end_date, status, days, created_at) "
             "VALUES ('f0', 'm1', '2025-02-01', '2025-02-25', 'completed', 25, 5),"
             "       ('fc', 'm1', '2025-02-26', '2025-02-27', 'cancelled', 9, 5)");
    EXPECT_EQ(freeze_err("2025-03-01", 7), "The maximum freeze is 30 days; the member has 5 days left");
    freeze("2025-03-01", 5);
    Json q = quota();
    EXPECT_EQ(q["usedDays"], 30);
    EXPECT_EQ(q["remainingDays"], 0);
    // Newest first.
    EXPECT_EQ(q["freezes"][0]["days"], 5);

    // The language is a global switch. The message is fetched into a string and English set back
    // before the comparison, so the rest of the run is not left in Arabic.
    i18n::ENGLISH = false;
    // No days are left by now, yet the answer is that a freeze is already running: that check
    // comes before the allowance.
    std::string ar = freeze_err("2025-03-20", 1);
    i18n::ENGLISH = true;
    EXPECT_EQ(ar, "العضو عنده تجميد شغال بالفعل");
}

// A member may have one freeze that is running or still to come, even when the new one would not
// overlap it: 03-10 is refused although the first ends on 03-03. From 03-04 the first no longer
// counts.
TEST_F(FreezeTest, SecondCurrentFreezeRefusedUntilTheFirstRanItsCourse) {
    fdt::add_member(app, {});
    freeze("2025-03-01", 3);  // ends 2025-03-03 and keeps its status
    EXPECT_EQ(freeze_err("2025-03-10", 2), "The member already has an active freeze");
    clock.set(at_local("2025-03-04"));
    freeze("2025-03-04", 2);
    // Both rows read active, since nothing rewrites the status of a freeze that simply ran out.
    // Code that looks for a current freeze must therefore check the end date too.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM subscription_freezes WHERE status = 'active'"), 2);
}

// Each freeze is made for 10 days, which puts the subscription end at 2025-07-10. Ended on 03-04,
// it used 03-01 to 03-03, so 3 days stay and 7 go back, giving 2025-07-03. Ended on or before its
// start it used none: it is cancelled, all 10 days go back, and its own end date keeps the planned
// value.
TEST_F(FreezeTest, EarlyEndKeepsUsedDaysAndGivesBackTheRest) {
    struct Case {
        std::string start;
        std::string ended_on;
        std::string status;
        int64_t days;
        std::string freeze_end;
        std::string member_end;
    } cases[] = {
        {"2025-03-01", "2025-03-04", "completed", 3, "2025-03-03", "2025-07-03"},
        {"2025-03-01", "2025-03-01", "cancelled", 0, "2025-03-10", "2025-06-30"},
        {"2025-03-05", "2025-03-02", "cancelled", 0, "2025-03-14", "2025-06-30"},  // scheduled, ended before start
    };
    for (const auto& c : cases) {
        fx::FixedClock clk(at_local("2025-03-01"));
        fx::TestApp a;
        std::string t = a.user_token({"members:view", "members:edit"});
        fdt::add_member(a, {});
        a.call("freeze_member", {{"token", t}, {"memberId", "m1"}, {"startDate", c.start}, {"days", 10}});
        std::string id = fdt::str(a, "SELECT id FROM subscription_freezes");
        // The clock moves between the two calls because the day of the call decides how many days
        // were used.
        clk.set(at_local(c.ended_on));
        // The command replies with null, so the outcome has to be read back.
        EXPECT_TRUE(a.call("unfreeze_member", {{"token", t}, {"freezeId", id}}).is_null());
        Json f = a.call("get_member_freezes", {{"token", t}, {"memberId", "m1"}});
        EXPECT_EQ(f["freezes"][0]["status"], c.status) << c.ended_on;
        EXPECT_EQ(f["freezes"][0]["days"], c.days);
        EXPECT_EQ(f["freezes"][0]["endDate"], c.freeze_end);
        EXPECT_EQ(f["usedDays"], c.days);
        EXPECT_EQ(fdt::str(a, "SELECT subscription_end_date FROM members"), c.member_end);
        EXPECT_EQ(fdt::str(a, "SELECT end_date FROM subscriptions"), c.member_end);
        // The moment of ending is recorded for cancelled freezes as well as for completed ones.
        EXPECT_EQ(a.count("SELECT COUNT(*) FROM subscription_freezes WHERE ended_at IS NOT NULL"), 1);
        EXPECT_EQ(a.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'unfreeze_member'"), 1);

        // An ended freeze is final.
        EXPECT_EQ(a.err("unfreeze_member", {{"token", t}, {"freezeId", id}}),
                  "The freeze doesn't exist or has already ended");
        // The refused second call adds no audit entry.
        EXPECT_EQ(a.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'unfreeze_member'"), 1);
    }
}

// Used days are counted for the current subscription only, so the 3 days used before the renewal
// no longer weigh on the new allowance.
TEST_F(FreezeTest, RenewalStartsAFreshAllowance) {
    fdt::add_member(app, {});
    freeze("2025-03-01", 20);
    std::string id = fdt::str(app, "SELECT id FROM subscription_freezes");
    clock.set(at_local("2025-03-04"));
    app.call("unfreeze_member", {{"token", token}, {"freezeId", id}});  // completed, 3 days used
    EXPECT_EQ(quota()["usedDays"], 3);
    // Puts the renewal one second after the freeze was ended. With the same instant for both, the
    // test would not show clearly which period the freeze belongs to.
    clock.advance(1000);
    app.exec("INSERT INTO subscriptions (id, member_id, start_date, end_date, kind, created_at) "
             "VALUES ('renew', 'm1', '2025-07-01', '2025-07-31', 'renewal', " +
             std::to_string(clock.now) + ")");
    Json q = quota();
    EXPECT_EQ(q["usedDays"], 0);
    EXPECT_EQ(q["remainingDays"], 30);
    EXPECT_EQ(q["freezes"].size(), 1u);  // the list still shows every freeze
}

// Reading and changing need separate permissions, and neither stands in for the other. A caller
// limited to one gender is refused when naming a member outside it, even with both permissions.
TEST_F(FreezeTest, PermissionsAndGenderScope) {
    fdt::add_member(app, {});
    std::string viewer = app.user_token({"members:view"});
    std::string female = app.user_token({"members:view", "members:edit"}, "female");
    EXPECT_EQ(app.err("freeze_member", {{"token", viewer}, {"memberId", "m1"}, {"startDate", "2025-03-01"}, {"days", 3}}),
              "PERMISSION_DENIED:members:edit");
    EXPECT_EQ(app.err("get_active_freezes", {{"token", app.user_token({"members:edit"})}}),
              "PERMISSION_DENIED:members:view");
    const std::string scope_msg = "You're not allowed to see this member's data";
    EXPECT_EQ(app.err("freeze_member", {{"token", female}, {"memberId", "m1"}, {"startDate", "2025-03-01"}, {"days", 3}}),
              scope_msg);
    EXPECT_EQ(app.err("get_member_freezes", {{"token", female}, {"memberId", "m1"}}), scope_msg);

    // None of the refused calls stored a freeze, so this one is the only row and its id can be
    // read without a filter.
    freeze("2025-03-01", 3);
    std::string id = fdt::str(app, "SELECT id FROM subscription_freezes");
    EXPECT_EQ(app.err("unfreeze_member", {{"token", female}, {"freezeId", id}}), scope_msg);
    // The list is narrowed instead of refused: the limited caller gets an empty array where the
    // full caller sees one freeze.
    EXPECT_EQ(app.call("get_active_freezes", {{"token", female}}).size(), 0u);
    EXPECT_EQ(app.call("get_active_freezes", {{"token", token}}).size(), 1u);
    EXPECT_EQ(fdt::str(app, "SELECT status FROM subscription_freezes"), "active");
}

// The audit text is composed in the language in force when the freeze is made and stored as
// finished text. It stays Arabic when read after the switch back to English.
TEST_F(FreezeTest, ArabicAuditDetails) {
    fdt::add_member(app, {});
    i18n::ENGLISH = false;
    app.call("freeze_member", {{"token", token}, {"memberId", "m1"}, {"startDate", "2025-03-01"}, {"days", 7}});
    i18n::ENGLISH = true;
    EXPECT_EQ(fdt::str(app, "SELECT details FROM audit_logs WHERE action = 'freeze_member'"), "7 يوم من 2025-03-01");
}

}  // namespace
