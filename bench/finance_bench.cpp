// Finance commands on the large gym with two years of money (large_gym_finance.hpp),
// each timed through the dispatcher beside the bare SQL: the very statements the
// command ran (captured with their bound values by a statement hook on one call),
// stepped to the end directly, and (…_OldSql) the statements it ran before. The
// dashboard also runs once per widget, so its time per block is printed (a block's time
// = one-widget call minus the no-widget call).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <regex>
#include <vector>

#include "db/shared.hpp"
#include "finance/payments.hpp"
#include "large_gym_finance.hpp"

namespace {

using bench::bare;
using bench::finance_gym;
using bench::gym;
using clk = std::chrono::steady_clock;

// Each name does two jobs in dashboard_blocks: it is the action looked up under the 'widget'
// resource in permissions, and, with "_ms" added, the name of the counter. A name with no
// permission row grants nothing extra, so its block would read close to zero rather than fail.
const std::vector<std::string> WIDGETS = {
    "kpi_members",    "kpi_checkins",   "kpi_new_members",      "kpi_expiring", "kpi_revenue_today",
    "kpi_revenue_month", "kpi_pos_today", "kpi_debts",          "chart_revenue", "chart_checkins",
    "heatmap_peak",   "goal_progress",  "list_expiring",        "list_at_risk", "list_debts",
    "list_low_stock", "list_birthdays", "list_recent_checkins", "top_products", "packages_split",
    "leaderboard",    "churn_radar",    "crowd_meter",
};

// Takes the arguments by value, so adding the token leaves the caller's Json as it was and one
// object can serve every iteration. An unknown command or a failed reply throws, which keeps a
// quick error from being timed as a quick answer.
std::string call_as(const std::string& token, const std::string& name, Json args) {
    args["token"] = token;
    auto r = dispatch::dispatch_command(*gym().state, name, args.dump());
    if (!r || !r->ok) throw std::runtime_error(name + ": " + (r ? r->text : "unknown command"));
    return std::move(r->text);
}

// Called by SQLite as a statement starts. self is the vector handed over at registration, so that
// vector must outlive the trace.
int record_statement(unsigned, void* self, void* stmt, void* text) {
    // SQLite reports statements inside a trigger as text starting with "--", together with the
    // outer statement. Recording them would list the outer statement again, and replaying it fires
    // the trigger anyway.
    if (text && std::strncmp(static_cast<const char*>(text), "--", 2) == 0) return 0;   // trigger lines
    // The expanded text belongs to the caller and must be freed with sqlite3_free. It is null when
    // memory runs out or the text would pass SQLite's length limit, and that statement is then
    // left out of the list.
    if (char* e = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt))) {
        static_cast<std::vector<std::string>*>(self)->emplace_back(e);
        sqlite3_free(e);
    }
    return 0;
}

// The statements one call runs, with their bound values written in: the session check on
// the writer, and a read command's own statements on the reader it is lent.
std::vector<std::string> capture(const std::function<void()>& run) {
    std::vector<std::string> out;
    // Remembers every connection given a trace, since each one must be switched off before the
    // local vector goes away.
    std::vector<db::Conn*> traced{gym().conn()};
    sqlite3_trace_v2(gym().conn(), SQLITE_TRACE_STMT, record_statement, &out);
    // The reader is not known beforehand, so its trace is set at the moment it is lent. A reader
    // lent twice is listed twice, which only means its trace is cleared twice.
    db::set_lend_hook_for_tests([&](db::Conn* c) {
        sqlite3_trace_v2(c, SQLITE_TRACE_STMT, record_statement, &out);
        traced.push_back(c);
    });
    run();
    // The hook goes first, so no connection lent later can be given a trace into this call's
    // vector.
    db::set_lend_hook_for_tests(nullptr);
    // A zero mask with no callback turns tracing off. Without it, later statements, the timed ones
    // included, would write into a vector that no longer exists.
    for (db::Conn* c : traced) sqlite3_trace_v2(c, 0, nullptr, nullptr);
    return out;
}

// The loop covers the whole call: copying the arguments, writing them as JSON, dispatching and
// building the reply. The size reported is that of the last reply.
void timed_call(benchmark::State& s, const std::string& token, const std::string& name, const Json& args) {
    size_t size = 0;
    for (auto _ : s) {
        std::string reply = call_as(token, name, args);
        size = reply.size();
        benchmark::DoNotOptimize(reply);
    }
    s.counters["reply_KB"] = double(size) / 1e3;
}

