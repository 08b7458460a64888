// The cash report through the dispatcher: ledger reading rules, day rows, local days,
// groupings, visitors and the user filter.
#include <gtest/gtest.h>

#include <map>

#include "finance/payments.hpp"
#include "finance_util.hpp"
#include "fixture.hpp"

namespace {

using ft::at;
using ft::DAY;
using ft::H;

// The period is half-open: from counts and to does not, so from + DAY is one day. The default
// offset of 120 minutes is UTC+2.
Json report(fx::TestApp& app, const std::string& token, int64_t from, int64_t to, int64_t tz = 120,
            const Json& user = nullptr) {
    Json a = {{"token", token}, {"from", from}, {"to", to}, {"tzOffset", tz}};
    // A null user leaves the argument out altogether, while an empty text is sent as it is; the
    // test of callers below relies on sending "".
    if (!user.is_null()) a["userId"] = user;
    return app.call("get_cash_report", a);
}

// One payment and the figures it must produce. The amount carries its sign, while klass names the
// one total that receives its size without the sign.
struct LedgerCase {
    const char* kind;
    int64_t amount;
    const char* method;
    const char* klass;   // the total that takes it: refunds, subscriptionIncome, posIncome, otherIncome
    int64_t cash;        // what it adds to cashIncome
};

TEST(FinanceCashReport, LedgerRulesBySignKindAndMethod) {
    // The sign is decided first: a negative amount of whatever kind goes to refunds. Among
    // positive amounts a fixed set of kinds, adjustment included, is subscription income, "pos"
    // has its own total, and the rest, unknown kinds too, is other income.
    const LedgerCase cases[] = {
        {"pos", 100, "cash", "posIncome", 100},
        {"pos", -100, "cash", "refunds", -100},
        {"refund", -40, "card", "refunds", 0},
        {"adjustment", -30, "cash", "refunds", -30},
        {"adjustment", 30, "cash", "subscriptionIncome", 30},
        {"subscription", 500, "card", "subscriptionIncome", 0},
        {"renewal", 400, "wallet", "subscriptionIncome", 0},
        {"installment", 50, "cash", "subscriptionIncome", 50},
        {"qr_card", 20, "cash", "subscriptionIncome", 20},
        {"locker", 60, "cash", "otherIncome", 60},
        {"gift", 70, "transfer", "otherIncome", 0},
        {"pt", 80, "cash", "otherIncome", 80},
        {"day_pass", 90, "cash", "otherIncome", 90},
        {"pt_session", 15, "instapay", "otherIncome", 0},
        {"other", 25, "cash", "otherIncome", 25},
        {"mystery", 35, "cash", "otherIncome", 35},
        {"Subscription", 45, "cash", "otherIncome", 45},   // exact text only
        {"subscription", 55, "Cash", "subscriptionIncome", 0},   // cash only for exactly "cash"
    };
    fx::TestApp app;
    std::string token = app.admin_token();
    int64_t day0 = at("2025-03-01");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Each case has a day to itself, so a report over that day contains exactly one payment
        // and needs no cleaning up between cases.
        int64_t from = day0 + int64_t(i) * DAY;
        ft::pay(app, c.kind, c.amount, from + 10 * H, c.method);
        Json t = report(app, token, from, from + DAY)["totals"];
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.amount) + " " + c.method);
        // All four totals are checked, not just the expected one, so a payment counted in two
        // classes fails too.
        for (const char* k : {"refunds", "subscriptionIncome", "posIncome", "otherIncome"}) {
            // Refunds are reported as a positive figure: a "pos" payment of -100 gives refunds
            // 100, while income and cashIncome keep the sign and show -100.
            int64_t want = std::string(k) == c.klass ? (c.amount < 0 ? -c.amount : c.amount) : 0;
            EXPECT_EQ(t[k].get<int64_t>(), want) << k;
        }
        EXPECT_EQ(t["income"].get<int64_t>(), c.amount);
        EXPECT_EQ(t["cashIncome"].get<int64_t>(), c.cash);
        EXPECT_EQ(t["transactions"].get<int64_t>(), 1);
    }
}

