// Churn radar and the achievements command through the dispatcher.
#include <algorithm>

#include <gtest/gtest.h>

#include "members_util.hpp"
#include "training_helpers.hpp"

namespace {

constexpr int64_t DAY = db::DAY_MS;

// Every test runs at a fixed 10 March 2025, since days left, absence and the visit windows are all
// measured from now. The admin caller sees both genders; add() seeds members and radar() asks for
// the list.
struct Churn : ::testing::Test {
    fx::FixedClock clock{tt::local_ms("2025-03-10")};   // 08:00 UTC
    fx::TestApp app;
    std::string admin = app.admin_token();

    // The defaults describe a member who scores only for never having come: 35 points, with the
    // end date too far off and the join date too old to add more. A case therefore names just the
    // fields that change its score.
    struct Spec {
        const char* id;
        const char* end = "2025-03-30";   // 20 days left
        int64_t remaining = 0;
        int64_t joined_days_ago = 365;
        int64_t sessions_total = 0, sessions_used = 0;
        int64_t last_days_ago = -1;       // -1: never came
        int64_t recent = 0, previous = 0;
    };
    void add(const Spec& s) {
        tt::member(app, s.id, "male", s.end, clock.now - s.joined_days_ago * DAY);
        // The balance and session counts are written afterwards, because the helper that inserts
        // the member is given only gender, end date and join time.
        db::exec(app.conn(),
                 "UPDATE members SET remaining_amount = ?2, sessions_total = ?3, sessions_used = ?4 WHERE id = ?1",
                 {std::string(s.id), s.remaining, s.sessions_total, s.sessions_used});
        if (s.last_days_ago >= 0) {
            // The newest visit first, the other recent ones just before it.
            int64_t last = clock.now - s.last_days_ago * DAY;
            // A member with a last visit gets at least one row even when `recent` is 0. With
            // last_days_ago = 20 that row falls outside the recent visits, which is how "absent20"
            // is absent without having never come.
            for (int64_t i = 0; i < std::max<int64_t>(s.recent, 1); ++i) tt::visit(app, s.id, last - i * 60'000);
        }
        // Twenty days back lies in the earlier window, so these rows count as previous visits and
        // not as recent ones.
        for (int64_t i = 0; i < s.previous; ++i) tt::visit(app, s.id, clock.now - 20 * DAY - i * 60'000);
    }
    // Keys in `extra` are laid over the admin token, so a test can add a limit or an offset, or
    // replace the token itself.
    Json radar(const Json& extra = Json::object()) {
        Json a = {{"token", admin}};
        for (auto it = extra.begin(); it != extra.end(); ++it) a[it.key()] = it.value();
        return app.call("get_churn_radar", a);
    }
    // The pointer leads into `rows`, so the reply must outlive it; nullptr means the member was
    // not listed.
    static const Json* find(const Json& rows, const std::string& id) {
        for (const auto& r : rows)
            if (r["memberId"] == id) return &r;
        return nullptr;
    }
};

// The expected scores add up from parts. Absence gives 3 points for each day past the third, up to
// 40: 4 days give 3, 7 give 12, 20 give 40. An end within 3 days gives 20, 10 days left give 12
// and 11 give none. A balance adds 10, nearly used sessions 8, a new member 10. Falling visits
// give up to 25, comparing recent / 2 with previous / 4: for "falling", 0.5 against 2 is down 75%,
// so 18.75 + 12 = 30.75, which rounds to 31.
TEST_F(Churn, ScoreTable) {
    struct Case {
        Spec spec;
        int64_t score;   // -1: not listed
        const char* level;
        std::vector<std::string> reasons;
    } cases[] = {
        {{"never"}, 35, "medium", {"Hasn't come once since subscribing"}},
        {{.id = "absent4", .end = "2025-03-10", .remaining = 50, .last_days_ago = 4, .recent = 1},
         33, "medium", {"Subscription ends today", "Has a balance due"}},
        {{.id = "absent7", .end = "2025-03-10", .last_days_ago = 7, .recent = 1},
         32, "medium", {"Absent for 7 days", "Subscription ends today"}},
        {{.id = "absent20", .last_days_ago = 20}, 40, "medium", {"Absent for 20 days"}},
        {{.id = "falling", .end = "2025-03-20", .last_days_ago = 1, .recent = 1, .previous = 8},
         31, "medium", {"Visits down 75% from last month", "10 days until renewal"}},
        {{.id = "mild", .end = "2025-03-13", .last_days_ago = 1, .recent = 3, .previous = 8},
         26, "", {}},   // 6.25 + 20: below 30
        {{.id = "few", .end = "2025-03-13", .remaining = 1, .last_days_ago = 1, .recent = 1, .previous = 3},
         30, "medium", {"Subscription ends in 3 days", "Has a balance due"}},   // p < 1: no falling points
        {{.id = "in3", .end = "2025-03-13"}, 55, "medium", {"Hasn't come once since subscribing", "Subscription ends in 3 days"}},
        {{.id = "in10", .end = "2025-03-20"}, 47, "medium", {"Hasn't come once since subscribing", "10 days until renewal"}},
        {{.id = "in11", .end = "2025-03-21"}, 35, "medium", {"Hasn't come once since subscribing"}},
        {{.id = "new", .joined_days_ago = 10}, 45, "medium",
         {"Hasn't come once since subscribing", "New member, not in a routine yet"}},
        // 12.5 (down 50%) + 9 (six days away) + 8 = 29.5: rounds to 30, kept.
        {{.id = "r29_5", .sessions_total = 10, .sessions_used = 9, .last_days_ago = 6, .recent = 4, .previous = 16},
         30, "medium", {"Visits down 50% from last month", "Sessions almost used up"}},
        // 9.375 + 20 = 29.375: dropped.
        {{.id = "r29_4", .end = "2025-03-12", .last_days_ago = 1, .recent = 5, .previous = 16}, -1, "", {}},
        // 12.5 + 9 + 8 + 20 + 10 = 59.5: rounds to 60, "high".
        {{.id = "r59_5", .end = "2025-03-11", .remaining = 10, .sessions_total = 10, .sessions_used = 9,
          .last_days_ago = 6, .recent = 4, .previous = 16},
         60, "high",
         {"Visits down 50% from last month", "Subscription ends in 1 days", "Has a balance due",
          "Sessions almost used up"}},
        // Capped at 100: 35 + 20 + 10 + 10 + 8 = 83 is under; absent 40 + 25 + 20 + 10 + 8 would be 103.
        {{.id = "cap", .end = "2025-03-10", .remaining = 5, .sessions_total = 1, .last_days_ago = 20, .recent = 0,
          .previous = 40},
         100, "high", {}},
    };
    // All members go into one database and are read in one reply, so the cases also check that
    // nobody's visits or dates leak into another's score.
    for (const auto& c : cases) add(c.spec);
    Json rows = radar();
    for (const auto& c : cases) {
        const Json* r = find(rows, c.spec.id);
        // Anything under 30 must be missing from the list, whether the case states its real sum,
        // as "mild" does with 26, or -1.
        if (c.score < 30) {
            EXPECT_EQ(r, nullptr) << c.spec.id;
            continue;
        }
        ASSERT_NE(r, nullptr) << c.spec.id;
        EXPECT_EQ((*r)["score"], c.score) << c.spec.id;
        EXPECT_EQ((*r)["level"], c.level) << c.spec.id;
        // An empty reasons list means the texts are not compared for this case, as for "cap".
        if (!c.reasons.empty()) {
            EXPECT_EQ((*r)["reasons"], Json(c.reasons)) << c.spec.id;
        }
    }
    // The ASSERT_NE in the loop has already ended the test if this member was missing, so the
    // pointer can be followed here.
    const Json& f = *find(rows, "falling");
    EXPECT_EQ(f["recentVisits"], 1);
    EXPECT_EQ(f["previousVisits"], 8);
    EXPECT_EQ(f["daysLeft"], 10);
    EXPECT_EQ(f["lastVisit"], clock.now - DAY);
    EXPECT_EQ((*find(rows, "never"))["lastVisit"], nullptr);
    EXPECT_EQ((*find(rows, "never"))["photo"], nullptr);
    // Highest first.
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i - 1]["score"], rows[i]["score"]);
    // Reading the radar leaves no audit row.
    EXPECT_EQ(tt::num(app, "SELECT COUNT(*) FROM audit_logs"), 0);
}

// All the listed members score the same 35, so their order is the query's own. Blocked members,
// ended subscriptions and members under a freeze today are left out.
TEST_F(Churn, WhoIsNeverListedAndTies) {
    for (const char* id : {"T1", "T2", "T3"}) add({id});
    add({"frozen"});
    add({"blocked"});
    add({.id = "ended", .end = "2025-03-09"});
    add({"done-freeze"});
    add({"later-freeze"});
    app.exec("UPDATE members SET blocked = 1 WHERE id = 'blocked'");
    app.exec("UPDATE members SET photo = 'data:image/png;base64,QQ==' WHERE id = 'T2'");
    auto freeze = [&](const char* m, const char* from, const char* to, const char* status) {
        db::exec(app.conn(),
                 "INSERT INTO subscription_freezes (id, member_id, start_date, end_date, status) VALUES (?1, ?2, ?3, ?4, ?5)",
                 {db::new_id(), std::string(m), std::string(from), std::string(to), std::string(status)});
    };
    // A freeze hides its member only while it is active and covers today, both end dates included:
    // this one starts and ends on the 10th. The completed one spans today and the scheduled one
    // starts tomorrow, so both of those members stay listed.
    freeze("frozen", "2025-03-10", "2025-03-10", "active");
    freeze("done-freeze", "2025-03-01", "2025-03-20", "completed");
    freeze("later-freeze", "2025-03-11", "2025-03-20", "scheduled");
    std::vector<std::string> ids;
    for (const auto& r : radar()) ids.push_back(r["memberId"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"T1", "T2", "T3", "done-freeze", "later-freeze"}));
    // The stored image data is not sent; the reply carries an address under /member-photo/ with
    // the member's id. rfind with position 0 tests for a prefix.
    EXPECT_EQ(radar()[1]["photo"].get<std::string>().rfind("/member-photo/T2?", 0), 0u);
    // Ten hours west of UTC it is still the 9th: the ended member is back, and the
    // freeze that starts on the 10th does not cover today yet.
    EXPECT_EQ(radar({{"tzOffset", -600}}).size(), 7u);
    // An offset this large is refused with an error before it can enter the date arithmetic.
    EXPECT_EQ(app.err("get_churn_radar", {{"token", admin}, {"tzOffset", int64_t(1) << 60}}),
              "Invalid time-zone offset");
}