// The command runs once outside the loop to collect its SQL, then the same texts are replayed on
// the gym's own connection, including those first run on a reader. Captured writes would be
// repeated on each pass, so this suits commands that read; close_shift has no such twin.
void timed_bare(benchmark::State& s, const std::string& token, const std::string& name, const Json& args) {
    auto statements = capture([&] { call_as(token, name, args); });
    db::Conn* c = gym().conn();
    for (auto _ : s)
        for (const auto& sql : statements) benchmark::DoNotOptimize(bare(c, sql, {}));
    s.counters["statements"] = double(statements.size());
}

// The statements a call ran, with those that changed put back as they were before: the
// dashboard's charts and best sellers grouped by the engine (the products named in the
// same statement), and the cash report's payment rows named in their statement and its
// visits counted per day and over the period by the engine.
std::vector<std::string> as_before(const std::vector<std::string>& now) {
    // The patterns match the whole expanded text, with the period's bounds already written in as
    // integers, and are compiled once. They must follow the command's SQL to the letter: a
    // reworded statement no longer matches and is replayed in its new form without notice. Days
    // are 86,400,000 ms blocks counted from the lower bound, so with $1 = 1000 a row at
    // 172,801,500 falls in day 2. money_sum is not built into SQLite, so the connection must have
    // it registered.
    static const std::pair<std::regex, std::string> GROUPED[] = {
        {std::regex(R"(^SELECT created_at, amount, CASE WHEN kind IN \('pos', 'refund'\) THEN 1 ELSE 0 END FROM payments )"
                    R"(WHERE created_at >= (-?\d+) AND created_at < (-?\d+)$)"),
         "SELECT (created_at - $1) / 86400000, money_sum(amount), money_sum(CASE WHEN kind IN ('pos', 'refund') "
         "THEN amount ELSE 0 END) FROM payments WHERE created_at >= $1 AND created_at < $2 GROUP BY 1"},
        {std::regex(R"(^SELECT timestamp FROM attendance_logs WHERE timestamp >= (-?\d+) AND timestamp < (-?\d+) ORDER BY timestamp$)"),
         "SELECT (timestamp - $1) / 86400000, COUNT(*) FROM attendance_logs WHERE timestamp >= $1 AND timestamp < $2 GROUP BY 1"},
        {std::regex(R"(^SELECT created_at FROM subscriptions WHERE created_at >= (-?\d+) AND created_at < (-?\d+)$)"),
         "SELECT (created_at - $1) / 86400000, COUNT(*) FROM subscriptions WHERE created_at >= $1 AND created_at < $2 GROUP BY 1"},
    };
    // Cuts out the text between the first from and the next to: "… WHERE a = 1 ORDER BY timestamp"
    // gives "a = 1". from must occur in the statement. An empty to, or one that is not found,
    // takes everything up to the end.
    auto where_of = [](const std::string& sql, const std::string& from, const std::string& to) {
        size_t b = sql.find(from) + from.size();
        return sql.substr(b, to.empty() ? std::string::npos : sql.find(to, b) - b);
    };
    std::vector<std::string> out;
    for (const auto& sql : now) {
        // The older best-seller statement gets its names through a join, so these separate lookups
        // would be work it never did.
        if (sql.rfind("SELECT name FROM products WHERE id = ", 0) == 0) continue;
        // Carries the match out of the inner loop, where a continue would only move on to the next
        // pattern. The three patterns start with different column lists, so at most one rewrite is
        // added per statement.
        bool grouped = false;
        for (const auto& [re, before] : GROUPED)
            if (std::regex_match(sql, re)) {
                out.push_back(std::regex_replace(sql, re, before));
                grouped = true;
            }
        if (grouped) continue;
        if (sql.rfind("SELECT oi.product_id, oi.product_name, oi.quantity, oi.unit_price FROM order_items", 0) == 0) {
            // The condition is taken over to the end of the current statement, so it may use only
            // the aliases oi, o and p, and nothing such as an ORDER BY may follow it. The left
            // join keeps lines whose product is gone, and COALESCE then falls back to the name
            // stored on the order line.
            out.push_back("SELECT oi.product_id, COALESCE(p.name, MAX(oi.product_name)), money_sum(oi.quantity * oi.unit_price), "
                          "SUM(oi.quantity) AS qty FROM order_items oi JOIN orders o ON o.id = oi.order_id "
                          "LEFT JOIN products p ON p.id = oi.product_id WHERE " +
                          where_of(sql, " WHERE ", "") + " GROUP BY oi.product_id ORDER BY qty DESC LIMIT 8");
            continue;
        }
        // The payment rows were named in their own statement, joined.
        if (sql.rfind("SELECT COUNT(*) FROM payments p WHERE ", 0) == 0 || sql.rfind("SELECT id FROM members ORDER BY id", 0) == 0 ||
            sql.rfind("SELECT id, full_name FROM members ORDER BY id", 0) == 0 ||
            sql.rfind("SELECT full_name FROM members WHERE id = ", 0) == 0 ||
            sql.rfind("SELECT full_name FROM users WHERE id = ", 0) == 0)
            continue;
        if (sql.rfind("SELECT p.id, p.member_id, p.member_name, ", 0) == 0) {
            // Everything after WHERE is kept, any ordering included, so PAYMENT_SELECT has to
            // define the aliases that this tail uses.
            out.push_back(std::string(finance::PAYMENT_SELECT) + " WHERE " + where_of(sql, " WHERE ", ""));
            continue;
        }
        // The user_id test tells the cash report's visits from other reads with the same opening,
        // such as a leaderboard's, which pass through unchanged.
        if (sql.rfind("SELECT member_id, timestamp FROM attendance_logs WHERE ", 0) == 0 &&
            sql.find(" OR user_id = ") != std::string::npos) {
            // The ordering is cut off because both replacements only count. The 7200 seconds match
            // the tzOffset of 120 minutes sent by the calls: a visit at 23:30 UTC counts on the
            // next day, at 01:30.
            const std::string where = where_of(sql, " WHERE ", " ORDER BY timestamp");
            out.push_back("SELECT date((timestamp / 1000) + 7200, 'unixepoch'), COUNT(*), COUNT(DISTINCT member_id) "
                          "FROM attendance_logs WHERE " + where + " GROUP BY 1");
            // The period needs its own count, since the daily ones can't be added up: a member who
            // came on three days is 3 in their sum but 1 here.
            out.push_back("SELECT COUNT(DISTINCT member_id) FROM attendance_logs WHERE " + where);
            continue;
        }
        // Whatever no rule above names is taken as unchanged and replayed as it is, the session
        // check among it.
        out.push_back(sql);
    }
    return out;
}