TEST(FinanceCashReport, DayRowsPrefilledAndCapped) {
    fx::TestApp app;
    std::string token = app.admin_token();
    int64_t from = at("2021-01-01");

    // A period without any movement still gets a row for each of its days, so a reader of the
    // report does not have to fill gaps.
    Json one = report(app, token, from, from + DAY);
    ASSERT_EQ(one["days"].size(), 1u);
    EXPECT_EQ(one["days"][0]["date"], "2021-01-01");

    Json month = report(app, token, from, from + 30 * DAY);
    ASSERT_EQ(month["days"].size(), 30u);
    EXPECT_EQ(month["days"][29]["date"], "2021-01-30");
    for (const auto& d : month["days"]) EXPECT_EQ(d["income"], 0);

    // 1,200 days: 1,100 pre-filled; later days only where a payment or expense falls.
    ft::pay(app, "other", 70, from + 1150 * DAY + 9 * H);
    // This expense stands alone on its day, so it shows that an expense by itself is enough to add
    // a row past the pre-filled ones.
    ft::expense(app, "rent", 30, from + 1160 * DAY + 9 * H);
    ft::member(app, "m1");
    ft::visit(app, "m1", from + 1170 * DAY + 9 * H);   // counted, but adds no day
    // Falls on the day of the payment, so that day's row shows one check-in. The visit of day 1170
    // has no row to appear in and is found only in the totals, which count 2.
    ft::visit(app, "m1", from + 1150 * DAY + 10 * H);
    Json big = report(app, token, from, from + 1200 * DAY);
    const Json& days = big["days"];
    // 1,100 pre-filled rows plus day 1150 for the payment and day 1160 for the expense. Past index
    // 1099 the position in the list no longer equals the number of days since the start.
    ASSERT_EQ(days.size(), 1102u);
    EXPECT_EQ(days[1099]["date"], db::local_date_str(from + 1099 * DAY, 120));
    EXPECT_EQ(days[1100]["date"], db::local_date_str(from + 1150 * DAY, 120));
    EXPECT_EQ(days[1100]["income"], 70);
    EXPECT_EQ(days[1100]["checkins"], 1);
    EXPECT_EQ(days[1101]["expenses"], 30);
    EXPECT_EQ(days[1101]["net"], -30);
    EXPECT_EQ(big["totals"]["income"], 70);
    EXPECT_EQ(big["totals"]["expenses"], 30);
    EXPECT_EQ(big["totals"]["net"], 40);
    EXPECT_EQ(big["totals"]["checkins"], 2);
}

TEST(FinanceCashReport, LateUtcEveningIsTheNextLocalDay) {
    fx::TestApp app;
    std::string token = app.admin_token();
    ft::member(app, "m1");
    int64_t late = at("2025-03-10", 0, 0) + 23 * H + 30 * 60'000;   // 23:30 UTC = 01:30 local next day
    ft::pay(app, "other", 10, late);
    ft::visit(app, "m1", late);
    // Payment, visit and renewal share one instant, so all three have to move to the next local
    // day together.
    ft::subscription(app, "m1", "renewal", late);
    Json r = report(app, token, at("2025-03-10"), at("2025-03-12"));
    ASSERT_EQ(r["days"].size(), 2u);
    EXPECT_EQ(r["days"][0]["income"], 0);
    EXPECT_EQ(r["days"][1]["date"], "2025-03-11");
    EXPECT_EQ(r["days"][1]["income"], 10);
    EXPECT_EQ(r["days"][1]["checkins"], 1);
    EXPECT_EQ(r["days"][1]["renewals"], 1);
    EXPECT_EQ(r["totals"]["renewals"], 1);
    // A renewal goes into its own count and not into that of new members.
    EXPECT_EQ(r["totals"]["newMembers"], 0);
}

