// The home dashboard: one read of the gym's figures, series and lists, block by block
// under the widget permissions. A block the caller does not hold runs no query.
#include <algorithm>
#include <array>
#include <map>

#include <sqlite3.h>

#include "auth/ctx.hpp"
#include "finance/finance.hpp"
#include "members/photo.hpp"
#include "state/app_state.hpp"

namespace finance {

MiniMember mini(const db::Stmt& s) {
    MiniMember m;
    m.id = s.text(0);
    m.name = s.text(1);
    m.phone = s.text(2);
    m.photo = members::photo_address(m.id, s.i64(3) != 0);
    m.endDate = s.text(4);
    m.remaining = s.i64(5);
    m.lastVisit = s.opt_i64(6);
    return m;
}

namespace {

constexpr std::array<const char*, 23> WIDGETS = {
    "kpi_members",    "kpi_checkins",   "kpi_new_members",      "kpi_expiring", "kpi_revenue_today",
    "kpi_revenue_month", "kpi_pos_today", "kpi_debts",          "chart_revenue", "chart_checkins",
    "heatmap_peak",   "goal_progress",  "list_expiring",        "list_at_risk", "list_debts",
    "list_low_stock", "list_birthdays", "list_recent_checkins", "top_products", "packages_split",
    "leaderboard",    "churn_radar",    "crowd_meter",
};

// The member columns of a list row, read from a keyed sub-select `k` joined back to
// `members m`: the sub-select orders and limits on narrow columns, and the latest visit
// (one index seek each) is looked up only for the rows that are returned.
constexpr std::string_view MINI_OF_KEYED =
    "SELECT m.id, m.full_name, m.phone_number, (typeof(m.photo) <> 'null'), m.subscription_end_date, m.remaining_amount, "
    "(SELECT MAX(a.timestamp) FROM attendance_logs a WHERE a.member_id = m.id) FROM members m JOIN (";

// Local calendar of one call.
struct Calendar {
    int64_t now, today_start, tomorrow_start, month_start, prev_month_start;
    std::string today, today_plus_7, today_minus_3;
};

int64_t first_of_month_ms(const std::string& date, int64_t tz_min) {
    auto ms = db::parse_date_ms(date.substr(0, 8) + "01", tz_min);
    if (!ms) throw CommandError(db::msg_overflow());
    return *ms;
}

Calendar calendar(int64_t tz_min) {
    const int64_t tz = db::offset_ms(tz_min);
    Calendar k;
    k.now = db::now_ms();
    k.today_start = local_midnight(k.now, tz);
    k.tomorrow_start = db::checked_add(k.today_start, db::DAY_MS);
    k.today = db::local_date_str(k.now, tz_min);
    k.month_start = first_of_month_ms(k.today, tz_min);
    k.prev_month_start = first_of_month_ms(db::local_date_str(k.month_start - 1, tz_min), tz_min);
    k.today_plus_7 = db::add_days_str(k.today, 7);
    k.today_minus_3 = db::add_days_str(k.today, -3);
    return k;
}

// The month's best sellers: its completed order lines read once and summed per product
// here, and only the eight shown named from the products (the current name, else the
// greatest name on the lines). Grouping in the engine sorted every line with its name.
// Ids and names are kept as stored and compared byte by byte, as the engine groups and
// compares them, and read out only for the eight shown; equal quantities keep the order
// the grouped statement gave them: product id descending.
std::vector<Bucket> top_products(db::Conn* c, int64_t month_start) {
    struct Sold {
        std::optional<std::string> line_name;   // as stored
        db::MoneySum amount;
        int64_t qty = 0;
    };
    std::map<std::string, Sold, std::less<>> sold;
    db::Stmt lines(c,
                   "SELECT oi.product_id, oi.product_name, oi.quantity, oi.unit_price FROM order_items oi "
                   "JOIN orders o ON o.id = oi.order_id WHERE o.created_at >= ?1 AND o.payment_status = 'completed'");
    lines.bind_all({month_start});
    sqlite3_stmt* r = lines.raw();
    auto raw = [r](int col) {
        return std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(r, col)), size_t(sqlite3_column_bytes(r, col)));
    };
    while (lines.step()) {
        if (sqlite3_column_type(r, 0) != SQLITE_TEXT) lines.text(0);   // fails as reading it would
        const std::string_view id = raw(0);
        auto it = sold.find(id);
        if (it == sold.end()) it = sold.emplace(std::string(id), Sold{}).first;
        Sold& s = it->second;
        if (!lines.is_null(1)) {
            if (sqlite3_column_type(r, 1) != SQLITE_TEXT) lines.text(1);
            const std::string_view name = raw(1);
            if (!s.line_name || name > *s.line_name) s.line_name.emplace(name);
        }
        const int64_t qty = lines.i64(2);
        s.amount += db::saturate(__int128(qty) * lines.i64(3));   // a line beyond 64 bits reads its bound, as in the engine
        s.qty = db::checked_add(s.qty, qty);
    }
    std::vector<std::pair<const std::string*, Sold*>> ranked;
    for (auto it = sold.rbegin(); it != sold.rend(); ++it) ranked.emplace_back(&it->first, &it->second);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second->qty > b.second->qty; });
    if (ranked.size() > 8) ranked.resize(8);
    std::vector<Bucket> out;
    db::Stmt product(c, "SELECT name FROM products WHERE id = ?1");
    for (auto& [id, s] : ranked) {
        const std::string key = db::sanitize_utf8(*id);
        product.reset();
        sqlite3_bind_text(product.raw(), 1, id->data(), int(id->size()), SQLITE_TRANSIENT);
        std::optional<std::string> label = product.step() ? product.opt_text(0) : std::nullopt;
        if (!label && s->line_name) label = db::sanitize_utf8(*s->line_name);
        out.push_back(Bucket{key, std::move(label), s->amount.get(), s->qty});
    }
    return out;
}

}  // namespace

