// The home dashboard through the dispatcher: which widget opens which fields, which
// queries run, the local calendar, the member lists and the gender scope.
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "finance_util.hpp"
#include "fixture.hpp"

namespace {

using ft::at;
using ft::DAY;
using ft::H;

// Checks the home dashboard's figures by seeding rows under a fixed clock, calling get_dashboard
// and comparing the answer. The shared path is the same in each test: widget_token or admin_token
// grants the widgets, dash sends the call with a timezone offset in minutes, and filled or ids
// reduce the answer to something easy to compare. The clock is fixed before the app is built and
// the rows are seeded, since day, month and cutoff figures are measured from that instant. The
// order of WIDGETS matters, because an administrator's answer must list the same keys in the same
// order, and every key needs an entry in blocks().
const std::vector<std::string> WIDGETS = {
    "kpi_members",    "kpi_checkins",   "kpi_new_members",      "kpi_expiring", "kpi_revenue_today",
    "kpi_revenue_month", "kpi_pos_today", "kpi_debts",          "chart_revenue", "chart_checkins",
    "heatmap_peak",   "goal_progress",  "list_expiring",        "list_at_risk", "list_debts",
    "list_low_stock", "list_birthdays", "list_recent_checkins", "top_products", "packages_split",
    "leaderboard",    "churn_radar",    "crowd_meter",
};

// Fields each widget opens alone, and the tables its queries may read.
struct Block {
    // Some fields belong to more than one widget: revenueMonth is opened by both kpi_revenue_month
    // and goal_progress. The sets therefore overlap, and their union is 37 fields.
    std::set<std::string> fields;
    // Matched as plain text inside each logged statement. One of the names is enough, so a join
    // passes on either table.
    std::set<std::string> tables;
};
// Built once on first use and returned by reference, so callers may hold a reference to an entry
// for the whole run. churn_radar and crowd_meter have empty sets: they are granted and listed like
// the others, but open no field and run no statement of their own.
const std::map<std::string, Block>& blocks() {
    static const std::map<std::string, Block> b = {
        {"kpi_members", {{"totalMembers", "activeMembers", "expiredMembers", "frozenNow"}, {"members", "subscription_freezes"}}},
        {"kpi_checkins", {{"checkinsToday", "checkinsYesterday", "checkinsWeek", "insideNow"}, {"attendance_logs"}}},
        {"kpi_new_members", {{"newMembersToday", "newMembersMonth", "renewalsMonth"}, {"subscriptions"}}},
        {"kpi_expiring", {{"expiring7", "expiringToday"}, {"members"}}},
        {"kpi_revenue_today", {{"revenueToday", "revenueYesterday"}, {"payments"}}},
        {"kpi_revenue_month", {{"revenueMonth", "revenueLastMonth", "expensesMonth"}, {"payments", "expenses"}}},
        {"kpi_pos_today", {{"posToday", "posMonth"}, {"payments"}}},
        {"kpi_debts", {{"debtsTotal", "debtors"}, {"members"}}},
        {"chart_revenue", {{"revenueSeries"}, {"payments"}}},
        {"chart_checkins", {{"checkinsSeries"}, {"attendance_logs", "subscriptions"}}},
        {"heatmap_peak", {{"heatmap"}, {"attendance_logs"}}},
        {"goal_progress",
         {{"monthlyTarget", "revenueMonth", "revenueLastMonth", "expensesMonth"}, {"payments", "expenses", "settings"}}},
        {"list_expiring",
         {{"expiring", "recentlyExpired", "lowSessions", "expiring7", "expiringToday"}, {"members", "settings"}}},
        {"list_at_risk", {{"atRisk"}, {"members", "attendance_logs", "settings"}}},
        {"list_debts", {{"debts", "debtsTotal", "debtors"}, {"members"}}},
        {"list_low_stock", {{"lowStock"}, {"products"}}},
        {"list_birthdays", {{"birthdays"}, {"members"}}},
        {"list_recent_checkins", {{"recentCheckins"}, {"attendance_logs"}}},
        {"top_products", {{"topProducts"}, {"order_items"}}},
        {"packages_split", {{"packagesSplit"}, {"members", "packages"}}},
        {"leaderboard", {{"leaderboard"}, {"attendance_logs"}}},
        {"churn_radar", {{}, {}}},
        {"crowd_meter", {{}, {}}},
    };
    return b;
}

// Creates a user who may open the dashboard and just the given widgets. An empty list leaves
// dashboard:view alone, which still gets an answer but with no field filled. The scope is the
// gender whose members the user may see, "all" by default.
std::string widget_token(fx::TestApp& app, const std::vector<std::string>& widgets, const std::string& scope = "all") {
    std::vector<std::string> perms = {"dashboard:view"};
    for (const auto& w : widgets) perms.push_back("widget:" + w);
    return app.user_token(perms, scope);
}

// The offset is in minutes east of UTC, so 120 is two hours ahead and -300 five hours behind. It
// decides where local days and months begin.
Json dash(fx::TestApp& app, const std::string& token, int64_t tz = 120) {
    return app.call("get_dashboard", {{"token", token}, {"tzOffset", tz}});
}

// Collects the names of the opened fields. A field counts as opened when it is not null, so an
// empty list or a zero is still filled; this lets the widget checks work on a nearly empty
// database. "widgets" is skipped because it is the list of granted keys and is present even when
// no widget is granted.
std::set<std::string> filled(const Json& d) {
    std::set<std::string> out;
    for (auto it = d.begin(); it != d.end(); ++it)
        if (it.key() != "widgets" && !it.value().is_null()) out.insert(it.key());
    return out;
}

// Keeps the order of the rows, so comparing the result also checks the ranking. Every row must
// hold a string under the key; leaderboard rows use "memberId" instead of "id".
std::vector<std::string> ids(const Json& list, const char* key = "id") {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m[key]);
    return out;
}