TEST(FinanceCashReport, GroupsSortByAmountThenKey) {
    fx::TestApp app;
    std::string token = app.admin_token(), uid;
    app.user_token({}, "all", false, &uid);
    int64_t t = at("2025-03-10", 10);
    // The amounts are chosen to tie: cash is 120 - 20 = 100 and card is 100, so only the key can
    // order them. Rent and water tie at 50 in the same way among the expenses.
    ft::pay(app, "pos", 120, t, "cash", uid);
    ft::pay(app, "refund", -20, t + 1, "cash");
    ft::pay(app, "other", 100, t + 2, "card", uid);
    ft::pay(app, "subscription", 300, t + 3, "wallet");
    ft::expense(app, "rent", 50, t);
    ft::expense(app, "water", 50, t, "card");
    ft::expense(app, "bonus", 80, t);
    Json r = report(app, token, at("2025-03-10"), at("2025-03-11"));

    auto keys = [](const Json& list) {
        std::vector<std::string> out;
        for (const auto& b : list) out.push_back(b["key"]);
        return out;
    };
    EXPECT_EQ(keys(r["byMethod"]), (std::vector<std::string>{"wallet", "card", "cash"}));
    EXPECT_EQ(r["byMethod"][2]["amount"], 100);   // equal to "card": key order
    EXPECT_EQ(r["byMethod"][2]["count"], 2);
    // Groups are ordered by signed amount, so the refund group at -20 comes last, after 300, 120
    // and 100.
    EXPECT_EQ(keys(r["byKind"]), (std::vector<std::string>{"subscription", "pos", "other", "refund"}));
    EXPECT_EQ(r["byKind"][3]["amount"], -20);
    EXPECT_EQ(keys(r["expensesByCategory"]), (std::vector<std::string>{"bonus", "rent", "water"}));
    // "" is the group of payments without a user; it has no label.
    EXPECT_EQ(keys(r["byUser"]), (std::vector<std::string>{"", uid}));
    EXPECT_TRUE(r["byUser"][0]["label"].is_null());
    EXPECT_EQ(r["byUser"][1]["label"], "User " + uid.substr(0, 4));
    EXPECT_EQ(r["totals"]["cashIncome"], 100);
    // Rent 50 and bonus 80 were paid in cash; water was paid by card and stays out.
    EXPECT_EQ(r["totals"]["cashExpenses"], 130);
    // 100 - 130 = -30. Expected cash is allowed to go below zero and is not raised to 0.
    EXPECT_EQ(r["totals"]["expectedCash"], -30);
    EXPECT_EQ(r["payments"].size(), 4u);
    EXPECT_EQ(r["payments"][0]["kind"], "pos");   // oldest first
    EXPECT_EQ(r["expenses"].size(), 3u);
}

TEST(FinanceCashReport, DistinctVisitorsOverTheWeek) {
    fx::TestApp app;
    std::string token = app.admin_token();
    ft::member(app, "m1");
    int64_t from = at("2025-03-01");
    for (int i = 0; i < 7; ++i) ft::visit(app, "m1", from + i * DAY + 9 * H);
    Json r = report(app, token, from, from + 7 * DAY);
    ASSERT_EQ(r["days"].size(), 7u);
    // The member is one visitor on each of the 7 days but also one visitor over the week, so the
    // total must not be the sum of the day rows, which would be 7.
    for (const auto& d : r["days"]) EXPECT_EQ(d["uniqueVisitors"], 1);
    EXPECT_EQ(r["totals"]["uniqueVisitors"], 1);
    EXPECT_EQ(r["totals"]["checkins"], 7);
}

