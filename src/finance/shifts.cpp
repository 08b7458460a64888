// Shift closing: the open shift's start, the closing against the counted cash, the log.
#include "auth/ctx.hpp"
#include "finance/finance.hpp"
#include "state/app_state.hpp"

namespace finance {

// Works out where the caller's unclosed period begins: the end of their latest closing or today's
// local midnight, whichever is later. Only the caller's own closings count, so a colleague closing
// does not move it.
int64_t get_open_shift_start(AppState& st, const std::string& token, int64_t tzOffset) {
    auth::Ctx ctx = auth::ctx(st, token);
    const int64_t off = db::offset_ms(tzOffset);
    // Midnight is the caller's, returned as a UTC instant. With an offset of 10800000 ms, 21:30
    // UTC is already 00:30 local time, so the result is 21:00 UTC.
    const int64_t midnight = local_midnight(db::now_ms(), off);
    // An unreadable last closing counts as none.
    const int64_t last =
        db::q_i64(ctx.conn(), "SELECT MAX(period_to) FROM shift_closings WHERE user_id = ?1", {ctx.user_id});
    // A closing that ended today at 14:00 gives 14:00; one that ended yesterday at 22:00 gives
    // today's midnight, so the start never reaches back into an earlier local day.
    return last > midnight ? last : midnight;
}

// The period is taken as the caller gives it and is not compared with get_open_shift_start. The
// expected cash is recomputed here from the ledger, so the caller supplies only what was counted.
ShiftClosing close_shift(AppState& st, const std::string& token, int64_t from, int64_t to, int64_t tzOffset,
                         int64_t countedCash, const std::optional<std::string>& note) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("cashbox", "create");
    db::money(countedCash);
    // Always the closer's own figures, whatever else the closer may see.
    CashReport report = build_cash_report(ctx.conn(), from, to, tzOffset, ctx.user_id);

    ShiftClosing s;
    s.id = db::new_id();
    s.userId = ctx.user_id;
    s.userName = ctx.full_name;
    s.periodFrom = from;
    s.periodTo = to;
    s.expectedCash = report.totals.expectedCash;
    s.countedCash = countedCash;
    // Subtracting in 128 bits cannot overflow, even for operands at opposite ends of the 64-bit
    // range; saturate then brings the result back to the stored width.
    s.difference = db::saturate(__int128(countedCash) - s.expectedCash);
    s.totalIncome = report.totals.income;
    s.totalExpenses = report.totals.expenses;
    s.checkins = report.totals.checkins;
    s.note = note;
    s.createdAt = db::now_ms();
    // The closing and its audit row stand or fall together, in one commit (one sync).
    db::Tx tx(ctx.conn());
    db::exec(ctx.conn(),
             "INSERT INTO shift_closings (id, user_id, period_from, period_to, expected_cash, counted_cash, difference, "
             "total_income, total_expenses, checkins, note, created_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
             {s.id, s.userId, s.periodFrom, s.periodTo, s.expectedCash, s.countedCash, s.difference, s.totalIncome,
              s.totalExpenses, s.checkins, db::opt(s.note), s.createdAt});
    db::log_audit(ctx.conn(), ctx.user_id, "close_shift", "cashbox", s.id,
                  "expected " + std::to_string(s.expectedCash) + " counted " + std::to_string(s.countedCash));
    tx.commit();
    return s;
}

// Callers without the view_all right get only their own closings, newest first. A missing limit
// means 100 rows.
std::vector<ShiftClosing> get_shift_closings(AppState& st, const std::string& token,
                                             const std::optional<int64_t>& limit) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("cashbox", "view");
    const int64_t all = ctx.can("cashbox", "view_all") ? 1 : 0;
    // As the engine's LIMIT: 0 gives nothing, a negative value every row.
    return db::collect<ShiftClosing>(
        ctx.conn(),
        "SELECT s.id, s.user_id, u.full_name, s.period_from, s.period_to, s.expected_cash, s.counted_cash, "
        "s.difference, s.total_income, s.total_expenses, s.checkins, s.note, s.created_at "
        "FROM shift_closings s LEFT JOIN users u ON u.id = s.user_id "
        "WHERE (?1 = 1 OR s.user_id = ?2) ORDER BY s.created_at DESC LIMIT ?3",
        {all, ctx.user_id, limit.value_or(100)}, [](const db::Stmt& r) {
            // Filled by position, so the select's columns, these reads and the field order of
            // ShiftClosing must agree. Swapping two integer fields in the struct would still
            // compile and would silently exchange their values.
            return ShiftClosing{r.text(0),  r.text(1),  r.opt_text(2), r.i64(3),      r.i64(4),
                                r.i64(5),   r.i64(6),   r.i64(7),      r.i64(8),      r.i64(9),
                                r.i64(10),  r.opt_text(11), r.i64(12)};
        });
}

}  // namespace finance