// Records the statements of a call without widgets as a baseline, then calls once per widget and
// treats whatever follows that baseline as the widget's own queries. A new widget needs an entry
// in WIDGETS and in blocks(), and new fields change the two totals below.
TEST(FinanceDashboard, EachWidgetOpensItsFieldsAndRunsOnlyItsQueries) {
    fx::FixedClock clock(at("2025-03-10", 12));
    fx::TestApp app;
    ft::member(app, "m1");

    // No widget: nothing but the session's own statements, and every field null.
    std::string none = widget_token(app, {});
    std::vector<std::string> base;
    {
        // Scoped to this block so that the baseline log ends before the logs in the loop begin.
        // The token is made beforehand, which keeps the statements that create the user out of the
        // log.
        fx::StatementLog log(app);
        Json d = dash(app, none);
        EXPECT_EQ(d["widgets"], Json::array());
        EXPECT_TRUE(filled(d).empty());
        // The 37 fields plus "widgets": a field that is not granted is sent as null, not left out.
        EXPECT_EQ(d.size(), 38u);
        base = log.sql;
    }
    // Guards the baseline itself. If the session's statements touched one of these tables, a
    // widget's query could hide among them and the comparison below would prove nothing.
    for (const char* table : {"members", "payments", "attendance_logs", "subscriptions", "expenses", "products"})
        for (const auto& s : base) EXPECT_EQ(s.find(table), std::string::npos) << s;

    for (const auto& w : WIDGETS) {
        SCOPED_TRACE(w);
        const Block& b = blocks().at(w);
        std::string token = widget_token(app, {w});
        fx::StatementLog log(app);
        Json d = dash(app, token);
        EXPECT_EQ(d["widgets"], Json::array({w}));
        EXPECT_EQ(filled(d), b.fields);
        // Stops the test here when the log is too short, because the next line builds an iterator
        // at base.size() and would run past the end.
        ASSERT_GE(log.sql.size(), base.size());
        // The session's statements must come first and unchanged, otherwise cutting off the first
        // base.size() entries would not leave exactly the widget's own.
        EXPECT_EQ(std::vector<std::string>(log.sql.begin(), log.sql.begin() + long(base.size())), base);
        size_t own = log.sql.size() - base.size();
        // Holds in both directions: a widget with tables must run at least one statement, and one
        // without tables must run none.
        EXPECT_EQ(own == 0, b.tables.empty()) << own << " statements";
        for (size_t i = base.size(); i < log.sql.size(); ++i) {
            bool mine = false;
            for (const auto& t : b.tables) mine = mine || log.sql[i].find(t) != std::string::npos;
            EXPECT_TRUE(mine) << log.sql[i];
        }
    }

    // Every widget (a super administrator): all 23 keys in catalogue order, every field set.
    Json all = dash(app, app.admin_token());
    // Array comparison depends on order, so this checks the catalogue order as well as the keys.
    EXPECT_EQ(all["widgets"], Json(WIDGETS));
    EXPECT_EQ(filled(all).size(), 37u);
}