// The payment rows are named and the visits counted in the core now: the report must read
// as the joined select of payment rows and the engine's grouped counts of visits read.
TEST(FinanceCashReport, RowsAndVisitsAsTheJoinedAndGroupedStatementsReadThem) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    // Both accounts take payments and visits, and one is deleted before the report runs.
    std::string staff, gone_user;
    app.user_token({"cashbox:view"}, "all", false, &staff);
    app.user_token({"cashbox:view"}, "all", false, &gone_user);
    for (const char* m : {"m1", "m2", "m3", "gone"}) ft::member(app, m);
    const int64_t from = at("2025-03-01");
    const std::optional<std::string> users[] = {staff, gone_user, std::nullopt};
    const std::optional<std::string> payers[] = {"m1", "m2", "gone", std::nullopt, "m3"};
    // Cycles of 3 users and 5 payers combine each user, or none, with each payer, or none.
    // Payments are 5 hours apart, so the last one, at 39 * 5 = 195 hours, falls outside the 8 days
    // (192 hours) and must not be listed.
    for (int i = 0; i < 40; ++i) {
        ft::pay(app, i % 3 ? "subscription" : "pos", 10 + i, from + i * 5 * H, "cash", users[i % 3], payers[i % 5]);
        // Index 3 of the payers is empty, and reading an empty optional is undefined, so it is
        // replaced by index 0. The 4-hour steps give several visits to a day, and the last one
        // falls on the seventh day.
        ft::visit(app, *payers[(i * 7) % 5 == 3 ? 0 : (i * 7) % 5], from + i * 4 * H + (i % 2) * 10 * 60'000, users[i % 3]);
    }
    // Renamed after the payments were stored, so a report using a name other than the one the join
    // finds would differ.
    db::exec(app.conn(), "UPDATE members SET full_name = 'Renamed' WHERE id = 'm2'");
    // Foreign keys are off for the deletes so that payments and visits can keep ids whose member
    // or user row is gone. Such payment rows must still be listed, in the form the joined select
    // gives them.
    db::exec_batch(app.conn(), "PRAGMA foreign_keys = OFF; DELETE FROM members WHERE id = 'gone'; "
                               "DELETE FROM users WHERE id = '" + gone_user + "'; PRAGMA foreign_keys = ON");
    // One pass without a user and one for staff. In the statements ?3 = 0 lets every row through;
    // with 1, the comparison with ?4 also drops rows whose user is NULL, since NULL equals
    // nothing.
    for (const std::optional<std::string>& user : {std::optional<std::string>(), std::optional<std::string>(staff)}) {
        SCOPED_TRACE(user.value_or("everyone"));
        Json r = report(app, admin, from, from + 8 * DAY, 120, user ? Json(*user) : Json());
        const int64_t filtered = user ? 1 : 0;
        const db::Param uid = db::opt(user);
        auto rows = db::collect<finance::PaymentRow>(
            app.conn(), std::string(finance::PAYMENT_SELECT) +
                            " WHERE p.created_at >= ?1 AND p.created_at < ?2 AND (?3 = 0 OR p.user_id = ?4) ORDER BY p.created_at",
            {from, from + 8 * DAY, filtered, uid}, finance::map_payment);
        // The rows are written as JSON and parsed again, so the comparison covers each field and
        // the order of the rows, not just their number.
        std::string joined;
        jrec::write(joined, rows);
        EXPECT_EQ(r["payments"], Json::parse(joined));
        std::map<std::string, std::pair<int64_t, int64_t>> grouped;
        // 7200 seconds is the 120-minute offset passed to the report. The two have to change
        // together, or the statement would group by other local days than the report does.
        db::Stmt g(app.conn(),
                   "SELECT date((timestamp / 1000) + 7200, 'unixepoch'), COUNT(*), COUNT(DISTINCT member_id) "
                   "FROM attendance_logs WHERE timestamp >= ?1 AND timestamp < ?2 AND (?3 = 0 OR user_id = ?4) GROUP BY 1");
        g.bind_all({from, from + 8 * DAY, filtered, uid});
        while (g.step()) grouped[g.text(0)] = {g.i64(1), g.i64(2)};
        ASSERT_EQ(r["days"].size(), 8u);
        for (const auto& d : r["days"]) {
            // Looking up a date that is not in the map adds a pair of zeros, so a day without
            // visits, such as the eighth, is expected to show 0 and 0.
            auto want = grouped[d["date"]];
            EXPECT_EQ(d["checkins"], want.first) << d["date"];
            EXPECT_EQ(d["uniqueVisitors"], want.second) << d["date"];
        }
        // Needs a statement of its own, because a member who comes on several days is counted once
        // for the period and the daily figures cannot be added up.
        EXPECT_EQ(r["totals"]["uniqueVisitors"],
                  db::q_i64(app.conn(),
                            "SELECT COUNT(DISTINCT member_id) FROM attendance_logs WHERE timestamp >= ?1 "
                            "AND timestamp < ?2 AND (?3 = 0 OR user_id = ?4)",
                            {from, from + 8 * DAY, filtered, uid}));
    }
}

TEST(FinanceCashReport, WhoseFiguresTheCallerGets) {
    fx::TestApp app;
    std::string own, other;
    std::string viewer = app.user_token({"cashbox:view"}, "all", false, &own);
    std::string reporter = app.user_token({"reports:view"});
    app.user_token({}, "all", false, &other);
    int64_t t = at("2025-03-10", 10);
    // Amounts of 10, 200 and 3000 share no digit position, so a total tells which rows it
    // includes: 3210 is all three.
    ft::pay(app, "other", 10, t, "cash", own);
    ft::pay(app, "other", 200, t, "cash", other);
    ft::pay(app, "other", 3000, t, "cash");   // no user
    ft::member(app, "m1");
    ft::visit(app, "m1", t, own);
    ft::visit(app, "m1", t + H, other);
    int64_t from = at("2025-03-10"), to = at("2025-03-11");

    // A cashbox:view-only caller passing another id still gets the own figures.
    Json mine = report(app, viewer, from, to, 120, other);
    // The reply names the user whose figures it holds, which shows that the requested id was
    // replaced by the caller's own.
    EXPECT_EQ(mine["userId"], own);
    EXPECT_EQ(mine["totals"]["income"], 10);
    EXPECT_EQ(mine["totals"]["checkins"], 1);
    EXPECT_EQ(mine["byUser"].size(), 1u);

    // An empty user id from a caller with reports:view means everybody, and the reply then has a
    // null userId.
    Json everyone = report(app, reporter, from, to, 120, "");
    EXPECT_TRUE(everyone["userId"].is_null());
    EXPECT_EQ(everyone["totals"]["income"], 3210);
    EXPECT_EQ(everyone["totals"]["checkins"], 2);

    // A chosen user: rows without a user and other users' visits are left out.
    Json theirs = report(app, reporter, from, to, 120, other);
    EXPECT_EQ(theirs["userId"], other);
    EXPECT_EQ(theirs["totals"]["income"], 200);
    EXPECT_EQ(theirs["totals"]["checkins"], 1);
}