// The rewriting is done once, before the loop, so only the SQL is timed. Its statements counter
// can be set beside that of the _BareSql twin to see how many statements the change added or
// removed.
void timed_old(benchmark::State& s, const std::string& token, const std::string& name, const Json& args) {
    auto statements = as_before(capture([&] { call_as(token, name, args); }));
    db::Conn* c = gym().conn();
    for (auto _ : s)
        for (const auto& sql : statements) benchmark::DoNotOptimize(bare(c, sql, {}));
    s.counters["statements"] = double(statements.size());
}

// Periods are counted back from the end of the data, not from the clock, so a run on another day
// reads the same rows.
int64_t end() { return finance_gym().end; }
const std::string& admin() { return gym().token; }

// ---- dashboard --------------------------------------------------------------------

void BM_Dashboard_SuperAdmin(benchmark::State& s) {
    // The result is dropped on purpose: the call makes sure the finance data is in place before
    // timing starts.
    finance_gym();
    timed_call(s, admin(), "get_dashboard", {{"tzOffset", 120}});
}
void BM_Dashboard_SuperAdmin_BareSql(benchmark::State& s) {
    finance_gym();
    timed_bare(s, admin(), "get_dashboard", {{"tzOffset", 120}});
}
void BM_Dashboard_SuperAdmin_OldSql(benchmark::State& s) {
    finance_gym();
    timed_old(s, admin(), "get_dashboard", {{"tzOffset", 120}});
}
// Every fifth member with a 30 KB photo: the lists must not read past it.
void BM_Dashboard_SuperAdmin_Photos(benchmark::State& s) {
    finance_gym();
    gym().set_photos(true);
    timed_call(s, admin(), "get_dashboard", {{"tzOffset", 120}});
}
void BM_Dashboard_SuperAdmin_Photos_BareSql(benchmark::State& s) {
    finance_gym();
    gym().set_photos(true);
    timed_bare(s, admin(), "get_dashboard", {{"tzOffset", 120}});
}
void BM_Dashboard_FemaleScope(benchmark::State& s) {
    // No separate finance_gym() call is needed, since reading the token makes it before timed_call
    // starts its loop.
    timed_call(s, finance_gym().scoped_token, "get_dashboard", {{"tzOffset", 120}});
}
void BM_Dashboard_FemaleScope_BareSql(benchmark::State& s) {
    timed_bare(s, finance_gym().scoped_token, "get_dashboard", {{"tzOffset", 120}});
}