// On the first of January yesterday, last month and last year meet, so a month computed without
// the step back to December of the previous year would show here.
TEST(FinanceDashboard, FirstOfJanuaryMonthFigures) {
    fx::FixedClock clock(at("2025-01-01", 10));
    fx::TestApp app;
    ft::pay(app, "subscription", 100, at("2025-01-01", 9));
    ft::pay(app, "subscription", 200, at("2024-12-31", 20));
    // Midnight on 1 December is the first instant of last month and counts; the row below, an hour
    // earlier, does not. Last month is thus 200 + 300 = 500.
    ft::pay(app, "subscription", 300, at("2024-12-01", 0));
    ft::pay(app, "subscription", 400, at("2024-11-30", 23));
    ft::pay(app, "subscription", 800, at("2025-01-02", 1));   // tomorrow: outside every figure
    ft::expense(app, "tea", 10, at("2025-01-01", 8));
    ft::expense(app, "rent", 5, at("2024-12-20", 8));
    ft::member(app, "m1");
    ft::subscription(app, "m1", "new", at("2025-01-01", 8));
    ft::subscription(app, "m1", "renewal", at("2025-01-01", 9));
    ft::subscription(app, "m1", "new", at("2024-12-31", 9));
    // The target is stored as text and must come back as the number 5000. OR REPLACE covers a row
    // that may already exist under this key.
    db::exec(app.conn(), "INSERT OR REPLACE INTO settings (key, value) VALUES ('monthly_target', '5000')");
    // goal_progress brings the month's revenue and expenses with it, so kpi_revenue_month is not
    // needed for the checks on them.
    Json d = dash(app, widget_token(app, {"kpi_revenue_today", "goal_progress", "kpi_new_members"}));
    EXPECT_EQ(d["revenueToday"], 100);
    EXPECT_EQ(d["revenueYesterday"], 200);
    EXPECT_EQ(d["revenueMonth"], 100);
    EXPECT_EQ(d["revenueLastMonth"], 500);
    // The tea of today; the rent of 20 December belongs to last month and stays out.
    EXPECT_EQ(d["expensesMonth"], 10);
    EXPECT_EQ(d["monthlyTarget"], 5000);
    EXPECT_EQ(d["newMembersToday"], 1);
    // Two "new" subscriptions exist, but the one of 31 December falls outside the month. The
    // renewal is counted apart, in renewalsMonth.
    EXPECT_EQ(d["newMembersMonth"], 1);
    EXPECT_EQ(d["renewalsMonth"], 1);
}

// Asks twice at the same instant with the same token and rows, changing just the offset, so each
// difference between the answers comes from where the local day starts.
TEST(FinanceDashboard, WestOfUtcEarlyMorningIsStillYesterday) {
    fx::FixedClock clock(at("2025-03-10", 3, 0));   // 03:00 UTC = 22:00 on the 9th at -300
    fx::TestApp app;
    ft::member(app, "ends9", "2025-03-09");
    ft::member(app, "ends10", "2025-03-10");
    ft::visit(app, "ends9", at("2025-03-09", 12, -300));   // 17:00 UTC on the 9th
    std::string token = widget_token(app, {"kpi_expiring", "kpi_checkins", "chart_checkins"});

    Json west = dash(app, token, -300);
    // At -300 today is still the 9th, so "ends9" expires today and "ends10" tomorrow, which makes
    // two within seven days.
    EXPECT_EQ(west["expiringToday"], 1);
    EXPECT_EQ(west["expiring7"], 2);
    EXPECT_EQ(west["checkinsToday"], 1);
    // The series covers 14 days and ends today, so index 13 is the caller's local date: the 9th
    // here, the 10th in the second answer.
    EXPECT_EQ(west["checkinsSeries"][13]["label"], "2025-03-09");
    EXPECT_EQ(west["checkinsSeries"][13]["a"], 1);

    Json east = dash(app, token, 120);
    EXPECT_EQ(east["expiringToday"], 1);   // "ends10"
    // At 120 the local time is 05:00 on the 10th. "ends9" has already expired and drops out of the
    // coming week.
    EXPECT_EQ(east["expiring7"], 1);
    EXPECT_EQ(east["checkinsToday"], 0);
    // The visit at 17:00 UTC is 19:00 on the 9th at this offset, so the same row that was today's
    // visit in the west is yesterday's here.
    EXPECT_EQ(east["checkinsYesterday"], 1);
    EXPECT_EQ(east["checkinsSeries"][13]["label"], "2025-03-10");
}

