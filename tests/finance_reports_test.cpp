// Attendance analytics and the subscriptions report through the dispatcher.
#include <gtest/gtest.h>

#include "finance_util.hpp"
#include "fixture.hpp"

namespace {

using ft::at;
using ft::DAY;
using ft::H;

// Serves both report commands, which take the same period arguments. The default offset matches
// that of ft::at, so bounds built with at() fall on local midnight for the handler too.
Json analytics_args(const std::string& token, int64_t from, int64_t to, int64_t tz = 120) {
    return {{"token", token}, {"from", from}, {"to", to}, {"tzOffset", tz}};
}

// The two visits differ in both hour and weekday, so hours 9 and 18 tie at one visit, as do days 0
// and 6. Expecting 18 and 6 pins the tie to the higher index.
TEST(FinanceAnalytics, BusiestHourAndDayTiesGoHighest) {
    fx::TestApp app;
    std::string token = app.user_token({"attendance:view"});
    ft::member(app, "m1");
    // 2025-03-09 is a Sunday, 2025-03-15 a Saturday.
    ft::visit(app, "m1", at("2025-03-09", 9));
    ft::visit(app, "m1", at("2025-03-15", 18));
    Json a = app.call("get_attendance_analytics", analytics_args(token, at("2025-03-09"), at("2025-03-16")));
    EXPECT_EQ(a["busiestHour"], 18);
    EXPECT_EQ(a["busiestDay"], 6);
    // Indexed by weekday and then local hour, with Sunday as row 0.
    EXPECT_EQ(a["heatmap"].size(), 7u);
    EXPECT_EQ(a["heatmap"][0].size(), 24u);
    EXPECT_EQ(a["heatmap"][0][9], 1);
    EXPECT_EQ(a["heatmap"][6][18], 1);
    // Days without visits are left out: the five between the 9th and the 15th do not appear with a
    // zero.
    EXPECT_EQ(a["daily"], (Json::array({Json::array({"2025-03-09", 1}), Json::array({"2025-03-15", 1})})));
    EXPECT_EQ(a["uniqueMembers"], 1);
}

TEST(FinanceAnalytics, LateUtcVisitIsNextLocalDayAndHour) {
    fx::TestApp app;
    std::string token = app.admin_token();
    ft::member(app, "m1");
    // Offset 0 makes at() return UTC midnight. Adding 23.5 hours gives 23:30 UTC, which is 01:30
    // on Sunday the 16th at +120, so weekday, hour and date must all come from shifted time.
    ft::visit(app, "m1", at("2025-03-15", 0, 0) + 23 * H + 30 * 60'000);   // Saturday 23:30 UTC
    Json a = app.call("get_attendance_analytics", analytics_args(token, at("2025-03-15"), at("2025-03-17")));
    EXPECT_EQ(a["heatmap"][0][1], 1);   // Sunday 01:30 local
    EXPECT_EQ(a["busiestDay"], 0);
    EXPECT_EQ(a["busiestHour"], 1);
    EXPECT_EQ(a["daily"][0][0], "2025-03-16");
}

TEST(FinanceAnalytics, AveragePerDayIsAFloat) {
    fx::TestApp app;
    std::string token = app.admin_token();
    ft::member(app, "m1");
    int64_t from = at("2025-03-01");
    // One transaction around the loop saves a commit per insert.
    app.exec("BEGIN");
    // Visits go round the 30 days, so days 0 to 4 get five (i = 0, 30, 60, 90 and 120 for the
    // first) and the others four. They start at 08:00 local, and the added seconds keep timestamps
    // distinct.
    for (int i = 0; i < 125; ++i) ft::visit(app, "m1", from + (i % 30) * DAY + 8 * H + i * 1000);
    app.exec("COMMIT");
    struct Case {
        int64_t from, to;
        // Searched for in the raw reply because a parsed 5 and 5.0 compare equal. The trailing
        // comma ends the number, so 4.25 would not pass as 4.2.
        const char* text;   // as written in the reply
    };
    // 125 visits over 30 days is 4.17, written 4.2. The half-day period still holds the five 08:00
    // visits, and dividing by one day gives 5.0, where dividing by 0.5 would give 10.0. A period
    // without visits and one that ends before it starts both read 0.0.
    for (const Case& c : {Case{from, from + 30 * DAY, "\"avgPerDay\":4.2,"},
                          Case{from, from + DAY, "\"avgPerDay\":5.0,"},          // 5 visits on the first day
                          Case{from, from + 12 * H, "\"avgPerDay\":5.0,"},       // half a day counts as one
                          Case{from + 40 * DAY, from + 41 * DAY, "\"avgPerDay\":0.0,"},
                          Case{from + DAY, from, "\"avgPerDay\":0.0,"}}) {
        auto r = app.raw("get_attendance_analytics", analytics_args(token, c.from, c.to));
        ASSERT_TRUE(r.ok) << r.text;
        EXPECT_NE(r.text.find(c.text), std::string::npos) << c.text << " in " << r.text.substr(0, 80);
    }
    // Three visits in one day read 3.0.
    ft::member(app, "m2");
    for (int i = 0; i < 3; ++i) ft::visit(app, "m2", at("2025-05-01", 9 + i));
    auto r = app.raw("get_attendance_analytics", analytics_args(token, at("2025-05-01"), at("2025-05-02")));
    EXPECT_NE(r.text.find("\"avgPerDay\":3.0,"), std::string::npos) << r.text.substr(0, 80);

    Json empty = app.call("get_attendance_analytics", analytics_args(token, at("2026-01-01"), at("2026-01-31")));
    EXPECT_EQ(empty["total"], 0);
    EXPECT_EQ(empty["uniqueMembers"], 0);
    EXPECT_EQ(empty["daily"], Json::array());
    EXPECT_EQ(empty["topMembers"], Json::array());
    // Null rather than 0, because 0 is a real answer in both fields: midnight and Sunday.
    EXPECT_TRUE(empty["busiestHour"].is_null());
    EXPECT_TRUE(empty["busiestDay"].is_null());
}

TEST(FinanceAnalytics, TopFifteenMembers) {
    fx::TestApp app;
    std::string token = app.admin_token();
    int64_t from = at("2025-03-01");
    // Member k visits k + 4 times, so the one with 5 visits is the sixteenth.
    app.exec("BEGIN");
    for (int k = 1; k <= 16; ++k) {
        std::string id = ft::idn("m", k);
        ft::member(app, id);
        // Hourly steps spread a member's visits, and the k extra milliseconds keep two members
        // from sharing a timestamp.
        for (int i = 0; i < k + 4; ++i) ft::visit(app, id, from + i * H + k);
    }
    app.exec("COMMIT");
    Json a = app.call("get_attendance_analytics", analytics_args(token, from, from + 30 * DAY));
    ASSERT_EQ(a["topMembers"].size(), 15u);
    EXPECT_EQ(a["topMembers"][0]["memberId"], "m16");
    EXPECT_EQ(a["topMembers"][0]["visits"], 20);
    EXPECT_EQ(a["topMembers"][0]["name"], "Name m16");
    // m16 has visits i = 0 to 19, so its last is 19 hours and 16 ms after the start.
    EXPECT_EQ(a["topMembers"][0]["lastVisit"], from + 19 * H + 16);
    EXPECT_EQ(a["topMembers"][14]["memberId"], "m2");
    for (const auto& m : a["topMembers"]) EXPECT_NE(m["memberId"], "m1");
    EXPECT_EQ(a["uniqueMembers"], 16);
    // 4 visits for each of 16 members plus 1 + 2 + ... + 16 = 136 gives 200. The total and
    // uniqueMembers still include m1, which the top list drops.
    EXPECT_EQ(a["total"], 16 * 4 + 136);
}

TEST(FinanceSubscriptionsReport, TotalsAndPackageSplit) {
    // Fixes today at 10 March, so that an end date of 1 April counts as active and 1 March as
    // expired whenever the test runs. It comes before the app so that the app opens, and later
    // closes, under this clock.
    fx::FixedClock clock(at("2025-03-10", 12));
    fx::TestApp app;
    std::string token = app.user_token({"reports:view"});
    db::exec(app.conn(), "INSERT INTO packages (id, name, price, duration_days, created_at) VALUES ('PKG-P', 'Gold', 1, 30, 0)");
    ft::member(app, "a", "2025-04-01", "male", 200);
    ft::member(app, "b", "2025-03-01", "male", 100);
    int64_t t = at("2025-03-05", 10);
    // The one-millisecond steps give the rows a definite order for the newest-first check.
    ft::subscription(app, "a", "new", t, "PKG-P", 300, 300);
    ft::subscription(app, "b", "new", t + 1, "PKG-P", 500, 200);
    ft::subscription(app, "a", "renewal", t + 2, std::nullopt, 200, 200);
    ft::subscription(app, "a", "new", at("2025-02-01", 10), "PKG-P", 999, 0);   // outside the period
    Json r = app.call("get_subscriptions_report", analytics_args(token, at("2025-03-01"), at("2025-04-01")));
    ASSERT_EQ(r["rows"].size(), 3u);
    EXPECT_EQ(r["rows"][0]["kind"], "renewal");   // newest first
    EXPECT_EQ(r["countNew"], 2);
    EXPECT_EQ(r["countRenewal"], 1);
    // 300 + 500 + 200. The February row's 999 would show here if the period were ignored, and the
    // package's own price of 1 plays no part.
    EXPECT_EQ(r["gross"], 1000);
    EXPECT_EQ(r["discounts"], 0);
    EXPECT_EQ(r["total"], 1000);
    EXPECT_EQ(r["paid"], 700);
    // Row b alone owes: 500 - 200. The equal totalDebts below has another source, the members'
    // remaining amounts of 200 and 100.
    EXPECT_EQ(r["outstanding"], 300);
    EXPECT_EQ(r["byPackage"],
              (Json::array({{{"key", "PKG-P"}, {"label", "Gold"}, {"amount", 800}, {"count", 2}},
                            {{"key", "custom"}, {"label", "Custom subscription"}, {"amount", 200}, {"count", 1}}})));
    EXPECT_EQ(r["activeMembers"], 1);
    EXPECT_EQ(r["expiredMembers"], 1);
    EXPECT_EQ(r["totalDebts"], 300);
    EXPECT_EQ(r["debtors"], 2);

    // Overpaid rows lower the outstanding sum but never below 0; other kinds count as new;
    // a package that no longer exists keeps its id and takes the message as label.
    ft::subscription(app, "b", "transfer", t + 3, "PKG-GONE", 100, 900);
    // The label language is the one in force when the report runs, so Arabic is set just before
    // the call and English restored right after it.
    app.call("set_language", {{"lang", "ar"}});
    r = app.call("get_subscriptions_report", analytics_args(token, at("2025-03-01"), at("2025-04-01")));
    app.call("set_language", {{"lang", "en"}});
    EXPECT_EQ(r["countNew"], 3);
    // Totals are now 1100 against 1600 paid, a difference of -500 that is reported as 0.
    EXPECT_EQ(r["outstanding"], 0);
    // The custom group stays last although its 200 is more than the 100 of PKG-GONE, so the groups
    // are not simply sorted by amount.
    EXPECT_EQ(r["byPackage"][2], (Json{{"key", "custom"}, {"label", "اشتراك مخصص"}, {"amount", 200}, {"count", 1}}));
    EXPECT_EQ(r["byPackage"][1]["key"], "PKG-GONE");
    EXPECT_EQ(r["byPackage"][1]["label"], "اشتراك مخصص");
}

TEST(FinanceSubscriptionsReport, GenderScopeDropsOtherAndOrphanRows) {
    fx::FixedClock clock(at("2025-03-10", 12));
    fx::TestApp app;
    std::string scoped = app.user_token({"reports:view"}, "female");
    std::string all = app.admin_token();
    ft::member(app, "f", "2025-04-01", "female", 70);
    ft::member(app, "m", "2025-04-01", "male", 30);
    ft::member(app, "m2", "2025-01-01", "male");
    int64_t t = at("2025-03-05", 10);
    ft::subscription(app, "f", "new", t);
    ft::subscription(app, "m", "new", t + 1);
    // A row whose member is gone (deleting a member deletes its rows, so insert it so).
    db::exec_batch(app.conn(), "PRAGMA foreign_keys = OFF");
    ft::subscription(app, "ghost", "renewal", t + 2);
    db::exec_batch(app.conn(), "PRAGMA foreign_keys = ON");

    Json args = analytics_args(all, at("2025-03-01"), at("2025-04-01"));
    Json everyone = app.call("get_subscriptions_report", args);
    EXPECT_EQ(everyone["rows"].size(), 3u);
    // The ghost row is the newest, so it comes first. A caller without a gender scope still sees
    // it, with a null name.
    EXPECT_TRUE(everyone["rows"][0]["memberName"].is_null());
    // Counts members, not subscription rows: m2 has no subscription yet is included, and ghost is
    // not.
    EXPECT_EQ(everyone["activeMembers"].get<int64_t>() + everyone["expiredMembers"].get<int64_t>(), 3);

    args["token"] = scoped;
    Json f = app.call("get_subscriptions_report", args);
    ASSERT_EQ(f["rows"].size(), 1u);
    EXPECT_EQ(f["rows"][0]["memberId"], "f");
    // The ghost row was the sole renewal. With no member there is no gender to match, so a scoped
    // caller does not get it.
    EXPECT_EQ(f["countRenewal"], 0);
    EXPECT_EQ(f["activeMembers"], 1);
    EXPECT_EQ(f["expiredMembers"], 0);
    // The debt figures follow the scope as well: 70 from f, without the 30 of m.
    EXPECT_EQ(f["totalDebts"], 70);
    EXPECT_EQ(f["debtors"], 1);
}

}  // namespace