// A gender-scoped caller gets its own gender's members only, as on the dashboard's lists.
TEST_F(Churn, ScopedCallerSeesItsOwnGender) {
    for (const char* id : {"he1", "she1", "he2", "she2"}) add({id});
    // The helper adds everyone as male, so the two are changed here; 'she%' does not match "he1",
    // since the pattern is anchored at the start.
    app.exec("UPDATE members SET gender = 'female' WHERE id LIKE 'she%'");
    struct Case {
        const char* scope;
        std::vector<std::string> ids;
    } cases[] = {
        {"all", {"he1", "he2", "she1", "she2"}},
        {"female", {"she1", "she2"}},
        {"male", {"he1", "he2"}},
    };
    for (const auto& c : cases) {
        // The widget permission alone opens the command; the gender scope then narrows the rows
        // without raising an error.
        std::string token = app.user_token({"widget:churn_radar"}, c.scope);
        std::vector<std::string> ids;
        for (const auto& r : app.call("get_churn_radar", {{"token", token}})) ids.push_back(r["memberId"]);
        std::sort(ids.begin(), ids.end());   // equal scores: the query's order
        EXPECT_EQ(ids, c.ids) << c.scope;
    }
}

// Scores above 100 are reported as 100 and rank as 100: such members keep the query's order.
TEST_F(Churn, CappedScoresTieInQueryOrder) {
    // 40 + 25 + 20 + 10 + 8 = 103, then 40 + 25 + 20 + 10 + 10 = 105.
    add({.id = "first", .end = "2025-03-10", .remaining = 5, .sessions_total = 1, .last_days_ago = 20, .previous = 40});
    // Its uncapped sum, 105, beats the 103 of "first". If the cap came after sorting, "second"
    // would lead; it stays behind because both already rank as 100.
    add({.id = "second", .end = "2025-03-10", .remaining = 5, .joined_days_ago = 10, .last_days_ago = 20,
         .previous = 40});
    add({"never"});
    Json rows = radar();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["memberId"], "first");
    EXPECT_EQ(rows[1]["memberId"], "second");
    EXPECT_EQ(rows[0]["score"], 100);
    EXPECT_EQ(rows[1]["score"], 100);
    EXPECT_EQ(rows[1]["level"], "high");
    EXPECT_EQ(rows[2]["score"], 35);
}