// Inside now: distinct members with a visit in the last 90 minutes, the bound included.
TEST(FinanceDashboard, InsideNowCountsMembersOfTheLast90Minutes) {
    const int64_t now = at("2025-03-10", 12);
    fx::FixedClock clock(now);
    fx::TestApp app;
    for (const char* id : {"twice", "edge", "before", "none"}) ft::member(app, id);
    ft::visit(app, "twice", now - 10 * 60'000);
    ft::visit(app, "twice", now - 30 * 60'000);
    // 90 minutes are 5,400,000 ms, so this visit lies exactly on the bound and counts, while the
    // next one is a single millisecond older and does not.
    ft::visit(app, "edge", now - 5'400'000);
    ft::visit(app, "before", now - 5'400'001);
    Json d = dash(app, widget_token(app, {"kpi_checkins"}));
    // "twice" and "edge". Two visits of the same member make one person inside.
    EXPECT_EQ(d["insideNow"], 2);
    // Counts visits, not members, so both visits of "twice" are in, and so is the one too old for
    // insideNow.
    EXPECT_EQ(d["checkinsToday"], 4);
}

// Runs one set of members against several values of at_risk_days. A was last seen 36 hours ago, B
// five days ago, D 12 hours ago, and C has no visit at all.
TEST(FinanceDashboard, AtRiskThreshold) {
    const int64_t now = at("2025-03-10", 12);
    fx::FixedClock clock(now);
    fx::TestApp app;
    for (const char* id : {"A", "B", "C", "D"}) ft::member(app, id);
    ft::member(app, "E", "2025-03-01");   // expired: never at risk
    ft::visit(app, "A", now - DAY - 12 * H);
    ft::visit(app, "B", now - 5 * DAY);
    ft::visit(app, "D", now - 12 * H);
    std::string token = widget_token(app, {"list_at_risk"});
    struct Case {
        const char* setting;
        std::vector<std::string> listed;
    };
    // Zero and negative values list the same members as 1: a cutoff at the present instant would
    // also list D, seen 12 hours ago. With 4 days A is recent enough to drop out. Text that is no
    // number does not act like 0 either: B drops out too, so the value used instead reaches back
    // at least five days.
    for (const Case& c : {Case{"1", {"C", "B", "A"}}, Case{"0", {"C", "B", "A"}}, Case{"-3", {"C", "B", "A"}},
                          Case{"4", {"C", "B"}}, Case{"abc", {"C"}}}) {
        db::exec(app.conn(), "INSERT OR REPLACE INTO settings (key, value) VALUES ('at_risk_days', ?1)",
                 {std::string(c.setting)});
        Json d = dash(app, token);
        EXPECT_EQ(ids(d["atRisk"]), c.listed) << c.setting;
        // The first row is C in every case: a member without visits ranks above those with one,
        // and has null as the last visit.
        EXPECT_TRUE(d["atRisk"][0]["lastVisit"].is_null());
    }
    // Days beyond any instant are a clear error, not a wrapped cutoff.
    db::exec(app.conn(), "UPDATE settings SET value = '999999999999999' WHERE key = 'at_risk_days'");
    // 999,999,999,999,999 days of 86,400,000 ms come to about 8.6e22 ms, far past the 64-bit limit
    // of about 9.2e18.
    EXPECT_EQ(app.err("get_dashboard", {{"token", token}, {"tzOffset", 120}}), "Arithmetic overflow");
}

// Equal last visits (never-seen members above all) keep the end-date index's order: end
// date, gender, id; members seen since the cutoff and expired members are left out.
TEST(FinanceDashboard, AtRiskOrderAmongEqualLastVisits) {
    const int64_t now = at("2025-03-10", 12);
    fx::FixedClock clock(now);
    fx::TestApp app;
    struct Row {
        const char* id;
        const char* end;
        const char* gender;
        std::vector<int64_t> visits_days_ago;
    };
    // Insertion order and ids are set against the expected order, so neither can produce it by
    // chance: "e2" must come before "e1" because its end date is earlier. "old" and "fresh" have
    // two visits to show that the latest one decides: "fresh" was here two days ago and is left
    // out despite its visit 40 days back.
    for (const Row& r : {Row{"c", "2030-01-02", "male", {}}, Row{"a", "2030-01-02", "female", {}},
                         Row{"b", "2030-01-01", "male", {}}, Row{"e2", "2030-01-01", "male", {15}},
                         Row{"e1", "2030-01-03", "female", {15}}, Row{"old", "2030-01-05", "male", {40, 30}},
                         Row{"fresh", "2030-01-01", "female", {40, 2}}, Row{"gone", "2025-03-01", "male", {}}}) {
        ft::member(app, r.id, r.end, r.gender);
        for (int64_t d : r.visits_days_ago) ft::visit(app, r.id, now - d * DAY);
    }
    // The members without visits come first: "b" by end date, then "a" before "c" because "female"
    // sorts before "male" on the same date. Then come last visits from oldest to newest, 30 days
    // before 15.
    EXPECT_EQ(ids(dash(app, widget_token(app, {"list_at_risk"}))["atRisk"]),
              (std::vector<std::string>{"b", "a", "c", "old", "e2", "e1"}));
    Json female = dash(app, widget_token(app, {"list_at_risk"}, "female"));
    // The scope removes rows without changing the order of those left.
    EXPECT_EQ(ids(female["atRisk"]), (std::vector<std::string>{"a", "e1"}));
    EXPECT_EQ(female["atRisk"][1]["lastVisit"], now - 15 * DAY);
}

// Thirty at most, the first in that order; a visit instant stored as a fraction (read by
// the plain statement) changes nothing while its member stays off the list.
TEST(FinanceDashboard, AtRiskKeepsTheFirstThirty) {
    const int64_t now = at("2025-03-10", 12);
    fx::FixedClock clock(now);
    fx::TestApp app;
    std::vector<std::pair<std::string, std::string>> order;   // (end date + gender + id, id)
    // 17 and 31 share no factor, so (i * 17) % 31 takes each value from 0 to 30 once. The ids n100
    // to n130 are distinct but inserted out of order: n100, n117, n103 and so on.
    for (int i = 0; i < 31; ++i) {
        std::string id = "n" + std::to_string(100 + (i * 17) % 31);
        std::string end = "2030-01-0" + std::to_string(1 + i % 3), gender = i % 2 ? "female" : "male";
        ft::member(app, id, end, gender);
        // Joining the parts gives the same order as comparing them one by one, because dates and
        // ids have fixed lengths and neither gender word is the beginning of the other.
        order.emplace_back(end + gender + id, id);
    }
    ft::member(app, "seen", "2030-01-01");
    // At risk, but with a visit, so ranked below the 31 members without one and outside the
    // thirty.
    ft::visit(app, "seen", now - 20 * DAY);
    std::sort(order.begin(), order.end());
    std::vector<std::string> first30;
    for (size_t i = 0; i < 30; ++i) first30.push_back(order[i].second);
    std::string token = widget_token(app, {"list_at_risk"});
    EXPECT_EQ(ids(dash(app, token)["atRisk"]), first30);
    // The half millisecond keeps the value from being stored as an integer, and a double holds it
    // exactly at this size. The newer visit, 19 days back, still leaves "seen" at risk and below
    // the cut.
    db::exec(app.conn(), "INSERT INTO attendance_logs (member_id, timestamp, method) VALUES ('seen', ?1, 'qr')",
             {double(now - 19 * DAY) + 0.5});
    EXPECT_EQ(ids(dash(app, token)["atRisk"]), first30);
}

// Packages with as many members come in package id order (bytes); a package id "custom"
// joins the members without one; a package that is gone has no name. A price stored as a
// fraction (read by the grouped statement, which sums its whole part) changes nothing.
TEST(FinanceDashboard, PackageSplitTiesAndOddPackages) {
    fx::FixedClock clock(at("2025-03-10", 12));
    fx::TestApp app;
    db::exec_batch(app.conn(), "INSERT INTO packages (id, name, price, duration_days, created_at) VALUES "
                               "('PKG-A', 'Gold', 1, 30, 0), ('PKG-B', 'Silver', 1, 30, 0), ('custom', 'Odd', 1, 30, 0)");
    // An empty package means the member has none, stored as NULL. "GONE" names a package without a
    // row, and "old" has expired, so it must not raise PKG-A to three.
    struct Row {
        const char* id;
        std::optional<std::string> package;
        const char* end;
    };
    for (const Row& r : {Row{"b1", "PKG-B", "2030-01-01"}, Row{"n1", std::nullopt, "2030-01-01"},
                         Row{"a1", "PKG-A", "2030-01-01"}, Row{"b2", "PKG-B", "2030-01-01"},
                         Row{"c1", "custom", "2030-01-01"}, Row{"g1", "GONE", "2030-01-01"},
                         Row{"a2", "PKG-A", "2030-01-01"}, Row{"old", "PKG-A", "2025-03-01"}}) {
        ft::member(app, r.id, r.end);
        db::exec(app.conn(), "UPDATE members SET package_id = ?1 WHERE id = ?2", {db::opt(r.package), std::string(r.id)});
    }
    // Groups go by member count, then by id. In byte order capital letters come before small ones,
    // so "PKG-B" precedes "custom"; "GONE" is last because it has one member. "custom" has no
    // label even though a package row names it "Odd". Each amount is the sum of the members'
    // prices, 300 apiece.
    const Json expected = Json::array({{{"key", "PKG-A"}, {"label", "Gold"}, {"amount", 600}, {"count", 2}},
                                       {{"key", "PKG-B"}, {"label", "Silver"}, {"amount", 600}, {"count", 2}},
                                       {{"key", "custom"}, {"label", nullptr}, {"amount", 600}, {"count", 2}},
                                       {{"key", "GONE"}, {"label", nullptr}, {"amount", 300}, {"count", 1}}});
    std::string token = widget_token(app, {"packages_split"});
    EXPECT_EQ(dash(app, token)["packagesSplit"], expected);
    // The whole part of 300.5 is 300, so PKG-B still sums to 600.
    db::exec(app.conn(), "UPDATE members SET subscription_price = 300.5 WHERE id = 'b2'");
    EXPECT_EQ(dash(app, token)["packagesSplit"], expected);
}

// Refunds are stored as negative amounts and are taken off the shop's figures, not off
// subscriptions.
TEST(FinanceDashboard, RefundsLowerRevenueAndShop) {
    fx::FixedClock clock(at("2025-03-10", 12));
    fx::TestApp app;
    ft::pay(app, "pos", 500, at("2025-03-10", 9));
    ft::pay(app, "refund", -200, at("2025-03-10", 10));
    ft::pay(app, "subscription", 1000, at("2025-03-10", 11));
    ft::pay(app, "refund", -70, at("2025-03-09", 10));
    Json d = dash(app, widget_token(app, {"kpi_revenue_today", "kpi_pos_today", "chart_revenue"}));
    // 500 - 200 + 1000. Yesterday holds a refund alone, so its figure goes below zero and is not
    // clamped.
    EXPECT_EQ(d["revenueToday"], 1300);
    EXPECT_EQ(d["revenueYesterday"], -70);
    EXPECT_EQ(d["posToday"], 300);
    // Today's 300 less yesterday's refund of 70.
    EXPECT_EQ(d["posMonth"], 230);
    const Json& s = d["revenueSeries"];
    ASSERT_EQ(s.size(), 30u);
    // Thirty days including today: from 9 February, 29 days lead to 10 March.
    EXPECT_EQ(s[0]["label"], "2025-02-09");
    // "a" is the income from subscriptions and "b" the shop after refunds, so the refund of 200
    // lowers "b" and leaves "a" at 1000.
    EXPECT_EQ(s[29], (Json{{"label", "2025-03-10"}, {"a", 1000}, {"b", 300}}));
    EXPECT_EQ(s[28], (Json{{"label", "2025-03-09"}, {"a", 0}, {"b", -70}}));
}

// Fills every list from one small set of members. The end dates sit on both sides of the limits:
// "week" ends exactly seven days from today and is listed as expiring, "later" ends one day after
// that and is not. Among the expired, one day ago is recent and four days ago is not.
TEST(FinanceDashboard, MemberAndShopLists) {
    const int64_t now = at("2025-03-10", 12);
    fx::FixedClock clock(now);
    fx::TestApp app;
    ft::member(app, "today", "2025-03-10");
    ft::member(app, "week", "2025-03-17");
    ft::member(app, "later", "2025-03-18");
    ft::member(app, "yday", "2025-03-09");
    ft::member(app, "gone", "2025-03-06");
    db::exec(app.conn(), "UPDATE members SET photo = 'data:image/jpeg;base64,QUFB', birth_date = '1990-03-10', "
                         "remaining_amount = 40 WHERE id = 'week'");
    // 11 of 12 sessions used leaves one, which puts "later" on the low-sessions list.
    db::exec(app.conn(), "UPDATE members SET sessions_total = 12, sessions_used = 11, package_id = 'PKG-A', "
                         "remaining_amount = 90 WHERE id = 'later'");
    db::exec(app.conn(), "INSERT INTO packages (id, name, price, duration_days, created_at) VALUES ('PKG-A', 'Gold', 1, 30, 0)");
    ft::visit(app, "week", now - H);
    ft::visit(app, "today", now - 2 * H);
    // Shop rows, seeded directly.
    db::exec_batch(app.conn(),
                   "INSERT INTO products (id, name, price, stock_quantity, min_stock_alert, created_at) VALUES "
                   "('PRD-1', 'Water', 10, 2, 5, 0), ('PRD-2', 'Bar', 20, 50, 5, 0), ('PRD-3', 'Towel', 90, 0, 1, 0);"
                   "UPDATE products SET active = 0 WHERE id = 'PRD-3';");
    // Both March orders share ?1, so ORD-2 is kept out of the best sellers by its refunded status
    // alone, and ORD-3 by its February date alone.
    db::exec(app.conn(),
             "INSERT INTO orders (id, total_amount, tax_amount, discount_amount, payment_status, created_at) VALUES "
             "('ORD-1', 0, 0, 0, 'completed', ?1), ('ORD-2', 0, 0, 0, 'refunded', ?1), ('ORD-3', 0, 0, 0, 'completed', ?2)",
             {now - H, at("2025-02-27", 10)});
    // PRD-9 has no product row, so its label has to come from the name kept on the order line.
    db::exec_batch(app.conn(),
                   "INSERT INTO order_items (order_id, product_id, product_name, quantity, unit_price) VALUES "
                   "('ORD-1', 'PRD-1', 'Water', 3, 10), ('ORD-1', 'PRD-9', 'Old shake', 5, 30), "
                   "('ORD-2', 'PRD-2', 'Bar', 9, 20), ('ORD-3', 'PRD-2', 'Bar', 9, 20);");
    Json d = dash(app, app.admin_token());

    EXPECT_EQ(ids(d["expiring"]), (std::vector<std::string>{"today", "week"}));
    EXPECT_EQ(ids(d["recentlyExpired"]), (std::vector<std::string>{"yday"}));
    EXPECT_EQ(d["expiring7"], 2);
    EXPECT_EQ(d["expiringToday"], 1);
    // Largest debt first: 90 before 40.
    EXPECT_EQ(ids(d["debts"]), (std::vector<std::string>{"later", "week"}));
    EXPECT_EQ(ids(d["birthdays"]), (std::vector<std::string>{"week"}));
    EXPECT_EQ(ids(d["lowSessions"]), (std::vector<std::string>{"later"}));
    EXPECT_EQ(ids(d["recentCheckins"]), (std::vector<std::string>{"week", "today"}));
    EXPECT_EQ(d["recentCheckins"][1]["lastVisit"], now - 2 * H);

    // Photos travel as addresses, never as the stored bytes.
    const Json& week = d["expiring"][1];
    // rfind with position 0 tests for a prefix. What follows the question mark is left unchecked.
    EXPECT_EQ(week["photo"].get<std::string>().rfind("/member-photo/week?", 0), 0u);
    EXPECT_TRUE(d["expiring"][0]["photo"].is_null());
    EXPECT_EQ(week["endDate"], "2025-03-17");
    EXPECT_EQ(week["remaining"], 40);
    EXPECT_EQ(week["lastVisit"], now - H);
    EXPECT_TRUE(week["extra"].is_null());
    // Searches the whole answer, so a stored photo leaking through any list would be caught, not
    // just one in "expiring".
    EXPECT_EQ(d.dump().find("base64"), std::string::npos);

    // Water has 2 in stock against an alert level of 5. Towel has 0 against 1 but is inactive and
    // stays out; Bar has plenty.
    EXPECT_EQ(d["lowStock"], (Json::array({{{"key", "PRD-1"}, {"label", "Water"}, {"amount", 2}, {"count", 5}}})));
    // Amounts are quantity times unit price: 5 * 30 = 150 and 3 * 10 = 30.
    EXPECT_EQ(d["topProducts"],
              (Json::array({{{"key", "PRD-9"}, {"label", "Old shake"}, {"amount", 150}, {"count", 5}},
                            {{"key", "PRD-1"}, {"label", "Water"}, {"amount", 30}, {"count", 3}}})));
    // Active members by package: two on no package, one on Gold.
    EXPECT_EQ(d["packagesSplit"],
              (Json::array({{{"key", "custom"}, {"label", nullptr}, {"amount", 600}, {"count", 2}},
                            {{"key", "PKG-A"}, {"label", "Gold"}, {"amount", 300}, {"count", 1}}})));
    // Equal days and visits: the earlier latest visit ranks first.
    EXPECT_EQ(ids(d["leaderboard"], "memberId"), (std::vector<std::string>{"today", "week"}));
    EXPECT_TRUE(d["leaderboard"][0]["photo"].is_null());
    EXPECT_EQ(d["leaderboard"][1]["photo"].get<std::string>().rfind("/member-photo/week?", 0), 0u);
}

// The best sellers are summed in the core now; they must come out as the grouped
// statement that read them before ranked them, equal quantities included.
TEST(FinanceDashboard, BestSellersAsTheGroupedStatementRanksThem) {
    const int64_t now = at("2025-03-10", 12);
    fx::FixedClock clock(now);
    fx::TestApp app;
    for (int i = 0; i < 12; ++i)
        db::exec(app.conn(), "INSERT INTO products (id, name, price, created_at) VALUES (?1, ?2, 10, 0)",
                 {"PRD-" + std::to_string(i), "Product " + std::to_string(i)});
    const char* statuses[] = {"completed", "completed", "refunded"};
    // Every third order is refunded, and orders 25 to 29 lie in February, which leaves 17 orders
    // that count.
    for (int o = 0; o < 30; ++o)
        db::exec(app.conn(),
                 "INSERT INTO orders (id, total_amount, tax_amount, discount_amount, payment_status, created_at) "
                 "VALUES (?1, 0, 0, 0, ?2, ?3)",
                 {"ORD-" + std::to_string(o), std::string(statuses[o % 3]), o < 25 ? now - o * H : at("2025-02-20", 10)});
    // Quantities that tie across products; PRD-99 is gone, its lines named two ways.
    for (int o = 0; o < 30; ++o)
        for (int l = 0; l < 3; ++l) {
            // Spreads the lines over 14 numbers, of which 12 and 13 both become PRD-99. Order 1,
            // for example, gets products 5, 8 and 11.
            int product = (o * 5 + l * 3) % 14;
            std::string id = product >= 12 ? "PRD-99" : "PRD-" + std::to_string(product);
            // Lines of existing products have no name of their own, so their label must come from
            // the products table. PRD-99 is sold at two prices, 22 and 23, so its amount has to be
            // summed line by line.
            db::exec(app.conn(),
                     "INSERT INTO order_items (order_id, product_id, product_name, quantity, unit_price) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)",
                     {"ORD-" + std::to_string(o), id, product == 13 ? db::Param("Shake") : product == 12 ? db::Param("Bar") : db::Param(nullptr),
                      int64_t(1 + l % 2), int64_t(10 + product)});
        }
    const int64_t month_start = at("2025-03-01", 0);
    // The reference ranking. It sorts by quantity alone, so the order among ties is the one in
    // which this statement returns them, and the dashboard must reproduce it. For PRD-99, MAX
    // picks "Shake" over "Bar". money_sum is not built into SQLite, so the statement depends on
    // the app's connection providing it.
    auto grouped = db::collect<Json>(
        app.conn(),
        "SELECT oi.product_id, COALESCE(p.name, MAX(oi.product_name)), money_sum(oi.quantity * oi.unit_price), "
        "SUM(oi.quantity) AS qty FROM order_items oi JOIN orders o ON o.id = oi.order_id "
        "LEFT JOIN products p ON p.id = oi.product_id WHERE o.created_at >= ?1 AND o.payment_status = 'completed' "
        "GROUP BY oi.product_id ORDER BY qty DESC LIMIT 8",
        {month_start}, [](const db::Stmt& r) {
            auto label = r.opt_text(1);
            return Json{{"key", r.text(0)}, {"label", label ? Json(*label) : Json()}, {"amount", r.i64(2)}, {"count", r.i64(3)}};
        });
    Json top = dash(app, widget_token(app, {"top_products"}))["topProducts"];
    // Checked first so that two empty or short lists cannot pass as equal.
    ASSERT_EQ(top.size(), 8u);
    EXPECT_EQ(top, Json(grouped));
}

TEST(FinanceDashboard, GenderScopeLimitsMemberFiguresOnly) {
    const int64_t now = at("2025-03-10", 12);
    fx::FixedClock clock(now);
    fx::TestApp app;
    ft::member(app, "f1", "2025-03-12", "female", 100);
    ft::member(app, "f2", "2025-01-01", "female");
    for (const char* id : {"m1", "m2", "m3"}) ft::member(app, id, "2025-03-11", "male", 50);
    for (const char* id : {"m1", "m2", "m3"}) ft::visit(app, id, now - H);
    ft::visit(app, "f1", now - 3 * H);
    ft::pay(app, "subscription", 700, now - H);
    db::exec(app.conn(),
             "INSERT INTO products (id, name, price, stock_quantity, min_stock_alert, created_at) "
             "VALUES ('PRD-1', 'Water', 10, 1, 5, 0)");

    // The same widgets as the administrator has, but limited to female members, so the two answers
    // may differ through the scope alone.
    Json f = dash(app, widget_token(app, WIDGETS, "female"));
    Json all = dash(app, app.admin_token());
    EXPECT_EQ(f["widgets"], all["widgets"]);
    // Scoped: member counts, lists, debts and the package split.
    EXPECT_EQ(f["totalMembers"], 2);
    EXPECT_EQ(all["totalMembers"], 5);
    EXPECT_EQ(f["activeMembers"], 1);
    EXPECT_EQ(f["expiredMembers"], 1);
    EXPECT_EQ(f["debtsTotal"], 100);
    // 100 from "f1" plus three times 50.
    EXPECT_EQ(all["debtsTotal"], 250);
    EXPECT_EQ(f["debtors"], 1);
    EXPECT_EQ(ids(f["expiring"]), (std::vector<std::string>{"f1"}));
    EXPECT_EQ(ids(f["debts"]), (std::vector<std::string>{"f1"}));
    EXPECT_EQ(ids(f["recentCheckins"]), (std::vector<std::string>{"f1"}));
    // "f1" is the one active woman; "f2" expired in January. Without the scope the three men join
    // her in the group without a package.
    EXPECT_EQ(f["packagesSplit"][0]["count"], 1);
    EXPECT_EQ(all["packagesSplit"][0]["count"], 4);
    // Gym-wide: visits, revenue, shop and the leaderboard.
    for (const char* k : {"checkinsToday", "insideNow", "revenueToday", "revenueMonth", "heatmap", "checkinsSeries",
                          "revenueSeries", "lowStock", "leaderboard"})
        EXPECT_EQ(f[k], all[k]) << k;
    EXPECT_EQ(f["checkinsToday"], 4);
    // Four members have visited, three of them men, and a female scope still sees them all.
    EXPECT_EQ(f["leaderboard"].size(), 4u);
}

TEST(FinanceDashboard, AmountsBeyondTheBoundSumExactlyFailingListFailsTheCommand) {
    fx::FixedClock clock(at("2025-03-10", 12));
    fx::TestApp app;
    // Stored before amounts were bounded. Today's revenue is exact although a running
    // 64-bit total would overflow on the way; the debts go past 64 bits and read the
    // nearest figure instead of failing (which showed 0).
    ft::pay(app, "subscription", INT64_MAX, at("2025-03-10", 9));
    ft::pay(app, "subscription", 1, at("2025-03-10", 10));
    ft::pay(app, "refund", -2, at("2025-03-10", 11));
    ft::member(app, "rich1", "2030-01-01", "male", INT64_MAX);
    ft::member(app, "rich2", "2030-01-01", "male", INT64_MAX);
    Json d = dash(app, widget_token(app, {"kpi_debts", "kpi_revenue_today", "chart_revenue"}));
    // INT64_MAX + 1 - 2. Adding in stored order passes the limit after the second row, though the
    // final sum fits.
    EXPECT_EQ(d["revenueToday"], INT64_MAX - 1);
    // The subscription part leaves out the refund and comes to INT64_MAX + 1, which does not fit,
    // so the nearest value is shown.
    EXPECT_EQ(d["revenueSeries"][29]["a"], INT64_MAX);
    EXPECT_EQ(d["debtsTotal"], INT64_MAX);
    EXPECT_EQ(d["debtors"], 2);

    // A balance that cannot be read as a number fails the list, and so the command.
    db::exec(app.conn(), "UPDATE members SET remaining_amount = 'abc' WHERE id = 'rich1'");
    // list_debts reads each member's balance, so one unreadable value makes the whole command
    // return an error instead of a shortened list.
    std::string e = app.err("get_dashboard", {{"token", widget_token(app, {"list_debts"})}, {"tzOffset", 120}});
    EXPECT_EQ(e.rfind("Invalid column type", 0), 0u) << e;
    // The same bad row does not stop kpi_debts, which still returns a count of debtors.
    EXPECT_FALSE(dash(app, widget_token(app, {"kpi_debts"}))["debtors"].is_null());
}

}  // namespace