Dashboard get_dashboard(AppState& st, const std::string& token, int64_t tzOffset) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("dashboard", "view");
    db::Conn* c = ctx.conn();
    const Calendar k = calendar(tzOffset);
    const int64_t day = db::DAY_MS;

    Dashboard d;
    for (const char* w : WIDGETS)
        if (ctx.can("widget", w)) d.widgets.emplace_back(w);
    auto has = [&](const char* w) { return ctx.can("widget", w); };

    // Member queries keep to the caller's gender: `scope(n)` is the condition on ?n,
    // and `ps(...)` appends the bound gender to a parameter list.
    const bool scoped = ctx.gender_scope.has_value();
    auto scope = [&](int n, std::string_view col = "m.gender") {
        return scoped ? " AND " + std::string(col) + " = ?" + std::to_string(n) : std::string();
    };
    auto ps = [&](db::Params p) {
        if (scoped) p.push_back(*ctx.gender_scope);
        return p;
    };
    auto fig = [&](const std::string& sql, const db::Params& p) { return db::q_i64(c, sql, p); };
    auto payments_sum = [&](int64_t from, int64_t to) {
        return fig("SELECT COALESCE(money_sum(amount), 0) FROM payments WHERE created_at >= ?1 AND created_at < ?2", {from, to});
    };
    auto pos_sum = [&](int64_t from, int64_t to) {
        return fig("SELECT COALESCE(money_sum(amount), 0) FROM payments WHERE created_at >= ?1 AND created_at < ?2 "
                   "AND kind IN ('pos', 'refund')",
                   {from, to});
    };
    auto visits = [&](int64_t from, int64_t to) {
        return fig("SELECT COUNT(*) FROM attendance_logs WHERE timestamp >= ?1 AND timestamp < ?2", {from, to});
    };
    auto keyed_list = [&](const std::string& keyed_sql, const std::string& order, const db::Params& p) {
        return db::collect<MiniMember>(c, std::string(MINI_OF_KEYED) + keyed_sql + ") k ON k.id = m.id ORDER BY " + order,
                                       p, mini);
    };

    if (has("kpi_members")) {
        d.totalMembers = fig("SELECT COUNT(*) FROM members m WHERE 1" + scope(1), ps({}));
        d.activeMembers = fig("SELECT COUNT(*) FROM members m WHERE m.subscription_end_date >= ?1" + scope(2), ps({k.today}));
        d.expiredMembers = db::checked_sub(*d.totalMembers, *d.activeMembers);
    }
    if (has("kpi_checkins")) {
        d.checkinsToday = visits(k.today_start, k.tomorrow_start);
        d.checkinsYesterday = visits(k.today_start - day, k.today_start);
        d.checkinsWeek = visits(k.today_start - 6 * day, k.tomorrow_start);
        d.insideNow = fig("SELECT COUNT(DISTINCT member_id) FROM attendance_logs WHERE timestamp >= ?1",
                          {k.now - 5'400'000});
    }
    if (has("kpi_new_members")) {
        const char* sql = "SELECT COUNT(*) FROM subscriptions WHERE kind = ?1 AND created_at >= ?2";
        d.newMembersToday = fig(sql, {std::string("new"), k.today_start});
        d.newMembersMonth = fig(sql, {std::string("new"), k.month_start});
        d.renewalsMonth = fig(sql, {std::string("renewal"), k.month_start});
    }
    if (has("kpi_expiring") || has("list_expiring")) {
        d.expiring7 = fig("SELECT COUNT(*) FROM members m WHERE m.subscription_end_date >= ?1 "
                          "AND m.subscription_end_date <= ?2" + scope(3),
                          ps({k.today, k.today_plus_7}));
        d.expiringToday = fig("SELECT COUNT(*) FROM members m WHERE m.subscription_end_date = ?1" + scope(2), ps({k.today}));
    }
    if (has("kpi_revenue_today")) {
        d.revenueToday = payments_sum(k.today_start, k.tomorrow_start);
        d.revenueYesterday = payments_sum(k.today_start - day, k.today_start);
    }
    if (has("kpi_revenue_month") || has("goal_progress")) {
        d.revenueMonth = payments_sum(k.month_start, k.tomorrow_start);
        d.revenueLastMonth = payments_sum(k.prev_month_start, k.month_start);
        d.expensesMonth = fig("SELECT COALESCE(money_sum(amount), 0) FROM expenses WHERE created_at >= ?1", {k.month_start});
    }
    if (has("goal_progress")) d.monthlyTarget = db::get_setting_i64(c, "monthly_target", 0);
    if (has("kpi_pos_today")) {
        d.posToday = pos_sum(k.today_start, k.tomorrow_start);
        d.posMonth = pos_sum(k.month_start, k.tomorrow_start);
    }
    if (has("kpi_debts") || has("list_debts")) {
        d.debtsTotal = fig("SELECT COALESCE(money_sum(m.remaining_amount), 0) FROM members m WHERE m.remaining_amount > 0" +
                               scope(1),
                           ps({}));
        d.debtors = fig("SELECT COUNT(*) FROM members m WHERE m.remaining_amount > 0" + scope(1), ps({}));
    }
    if (has("chart_revenue")) {
        // One pass over the 30 days' payments (in time order, from the index that holds
        // their kinds and amounts), summed per day here, gives the same sums as two queries
        // a day; the engine's grouping sorted them first.
        const int64_t from = k.today_start - 29 * day;
        std::vector<SeriesPoint> s(30);
        for (int64_t i = 0; i < 30; ++i) s[size_t(i)].label = db::local_date_str(from + i * day, tzOffset);
        try {
            db::Stmt q(c,
                       "SELECT created_at, amount, CASE WHEN kind IN ('pos', 'refund') THEN 1 ELSE 0 END FROM payments "
                       "WHERE created_at >= ?1 AND created_at < ?2");
            q.bind_all({from, k.tomorrow_start});
            std::vector<db::MoneySum> all(30), shop(30);
            while (q.step()) {
                const int64_t i = (q.i64(0) - from) / day;
                if (i < 0 || i >= 30) continue;
                const int64_t amount = q.i64(1);
                all[size_t(i)] += amount;
                if (q.i64(2)) shop[size_t(i)] += amount;
            }
            for (size_t i = 0; i < 30; ++i) {
                s[i].a = db::saturate(__int128(all[i].get()) - shop[i].get());
                s[i].b = shop[i].get();
            }
        } catch (const CommandError&) {
            // A failing figure reads 0, as each day's sums would.
            for (auto& p : s) p.a = p.b = 0;
        }
        d.revenueSeries = std::move(s);
    }
    if (has("chart_checkins")) {
        const int64_t from = k.today_start - 13 * day;
        std::vector<SeriesPoint> s(14);
        for (int64_t i = 0; i < 14; ++i) s[size_t(i)].label = db::local_date_str(from + i * day, tzOffset);
        // The instants of the 14 days read from their indexes and counted per day here.
        auto per_day = [&](const char* sql, int64_t SeriesPoint::*field) {
            try {
                db::Stmt q(c, sql);
                q.bind_all({from, k.tomorrow_start});
                std::vector<int64_t> n(14);
                while (q.step()) {
                    const int64_t i = (q.i64(0) - from) / day;
                    if (i >= 0 && i < 14) n[size_t(i)] += 1;
                }
                for (size_t i = 0; i < 14; ++i) s[i].*field = n[i];
            } catch (const CommandError&) {
                for (auto& p : s) p.*field = 0;
            }
        };
        per_day("SELECT timestamp FROM attendance_logs WHERE timestamp >= ?1 AND timestamp < ?2 ORDER BY timestamp",
                &SeriesPoint::a);
        per_day("SELECT created_at FROM subscriptions WHERE created_at >= ?1 AND created_at < ?2", &SeriesPoint::b);
        d.checkinsSeries = std::move(s);
    }
    if (has("heatmap_peak")) d.heatmap = visit_heatmap(c, k.today_start - 29 * day, k.tomorrow_start, tzOffset);
    if (has("list_expiring")) {
        d.expiring = keyed_list("SELECT id FROM members WHERE subscription_end_date >= ?1 AND subscription_end_date <= ?2" +
                                    scope(3, "gender") + " ORDER BY subscription_end_date, id LIMIT 30",
                                "m.subscription_end_date, m.id", ps({k.today, k.today_plus_7}));
        d.recentlyExpired =
            keyed_list("SELECT id FROM members WHERE subscription_end_date >= ?1 AND subscription_end_date < ?2" +
                           scope(3, "gender") + " ORDER BY subscription_end_date DESC, id LIMIT 30",
                       "m.subscription_end_date DESC, m.id", ps({k.today_minus_3, k.today}));
    }
    if (has("list_at_risk")) {
        int64_t days = db::get_setting_i64(c, "at_risk_days", 10);
        if (days < 2) days = 1;
        const int64_t cutoff = db::checked_sub(k.now, db::checked_mul(days, day));
        // Never-seen members first (NULL sorts first), then the longest absent. The latest
        // visit of each active member is one seek; the candidates come from the end-date
        // index alone, and only the thirty kept are joined back for their details.
        d.atRisk = db::collect<MiniMember>(
            c,
            "WITH active AS MATERIALIZED (SELECT m.id, "
            "(SELECT MAX(a.timestamp) FROM attendance_logs a WHERE a.member_id = m.id) AS lv "
            "FROM members m WHERE m.subscription_end_date >= ?1" +
                scope(3) +
                ") SELECT m.id, m.full_name, m.phone_number, (typeof(m.photo) <> 'null'), m.subscription_end_date, "
                "m.remaining_amount, k.lv FROM (SELECT id, lv FROM active WHERE lv IS NULL OR lv < ?2 "
                "ORDER BY lv LIMIT 30) k JOIN members m ON m.id = k.id ORDER BY k.lv",
            ps({k.today, cutoff}), mini);
    }
    if (has("list_debts"))
        d.debts = keyed_list("SELECT id, remaining_amount FROM members WHERE remaining_amount > 0" + scope(1, "gender") +
                                 " ORDER BY remaining_amount DESC LIMIT 30",
                             "k.remaining_amount DESC", ps({}));
    if (has("list_birthdays"))
        d.birthdays = keyed_list("SELECT id FROM members WHERE substr(birth_date, 6, 5) = ?1" + scope(2, "gender"), "m.id",
                                 ps({k.today.substr(5, 5)}));
    // CROSS JOIN keeps the visits outermost, read newest first from their index until
    // twelve are found; the planner otherwise walks every member and sorts.
    if (has("list_recent_checkins"))
        d.recentCheckins = db::collect<MiniMember>(
            c,
            "SELECT m.id, m.full_name, m.phone_number, (typeof(m.photo) <> 'null'), m.subscription_end_date, "
            "m.remaining_amount, a.timestamp FROM attendance_logs a CROSS JOIN members m ON m.id = a.member_id WHERE 1" +
                scope(1) + " ORDER BY a.timestamp DESC LIMIT 12",
            ps({}), mini);
    auto bucket = [](const db::Stmt& s) { return Bucket{s.text(0), s.opt_text(1), s.i64(2), s.i64(3)}; };
    if (has("list_low_stock"))
        d.lowStock = db::collect<Bucket>(c,
                                         "SELECT id, name, stock_quantity, min_stock_alert FROM products "
                                         "WHERE active = 1 AND stock_quantity <= min_stock_alert "
                                         "ORDER BY stock_quantity LIMIT 20",
                                         {}, bucket);
    if (has("top_products")) d.topProducts = top_products(c, k.month_start);
    // Grouped on the end-date index alone, then one package lookup per group.
    if (has("packages_split"))
        d.packagesSplit = db::collect<Bucket>(
            c,
            "SELECT g.pkg, p.name, g.amount, g.n FROM (SELECT COALESCE(m.package_id, 'custom') AS pkg, "
            "money_sum(m.subscription_price) AS amount, COUNT(*) AS n FROM members m WHERE m.subscription_end_date >= ?1" +
                scope(2) +
                " GROUP BY pkg) g LEFT JOIN packages p ON p.id = g.pkg AND g.pkg <> 'custom' ORDER BY g.n DESC",
            ps({k.today}), bucket);
    if (has("leaderboard")) {
        // Its rows already carry photo addresses.
        d.leaderboard = members::leaderboard(c, k.month_start, k.tomorrow_start, tzOffset, 10);
    }
    if (has("kpi_members"))
        d.frozenNow = fig("SELECT COUNT(DISTINCT member_id) FROM subscription_freezes WHERE status IN ('active', 'scheduled') "
                          "AND start_date <= ?1 AND end_date >= ?1",
                          {k.today});
    if (has("list_expiring")) {
        const int64_t threshold = db::get_setting_i64(c, "low_sessions_alert", 2);
        d.lowSessions = keyed_list("SELECT id, sessions_total - sessions_used AS left_n FROM members "
                                   "WHERE sessions_total > 0 AND sessions_total - sessions_used <= ?1 "
                                   "AND +subscription_end_date >= ?2" +
                                       scope(3, "gender") + " ORDER BY sessions_total - sessions_used LIMIT 30",
                                   "k.left_n", ps({threshold, k.today}));
    }
    return d;
}

}  // namespace finance