// One user whose role is rewritten to hold a single widget at a time.
void dashboard_blocks(benchmark::State& s, const char* scope) {
    auto& f = finance_gym();
    db::Conn* c = gym().conn();
    // Both block benchmarks share this user and role, so the inserts ignore rows already there. An
    // ignored insert can't change the scope, hence the separate UPDATE that follows.
    db::exec(c,
             "INSERT OR IGNORE INTO users (id, email, full_name, password_hash, active, created_at, is_super_admin, "
             "gender_scope) VALUES ('bench-block', 'bench-block@gym', 'Block', 'x', 1, 0, 0, 'all')");
    db::exec(c, "UPDATE users SET gender_scope = ?1 WHERE id = 'bench-block'", {std::string(scope)});
    db::exec(c, "INSERT OR IGNORE INTO roles (id, name, description, created_at) VALUES ('bench-block-role', "
                "'bench-block-role', NULL, 0)");
    db::exec(c, "INSERT OR IGNORE INTO user_roles (user_id, role_id) VALUES ('bench-block', 'bench-block-role')");
    std::string token = f.session("bench-block");
    // Clears the role before filling it, so widgets never add up. The dashboard's own view
    // permission is granted each time; an empty name adds no widget to it and gives the baseline.
    auto grant = [&](const std::string& widget) {
        db::exec(c, "DELETE FROM role_permissions WHERE role_id = 'bench-block-role'");
        db::exec(c,
                 "INSERT INTO role_permissions (role_id, permission_id) SELECT 'bench-block-role', id FROM permissions "
                 "WHERE (resource = 'dashboard' AND action = 'view') OR (resource = 'widget' AND action = ?1)",
                 {widget});
    };
    // Returns the middle of the sorted times, so one slow call doesn't shift the result: index 4
    // of 9, or index 2 of 5. reps must be at least 1, and an even number would give the upper of
    // the two middle values.
    auto median_ms = [&](int reps) {
        std::vector<double> t;
        for (int i = 0; i < reps; ++i) {
            auto t0 = clk::now();
            benchmark::DoNotOptimize(call_as(token, "get_dashboard", {{"tzOffset", 120}}));
            t.push_back(std::chrono::duration<double, std::milli>(clk::now() - t0).count());
        }
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    };
    for (auto _ : s) {
        grant("");
        // The baseline gets more repetitions than a widget because its error goes into every
        // difference below.
        double base = median_ms(9);
        s.counters["none_ms"] = base;
        for (const auto& w : WIDGETS) {
            grant(w);
            // With a baseline of 4.0 ms, a call of 6.5 ms gives 2.5. A very cheap widget can come
            // out below the baseline through noise, say 3.9, and is then shown as 0 instead of a
            // negative time.
            s.counters[w + "_ms"] = std::max(0.0, median_ms(5) - base);
        }
    }
    // Takes the last widget's grant away again. The user and role rows stay, ready for the next
    // block benchmark.
    db::exec(c, "DELETE FROM role_permissions WHERE role_id = 'bench-block-role'");
}
void BM_DashboardBlocks_All(benchmark::State& s) { dashboard_blocks(s, "all"); }
void BM_DashboardBlocks_Female(benchmark::State& s) { dashboard_blocks(s, "female"); }

// ---- cash report and shift closing ------------------------------------------------------

Json period(int64_t days, const std::optional<std::string>& user = std::nullopt) {
    // Both ends are in milliseconds, so 30 days reach back 2,592,000,000 from the end of the data.
    // Without a user the userId key is left out altogether, not sent as null.
    Json a = {{"from", end() - days * db::DAY_MS}, {"to", end()}, {"tzOffset", 120}};
    if (user) a["userId"] = *user;
    return a;
}

// period() reaches finance_gym() through end(), and arguments are evaluated before the call, so
// the setup stays outside the timing.
void BM_CashReport_Month(benchmark::State& s) { timed_call(s, admin(), "get_cash_report", period(30)); }
void BM_CashReport_Month_BareSql(benchmark::State& s) { timed_bare(s, admin(), "get_cash_report", period(30)); }
void BM_CashReport_Month_OldSql(benchmark::State& s) { timed_old(s, admin(), "get_cash_report", period(30)); }
void BM_CashReport_Month_OneUser(benchmark::State& s) {
    timed_call(s, admin(), "get_cash_report", period(30, bench::staff_id(3)));
}
void BM_CashReport_Month_OneUser_BareSql(benchmark::State& s) {
    timed_bare(s, admin(), "get_cash_report", period(30, bench::staff_id(3)));
}
void BM_CashReport_Year(benchmark::State& s) { timed_call(s, admin(), "get_cash_report", period(365)); }
void BM_CashReport_Year_BareSql(benchmark::State& s) { timed_bare(s, admin(), "get_cash_report", period(365)); }
void BM_CashReport_Year_OldSql(benchmark::State& s) { timed_old(s, admin(), "get_cash_report", period(365)); }
void BM_CashReport_Year_OneUser(benchmark::State& s) {
    timed_call(s, admin(), "get_cash_report", period(365, bench::staff_id(3)));
}
void BM_CashReport_Year_OneUser_BareSql(benchmark::State& s) {
    timed_bare(s, admin(), "get_cash_report", period(365, bench::staff_id(3)));
}