// Rows stored before amounts were bounded: the period still reads, each sum exact where
// it fits in 64 bits (whatever the order of the rows) and the nearest figure beyond.
TEST(FinanceCashReport, AmountsBeyondTheBoundSumExactlyOrToTheNearestFigure) {
    fx::TestApp app;
    std::string uid;
    std::string token = app.admin_token(&uid);
    // The expected difference is the counted cash, 0, minus the expected cash, held within 64
    // bits. For the largest refund, 0 - INT64_MIN is one more than INT64_MAX and so becomes
    // INT64_MAX, as does the size of the refund itself. In the first case the net is INT64_MAX + 1
    // - 2 = INT64_MAX - 1 and fits, while other income alone is one too large and stops at
    // INT64_MAX.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, int64_t>> payments;
        int64_t expense;
        int64_t income, other, refunds, net, difference;   // difference: counted 0 at the shift's close
    } cases[] = {
        {"exact, though a running total overflows", {{"other", INT64_MAX}, {"other", 1}, {"refund", -2}}, 0,
         INT64_MAX - 1, INT64_MAX, 2, INT64_MAX - 1, -(INT64_MAX - 1)},
        {"beyond 64 bits", {{"other", INT64_MAX}, {"other", INT64_MAX}}, 0, INT64_MAX, INT64_MAX, 0, INT64_MAX,
         -INT64_MAX},
        {"the largest refund", {{"refund", INT64_MIN}}, 0, INT64_MIN, 0, INT64_MAX, INT64_MIN, INT64_MAX},
        {"expenses against income", {{"other", INT64_MAX}}, INT64_MAX, INT64_MAX, INT64_MAX, 0, 0, 0},
    };
    // Each case gets its own date, so its huge amounts do not reach the period of another case.
    int day = 10;
    for (const auto& c : cases) {
        std::string date = "2025-03-" + std::to_string(day++);
        int64_t t = at(date, 10);
        // The payments are one millisecond apart, which keeps them in the listed order: in the
        // first case the second payment takes a plain running sum past 64 bits before the refund
        // brings it back. They carry the admin's id, the same account that closes the shift below.
        for (const auto& [kind, amount] : c.payments) ft::pay(app, kind, amount, t++, "cash", uid);
        if (c.expense) ft::expense(app, "rent", c.expense, t, "cash", uid);
        Json a = {{"token", token}, {"from", at(date)}, {"to", at(date) + 86'400'000}, {"tzOffset", 120}};
        Json totals = app.call("get_cash_report", a)["totals"];
        EXPECT_EQ(totals["income"], c.income) << c.what;
        EXPECT_EQ(totals["otherIncome"], c.other) << c.what;
        EXPECT_EQ(totals["refunds"], c.refunds) << c.what;
        EXPECT_EQ(totals["net"], c.net) << c.what;
        // Everything is paid in cash, so expected cash has to equal the net figure.
        EXPECT_EQ(totals["expectedCash"], c.net) << c.what;
        a["countedCash"] = 0;
        // Closes the shift over the same period as the report, so both ways of adding up must
        // reach the same expected cash.
        Json shift = app.call("close_shift", a);
        EXPECT_EQ(shift["expectedCash"], c.net) << c.what;
        EXPECT_EQ(shift["difference"], c.difference) << c.what;
    }
}

TEST(FinanceCashReport, OffsetIsAClearErrorAndAnEmptyPeriodFindsNothing) {
    fx::TestApp app;
    std::string token = app.admin_token();
    Json a = {{"token", token}, {"from", at("2025-03-10")}, {"to", at("2025-03-11")}, {"tzOffset", 120}};
    // As milliseconds this is 60,000,000,000,000, which fits easily in 64 bits, so the refusal has
    // to come from a limit on the offset and not from an overflow.
    a["tzOffset"] = int64_t(1'000'000'000);
    EXPECT_EQ(app.err("get_cash_report", a), "Invalid time-zone offset");
    // A period that ends before it starts finds nothing.
    a["tzOffset"] = 120;
    a["to"] = at("2025-03-09");
    // The reversed period is not an error: the reply has its usual shape, with no day rows and
    // totals of zero.
    Json r = app.call("get_cash_report", a);
    EXPECT_EQ(r["days"].size(), 0u);
    EXPECT_EQ(r["totals"]["transactions"], 0);
}

}  // namespace
