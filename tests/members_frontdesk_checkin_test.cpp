// Check-in through the dispatcher: cooldown, refusals before any write, sessions,
// freezes ended by a visit, and the figures of the reply.
#include <gtest/gtest.h>

#include "members_frontdesk_helpers.hpp"

namespace {

using fdt::at_local;

// Members are built in declaration order and later ones lean on earlier ones. The clock stands at
// 10:00 local on 2025-03-01 before the app is made, and uid must come before token because
// user_token() writes the user's id into it. Were uid declared after token, its own construction
// would wipe that id. No member is added here, so each test seeds what it needs.
struct CheckinTest : ::testing::Test {
    fx::FixedClock clock{at_local("2025-03-01")};
    fx::TestApp app;
    std::string uid;
    std::string token = app.user_token({"checkin:create"}, "all", false, &uid);

    // The default id is the one MemberSpec uses, so a test that adds a plain member need not name
    // it. Visits are stamped with the fixed clock: two calls without an advance fall in the same
    // millisecond.
    Json checkin(const std::string& member = "m1", const std::string& method = "barcode") {
        return app.call("log_checkin", {{"token", token}, {"memberId", member}, {"method", method}});
    }
    std::string checkin_err(const std::string& member = "m1") {
        return app.err("log_checkin", {{"token", token}, {"memberId", member}, {"method", "barcode"}});
    }
    // Counts the rows of every member, seeded ones included, so a test that seeds one visit
    // expects 1 after a refusal or a duplicate.
    int64_t visits() { return app.count("SELECT COUNT(*) FROM attendance_logs"); }
    // Writes the row only. Unlike freeze_member it does not push the subscription end dates, so
    // tests that look at those set them with an UPDATE. Both dates are inclusive: 2025-02-28 to
    // 2025-03-06 is 7 days. Days is a separate column and is not derived from the dates here.
    void add_freeze(const std::string& id, const std::string& start, const std::string& end,
                    const std::string& status = "active", int64_t days = 7) {
        db::exec(app.conn(),
                 "INSERT INTO subscription_freezes (id, member_id, start_date, end_date, status, days, created_at) "
                 "VALUES (?1, 'm1', ?2, ?3, ?4, ?5, 1)",
                 {id, start, end, status, days});
    }
    std::string freeze_status(const std::string& id) {
        return fdt::str(app, "SELECT status FROM subscription_freezes WHERE id = '" + id + "'");
    }
};

// A gap equal to the cooldown already counts as a new visit; one millisecond less is a duplicate.
// With "2" the limit is 2 * 60,000 = 120,000 ms, so 120,000 passes. Zero and negative values
// switch the cooldown off, while an unreadable or missing setting still blocks at 3,599,999 ms,
// just short of an hour.
TEST_F(CheckinTest, CooldownSettingAndItsBoundary) {
    struct Case {
        std::optional<std::string> setting;  // none: row deleted
        int64_t gap_ms;
        bool duplicate;
    } cases[] = {
        {"0", 1000, false},        {"-5", 1000, false},         {"abc", 3'599'999, true},
        {std::nullopt, 3'599'999, true}, {"60", 3'600'000, false}, {"60", 3'599'999, true},
        {" 2 ", 119'999, true},    {"2", 120'000, false},
    };
    for (const auto& c : cases) {
        // Clock and app are made anew for each case, so neither the advance nor the visits of one
        // case reach the next.
        fx::FixedClock clk(at_local("2025-03-01"));
        fx::TestApp a;
        std::string t = a.user_token({"checkin:create"});
        fdt::add_member(a, {});
        // The row is removed first so that the case without a setting really runs without one.
        a.exec("DELETE FROM settings WHERE key = 'checkin_cooldown_min'");
        if (c.setting) db::set_setting(a.conn(), "checkin_cooldown_min", *c.setting);
        Json args = {{"token", t}, {"memberId", "m1"}, {"method", "barcode"}};
        int64_t first = clk.now;
        a.call("log_checkin", args);
        clk.advance(c.gap_ms);
        Json r = a.call("log_checkin", args);
        SCOPED_TRACE(c.setting.value_or("missing") + " / " + std::to_string(c.gap_ms));
        EXPECT_EQ(r["duplicate"], c.duplicate);
        // The same value is right for both outcomes. A duplicate reports the visit that caused it,
        // and a counted check-in reports the visit before it, not the one just written.
        EXPECT_EQ(r["lastVisit"], first);
        EXPECT_EQ(r["totalVisits"], c.duplicate ? 1 : 2);
        EXPECT_EQ(a.count("SELECT COUNT(*) FROM attendance_logs"), c.duplicate ? 1 : 2);
    }
}

// A stamp ahead of the clock gives a negative gap, which is below the cooldown. Check-ins stay
// duplicates until the clock has passed the stamp by the full cooldown.
TEST_F(CheckinTest, VisitStampedInTheFutureMakesEveryCheckinADuplicate) {
    fdt::add_member(app, {});
    fdt::add_visit(app, "m1", clock.now + 3'600'000);
    EXPECT_TRUE(checkin()["duplicate"]);
    // The stamp is one hour ahead, so this lands 3,599,999 ms after it, the last duplicate instant
    // of a 60-minute cooldown. The next millisecond makes it exactly 60 minutes.
    clock.advance(2 * 3'600'000 - 1);
    EXPECT_TRUE(checkin()["duplicate"]);
    clock.advance(1);
    EXPECT_FALSE(checkin()["duplicate"]);
}

// The block reason is appended to the code as it stands, and a NULL reason leaves nothing after
// the colon, so callers can still split on it.
TEST_F(CheckinTest, BlockedIsRefusedBeforeAnyWrite) {
    struct Case {
        std::optional<std::string> reason;
        std::string expected;
    } cases[] = {{"unpaid balance", "BLOCKED:unpaid balance"}, {std::nullopt, "BLOCKED:"}};
    for (const auto& c : cases) {
        fx::TestApp a;
        std::string t = a.user_token({"checkin:create"});
        fdt::MemberSpec m;
        m.blocked = 1;
        m.block_reason = c.reason;
        fdt::add_member(a, m);
        // The freeze covers today, so a check-in that got past the block would end it. Its
        // unchanged status shows that the refusal left it alone.
        a.exec("INSERT INTO subscription_freezes (id, member_id, start_date, end_date, status, days, created_at) "
               "VALUES ('f', 'm1', '2025-02-28', '2025-03-06', 'active', 7, 1)");
        EXPECT_EQ(a.err("log_checkin", {{"token", t}, {"memberId", "m1"}, {"method", "kiosk"}}), c.expected);
        EXPECT_EQ(a.count("SELECT COUNT(*) FROM attendance_logs"), 0);
        EXPECT_EQ(fdt::str(a, "SELECT status FROM subscription_freezes"), "active");
    }
}

// Both a covering freeze and a recent visit are set up, so the order of the checks shows: an
// exhausted member gets NO_SESSIONS even where the cooldown would have made the call a mere
// duplicate.
TEST_F(CheckinTest, NoSessionsRollsBackEverythingIncludingTheEndedFreeze) {
    fdt::MemberSpec m;
    m.sessions_total = 10;
    m.sessions_used = 10;
    fdt::add_member(app, m);
    add_freeze("f", "2025-02-28", "2025-03-06");
    // Seven days past the default 2025-06-30, as if the freeze had been made through the
    // dispatcher. A kept early end would turn this into 2025-07-01 and the freeze's days into 1.
    app.exec("UPDATE members SET subscription_end_date = '2025-07-07'");
    fdt::add_visit(app, "m1", clock.now - 60'000);  // also inside the cooldown
    EXPECT_EQ(checkin_err(), "NO_SESSIONS");
    EXPECT_EQ(freeze_status("f"), "active");
    EXPECT_EQ(app.count("SELECT days FROM subscription_freezes"), 7);
    EXPECT_EQ(fdt::str(app, "SELECT subscription_end_date FROM members"), "2025-07-07");
    EXPECT_EQ(app.count("SELECT sessions_used FROM members"), 10);
    // The one visit is the seeded one.
    EXPECT_EQ(visits(), 1);
}

// A counted visit uses one session and the reply gives what is left after it: 10 total with 9 used
// leaves 0 and stores 10. A duplicate uses none, so 10 with 4 used stays at 6 left. A total of 0
// means no session limit: the count stays put, even at 7.
TEST_F(CheckinTest, SessionsLeftAndSessionCount) {
    struct Case {
        int64_t total, used;
        bool within_cooldown;
        std::optional<int64_t> left;
        int64_t used_after;
    } cases[] = {
        {10, 9, false, 0, 10}, {10, 4, true, 6, 4}, {10, 4, false, 5, 5}, {0, 0, false, std::nullopt, 0},
        {0, 7, false, std::nullopt, 7},
    };
    for (const auto& c : cases) {
        fx::TestApp a;
        std::string t = a.user_token({"checkin:create"});
        fdt::MemberSpec m;
        m.sessions_total = c.total;
        m.sessions_used = c.used;
        fdt::add_member(a, m);
        if (c.within_cooldown) fdt::add_visit(a, "m1", clock.now - 1000);
        Json r = a.call("log_checkin", {{"token", t}, {"memberId", "m1"}, {"method", "manual"}});
        SCOPED_TRACE(std::to_string(c.total) + "/" + std::to_string(c.used));
        EXPECT_EQ(r["duplicate"], c.within_cooldown);
        // Null and 0 differ here: null is a subscription without a session limit, 0 is one whose
        // last session has just been used.
        EXPECT_EQ(r["sessionsLeft"], c.left ? Json(*c.left) : Json(nullptr));
        EXPECT_EQ(a.count("SELECT sessions_used FROM members"), c.used_after);
    }
}

// Dates decide which freeze a visit ends, not the status. Today is not a used day, so only 02-28
// counts and the freeze shrinks to 1 day. The other 6 days are taken back from both end dates:
// 2025-07-07 becomes 2025-07-01.
TEST_F(CheckinTest, VisitInsideAFreezeEndsItOthersAreUntouched) {
    fdt::add_member(app, {});
    app.exec("UPDATE members SET subscription_end_date = '2025-07-07'");
    app.exec("UPDATE subscriptions SET end_date = '2025-07-07'");
    add_freeze("covering", "2025-02-28", "2025-03-06");         // 7 days, 1 used
    add_freeze("tomorrow", "2025-03-02", "2025-03-04", "scheduled", 3);
    add_freeze("stale", "2025-02-20", "2025-02-28", "active", 9);  // ended yesterday, still reads active
    Json r = checkin();
    EXPECT_TRUE(r["unfrozen"]);
    EXPECT_EQ(freeze_status("covering"), "completed");
    EXPECT_EQ(app.count("SELECT days FROM subscription_freezes WHERE id = 'covering'"), 1);
    EXPECT_EQ(fdt::str(app, "SELECT end_date FROM subscription_freezes WHERE id = 'covering'"), "2025-02-28");
    EXPECT_EQ(fdt::str(app, "SELECT subscription_end_date FROM members"), "2025-07-01");
    EXPECT_EQ(fdt::str(app, "SELECT end_date FROM subscriptions"), "2025-07-01");
    EXPECT_EQ(freeze_status("tomorrow"), "scheduled");
    EXPECT_EQ(freeze_status("stale"), "active");
    // The clock has not moved, so this is a duplicate, and with the covering freeze completed
    // there is nothing left to end.
    EXPECT_FALSE(checkin()["unfrozen"]);
}

// Unlike NO_SESSIONS, a duplicate is a normal reply and the freeze change is kept. The freeze
// began today, so no day of it was used and it becomes cancelled rather than completed.
TEST_F(CheckinTest, DuplicateStillEndsACoveringFreezeButWritesNoVisit) {
    fdt::add_member(app, {});
    fdt::add_visit(app, "m1", clock.now - 1000);
    add_freeze("f", "2025-03-01", "2025-03-07");
    Json r = checkin();
    EXPECT_TRUE(r["duplicate"]);
    EXPECT_TRUE(r["unfrozen"]);
    EXPECT_EQ(freeze_status("f"), "cancelled");
    EXPECT_EQ(visits(), 1);
    EXPECT_TRUE(r["newBadges"].empty());
}

TEST_F(CheckinTest, FirstVisitFiguresAndStoredRow) {
    fdt::MemberSpec m;
    m.end = "2025-02-28";  // ended yesterday: the core still records it
    fdt::add_member(app, m);
    Json r = checkin("m1", "door-scanner");
    // The whole reply is compared, so an extra or renamed field fails too. The null lastVisit
    // means there was no earlier visit, and the streak is 0 because one visit in the week is below
    // the weekly minimum of 2.
    EXPECT_EQ(r, Json::parse(R"({"duplicate":false,"unfrozen":false,"sessionsLeft":null,"totalVisits":1,
        "visitsThisMonth":1,"lastVisit":null,"streakWeeks":0,"newBadges":[],"challenge":null})"));
    // The method is stored as sent, even when it is none of the words used by the other tests.
    EXPECT_EQ(fdt::str(app, "SELECT method FROM attendance_logs"), "door-scanner");
    EXPECT_EQ(fdt::str(app, "SELECT user_id FROM attendance_logs"), uid);
    EXPECT_EQ(app.count("SELECT timestamp FROM attendance_logs"), clock.now);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action LIKE '%checkin%'"), 0);
}

// Thirty days are 2,592,000,000 ms. One seeded visit is a millisecond older and drops out, the
// other is an hour inside, so with today's visit the figure is 2. A calendar month would give 1,
// since today is 1 March.
TEST_F(CheckinTest, VisitsThisMonthIsARollingThirtyDays) {
    fdt::add_member(app, {});
    fdt::add_visit(app, "m1", clock.now - 2'592'000'001);
    fdt::add_visit(app, "m1", clock.now - 2'592'000'000 + 3'600'000);
    Json r = checkin();
    EXPECT_EQ(r["totalVisits"], 3);
    EXPECT_EQ(r["visitsThisMonth"], 2);
}

// The check-in is the tenth visit overall and the third inside the challenge, so one call brings
// both a badge and a completed challenge.
TEST_F(CheckinTest, ResultCarriesChallengeProgressAndNewBadges) {
    fdt::add_member(app, {});
    app.exec("INSERT INTO challenges (id, title, kind, target, start_date, end_date, created_at) "
             "VALUES ('c1', 'March', 'visits', 3, '2025-02-27', '2025-03-31', 0)");
    // Nine earlier visits, two of them on days inside the challenge.
    for (int d = 1; d <= 7; ++d) fdt::add_visit(app, "m1", at_local("2025-02-01") + d * db::DAY_MS);
    fdt::add_visit(app, "m1", at_local("2025-02-27"));
    fdt::add_visit(app, "m1", at_local("2025-02-28"));
    Json r = checkin();
    EXPECT_EQ(r["newBadges"], Json::parse(R"([{"title":"Strong start","emoji":"🥉"}])"));
    EXPECT_EQ(r["challenge"], Json::parse(R"({"title":"March","progress":3,"target":3,"justCompleted":true})"));
    // Today is a Saturday: this week has one visit, last week (02-27, 02-28) met the minimum of 2.
    EXPECT_EQ(r["streakWeeks"], 1);

    // Exactly the default cooldown of 60 minutes, so the second check-in counts. Progress still
    // reads 3 after this second visit on the same day, and neither the badge nor the completion is
    // announced again.
    clock.advance(3'600'000);
    Json again = checkin();
    EXPECT_FALSE(again["duplicate"]);
    EXPECT_TRUE(again["newBadges"].empty());
    EXPECT_EQ(again["challenge"]["progress"], 3);
    EXPECT_FALSE(again["challenge"]["justCompleted"]);
}

// Without its table the challenge lookup fails after the visit is committed. The reply then
// carries null in that field, and the call neither fails nor loses the visit.
TEST_F(CheckinTest, FailuresAfterTheCommitLeaveTheVisit) {
    fdt::add_member(app, {});
    app.exec("DROP TABLE challenges");
    Json r = checkin();
    EXPECT_TRUE(r["challenge"].is_null());
    EXPECT_EQ(r["totalVisits"], 1);
    EXPECT_EQ(visits(), 1);
}

// Holding attendance:view alone is enough to check in, although the refusal names checkin:create.
// The member is male, so a caller limited to female members is turned away despite having the
// permission.
TEST_F(CheckinTest, AccessAndLookupRefusals) {
    fdt::add_member(app, {});
    std::string viewer = app.user_token({"attendance:view"});
    EXPECT_FALSE(app.call("log_checkin", {{"token", viewer}, {"memberId", "m1"}, {"method", "manual"}})["duplicate"]);
    EXPECT_EQ(app.err("log_checkin", {{"token", app.user_token({"members:view"})}, {"memberId", "m1"}, {"method", "x"}}),
              "PERMISSION_DENIED:checkin:create");
    EXPECT_EQ(app.err("log_checkin", {{"token", app.user_token({"checkin:create"}, "female")}, {"memberId", "m1"},
                                      {"method", "x"}}),
              "You're not allowed to see this member's data");
    EXPECT_EQ(checkin_err("ghost"), "Member not found");
    EXPECT_EQ(app.err("log_checkin", {{"token", "nope"}, {"memberId", "m1"}, {"method", "x"}}), "SESSION_INVALID");
    // The one row comes from the accepted call at the top; none of the refusals wrote a visit.
    EXPECT_EQ(visits(), 1);
}

}  // namespace
