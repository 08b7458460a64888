// The day-pass report of a range of visit dates: counts, revenue, splits by day and by
// method, every pass with its visit count, and the visitor groups.
#include "auth/ctx.hpp"
#include "daypass/daypass.hpp"
#include "db/i18n.hpp"
#include "state/app_state.hpp"

namespace daypass {

DayPassReport get_day_pass_report(AppState& st, const std::string& token, const std::string& from,
                                  const std::string& to) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require_any({{"reports", "view"}, {"daypass", "view"}});
    if (!valid_date_arg(from) || !valid_date_arg(to)) throw CommandError(i18n::tr("تاريخ غير صحيح", "Invalid date"));
    db::Conn* c = ctx.conn();
    // Every query below appends this text and binds the same ps, so each must call day_passes "d".
    // Both dates are inclusive, and the scope is ?3 because exactly two values precede it.
    std::string where = " WHERE d.visit_date >= ?1 AND d.visit_date <= ?2";
    db::Params ps{from, to};
    if (ctx.gender_scope) {
        where += " AND d.gender = ?3";
        ps.push_back(*ctx.gender_scope);
    }
    auto triple = [](const db::Stmt& s) { return Json::array({s.text(0), s.i64(1), s.i64(2)}); };

    DayPassReport r;
    // No LIMIT here, unlike the list, because the totals below are added up from these rows.
    r.rows = db::collect<DayPassRow>(c, std::string(PASS_SELECT) + where + " ORDER BY d.visit_date DESC, d.created_at DESC",
                                     ps, map_row);
    r.byDay = db::collect<Json>(c,
                                "SELECT d.visit_date, COUNT(*), COALESCE(SUM(d.price), 0) FROM day_passes d" + where +
                                    " GROUP BY d.visit_date ORDER BY d.visit_date ASC",
                                ps, triple);
    r.byMethod = db::collect<Json>(
        c, "SELECT d.method, COUNT(*), COALESCE(SUM(d.price), 0) FROM day_passes d" + where + " GROUP BY d.method", ps,
        triple);
    // The prefixes keep a name made of digits apart from an equal phone. MAX skips NULL, so one
    // linked pass is enough to give the whole group its member. The visits here are those in the
    // range, while a row's visit count spans the whole table.
    r.visitors = db::collect<DayPassVisitor>(
        c,
        "SELECT MAX(d.full_name), MAX(d.phone), MAX(d.gender), COUNT(*) AS n, COALESCE(SUM(d.price), 0) AS total, "
        "MIN(d.visit_date), MAX(d.visit_date), MAX(d.member_id) FROM day_passes d" +
            where +
            " GROUP BY CASE WHEN d.phone IS NULL OR d.phone = '' THEN 'n:' || d.full_name ELSE 'p:' || d.phone END "
            "ORDER BY n DESC, total DESC",
        ps, [](const db::Stmt& s) {
            return DayPassVisitor{s.text(0), s.opt_text(1), s.text(2),     s.i64(3),
                                  s.i64(4),  s.text(5),     s.text(6),     s.opt_text(7)};
        });

    r.count = int64_t(r.rows.size());
    for (const auto& row : r.rows) {
        r.revenue = db::checked_add(r.revenue, row.price);
        if (row.gender == "male") ++r.male;
    }
    // The remainder, so the two genders always add up to count.
    r.female = r.count - r.male;
    r.uniqueVisitors = int64_t(r.visitors.size());
    // Counts visitors, not passes: three visits of one converted guest add 1.
    for (const auto& v : r.visitors)
        if (v.memberId) ++r.converted;
    // Whole-number division drops the fraction: 100 over 3 passes gives 33. An empty range gives 0
    // instead of dividing by zero.
    r.avgPrice = r.count ? r.revenue / r.count : 0;
    return r;
}

}  // namespace daypass