// No member here has visits, so all 1001 score 35 and only the limit decides how many rows come
// back.
TEST_F(Churn, LimitClamps) {
    {
        // One transaction for all the inserts spares a commit for every row.
        db::Tx tx(app.conn());
        for (int i = 0; i < 1001; ++i) tt::member(app, mt::id("N", i), "male", "2025-03-30", 1);
        tx.commit();
    }
    // A missing limit gives 200, anything below 1 gives 1, and 1000 is the ceiling: 5000 still
    // returns 1000 of the 1001 members.
    struct Case {
        Json limit;
        size_t rows;
    } cases[] = {{nullptr, 200}, {0, 1}, {-3, 1}, {1, 1}, {2, 2}, {999, 999}, {1000, 1000}, {5000, 1000}};
    for (const auto& c : cases) {
        Json extra = Json::object();
        // A null case leaves the key out altogether, so the default is what gets tested.
        if (!c.limit.is_null()) extra["limit"] = c.limit;
        EXPECT_EQ(radar(extra).size(), c.rows) << c.limit;
    }
}

// Either checkin:view or members:view opens the command, and the refusal names the latter. A
// caller scoped to the other gender is refused outright, unlike on the radar, where such rows are
// just left out.
TEST(MemberAchievements, PermissionScopeAndUnknownMember) {
    fx::FixedClock clock{tt::local_ms("2025-03-10")};
    fx::TestApp app;
    tt::member(app, "M1", "male", "2030-01-01", clock.now - 400 * DAY);
    for (int i = 0; i < 10; ++i) tt::visit(app, "M1", clock.now - i * DAY);
    std::string checkin = app.user_token({"checkin:view"});
    Json a = app.call("get_member_achievements", {{"token", checkin}, {"memberId", "M1"}});
    EXPECT_EQ(a["totalVisits"], 10);
    // Badges come in catalogue order: the first is the one for ten visits, met exactly by the ten
    // rows above, and the last is the one for a year since joining, met by 400 days.
    EXPECT_EQ(a["badges"][0]["earned"], true);
    EXPECT_EQ(a["badges"][11]["earned"], true);   // a year and more since joining
    EXPECT_EQ(app.err("get_member_achievements", {{"token", app.user_token({})}, {"memberId", "M1"}}),
              "PERMISSION_DENIED:members:view");
    EXPECT_EQ(app.err("get_member_achievements",
                      {{"token", app.user_token({"members:view"}, "female")}, {"memberId", "M1"}}),
              "You're not allowed to see this member's data");
    EXPECT_EQ(app.err("get_member_achievements", {{"token", checkin}, {"memberId", "M1"}, {"tzOffset", int64_t(1) << 62}}),
              "Invalid time-zone offset");
    // An unknown member is not an error: the reply has zero counts and the full set of twelve
    // badges, none earned and each at progress 0.
    Json none = app.call("get_member_achievements", {{"token", checkin}, {"memberId", "nobody"}, {"tzOffset", -300}});
    EXPECT_EQ(none["totalVisits"], 0);
    EXPECT_EQ(none["streakWeeks"], 0);
    EXPECT_EQ(none["bestStreak"], 0);
    EXPECT_EQ(none["minVisitsPerWeek"], 2);
    ASSERT_EQ(none["badges"].size(), 12u);
    for (const auto& b : none["badges"]) {
        EXPECT_EQ(b["earned"], false) << b["key"];
        EXPECT_EQ(b["progress"], 0) << b["key"];
    }
    EXPECT_EQ(tt::num(app, "SELECT COUNT(*) FROM audit_logs"), 0);
}

}  // namespace