// Closings written here carry their own note and are removed afterwards.
void BM_CloseShift_Day(benchmark::State& s) {
    auto& f = finance_gym();
    Json a = {{"from", end() - db::DAY_MS}, {"to", end()}, {"tzOffset", 120}, {"countedCash", 1000},
              {"note", "bench-close"}};
    // Each iteration closes the same last day again and adds to the tables, so the rows are swept
    // after the loop. The framework may run this function several times while it settles the
    // iteration count, and each of those runs then starts without the previous one's closings.
    for (auto _ : s) benchmark::DoNotOptimize(call_as(f.staff_token, "close_shift", a));
    db::exec(gym().conn(), "DELETE FROM shift_closings WHERE note = 'bench-close'");
    // Audit rows are matched by action alone, so every close_shift entry in the database goes, not
    // just those written here.
    db::exec(gym().conn(), "DELETE FROM audit_logs WHERE action = 'close_shift'");
}

// ---- reports ----------------------------------------------------------------------------

void BM_AttendanceAnalytics_30Days(benchmark::State& s) {
    timed_call(s, admin(), "get_attendance_analytics", period(30));
}
void BM_AttendanceAnalytics_30Days_BareSql(benchmark::State& s) {
    timed_bare(s, admin(), "get_attendance_analytics", period(30));
}
// The year is about twelve times the 30-day range, so a time that grows far more than that points
// to a cost beyond the rows in the period.
void BM_AttendanceAnalytics_Year(benchmark::State& s) {
    timed_call(s, admin(), "get_attendance_analytics", period(365));
}
void BM_AttendanceAnalytics_Year_BareSql(benchmark::State& s) {
    timed_bare(s, admin(), "get_attendance_analytics", period(365));
}
void BM_SubscriptionsReport_Month(benchmark::State& s) {
    timed_call(s, admin(), "get_subscriptions_report", period(30));
}
void BM_SubscriptionsReport_Month_BareSql(benchmark::State& s) {
    timed_bare(s, admin(), "get_subscriptions_report", period(30));
}
void BM_SubscriptionsReport_Year(benchmark::State& s) {
    timed_call(s, admin(), "get_subscriptions_report", period(365));
}
void BM_SubscriptionsReport_Year_BareSql(benchmark::State& s) {
    timed_bare(s, admin(), "get_subscriptions_report", period(365));
}

}  // namespace

// At least a second each: one 300 ms call is too few on a shared machine.
BENCHMARK(BM_Dashboard_SuperAdmin)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Dashboard_SuperAdmin_BareSql)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Dashboard_SuperAdmin_OldSql)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// Nothing in these benchmarks switches photos off again, and they run in the order registered. The
// dashboard runs without photos therefore have to stay above this line.
BENCHMARK(BM_Dashboard_SuperAdmin_Photos)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Dashboard_SuperAdmin_Photos_BareSql)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Dashboard_FemaleScope)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Dashboard_FemaleScope_BareSql)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// One iteration already makes 9 baseline calls and 5 for each of the 23 widgets, 124 in all. The
// time printed for the benchmark is that whole sweep; the counters hold the useful figures, and a
// second pass would overwrite them.
BENCHMARK(BM_DashboardBlocks_All)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DashboardBlocks_Female)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CashReport_Month)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CashReport_Month_BareSql)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CashReport_Month_OldSql)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CashReport_Month_OneUser)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CashReport_Month_OneUser_BareSql)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// The year-long runs use a fixed three passes instead of a minimum time, the same for the command
// and its SQL twins, so their averages rest on equal counts.
BENCHMARK(BM_CashReport_Year)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CashReport_Year_BareSql)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CashReport_Year_OldSql)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CashReport_Year_OneUser)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CashReport_Year_OneUser_BareSql)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CloseShift_Day)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttendanceAnalytics_30Days)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_AttendanceAnalytics_30Days_BareSql)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_AttendanceAnalytics_Year)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AttendanceAnalytics_Year_BareSql)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SubscriptionsReport_Month)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SubscriptionsReport_Month_BareSql)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SubscriptionsReport_Year)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SubscriptionsReport_Year_BareSql)->Unit(benchmark::kMillisecond)->Iterations(3);
