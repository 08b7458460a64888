// Lockers rented by the month. A rental is the member and two dates on the locker
// row; its money goes to the ledger and the audit log keeps who rented what.
#include <algorithm>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "features/features.hpp"
#include "state/app_state.hpp"

namespace features {

std::string member_name(db::Conn* c, const std::string& member_id) {
    try {
        auto n = db::query_opt<std::string>(c, "SELECT full_name FROM members WHERE id = ?1", {member_id},
                                            [](db::Stmt& s) { return s.text(0); });
        return n.value_or("");
    } catch (const CommandError&) {
        // The name is only a label for callers such as assign_locker, so a failed read gives a
        // blank one instead of stopping them. Exceptions other than CommandError still pass
        // through.
        return "";
    }
}

std::vector<Locker> get_lockers(AppState& st, const std::string& token) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("lockers", "view");
    // The LEFT JOIN keeps free lockers in the list. Numbers are stored as text, so the cast puts 9
    // before 10; the plain text then settles ties.
    return db::collect<Locker>(
        ctx.conn(),
        "SELECT l.id, l.number, l.size, l.price_month, l.member_id, m.full_name, m.phone_number, l.start_date, "
        "l.end_date, l.note FROM lockers l LEFT JOIN members m ON m.id = l.member_id "
        "ORDER BY CAST(l.number AS INTEGER), l.number",
        {}, [](db::Stmt& s) {
            return Locker{s.text(0),      s.text(1),      s.text(2),      s.i64(3),      s.opt_text(4),
                          s.opt_text(5), s.opt_text(6), s.opt_text(7), s.opt_text(8), s.opt_text(9)};
        });
}

int64_t add_lockers(AppState& st, const std::string& token, int64_t from, int64_t to, const std::string& size,
                    int64_t priceMonth) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("lockers", "create");
    // Checked: to - from over the full 64-bit range must not wrap into a small span.
    int64_t span;
    // The order of the tests matters: `span` is read only after the subtraction is known to have
    // worked. From 1 to 501 gives a span of 500 and passes as 501 lockers; from 1 to 502 is
    // refused.
    if (to < from || __builtin_sub_overflow(to, from, &span) || span >= 501)
        throw CommandError(i18n::tr("مدى أرقام غير صحيح", "Invalid number range"));
    const int64_t price = std::max<int64_t>(db::money(priceMonth), 0);
    db::Conn* c = ctx.conn();
    const int64_t now = db::now_ms();
    db::Tx tx(c);
    // OR IGNORE skips a row that clashes with a unique key, so one clash does not undo the rest of
    // the range.
    db::Stmt ins(c,
                 "INSERT OR IGNORE INTO lockers (id, number, size, price_month, created_at) "
                 "VALUES (?1, ?2, ?3, ?4, ?5)");
    int64_t added = 0;
    // Counting k from 0 keeps the loop counter in range even when `to` is the largest integer.
    for (int64_t k = 0; k <= span; ++k) {
        ins.reset();
        ins.bind_all({db::new_id(), std::to_string(from + k), size, price, now});
        // Adds up what the inserts report, so skipped rows are not counted in the result.
        added += ins.exec();
    }
    tx.commit();
    return added;
}

std::string assign_locker(AppState& st, const std::string& token, const std::string& id,
                          const std::string& memberId, int64_t months, int64_t amount,
                          const std::optional<std::string>& method) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("lockers", "create");
    ctx.guard_member(memberId);
    db::Conn* c = ctx.conn();
    const std::string today = db::today_str();

    struct Row {
        std::string number;
        std::optional<std::string> member;
        std::optional<std::string> end;
    };
    Row row = db::query_row<Row>(c, "SELECT number, member_id, end_date FROM lockers WHERE id = ?1", {id},
                                 [](db::Stmt& s) { return Row{s.text(0), s.opt_text(1), s.opt_text(2)}; });
    // A free locker passes, and so does one already held by this member, which makes the call a
    // renewal.
    if (row.member && *row.member != memberId)
        throw CommandError(i18n::tr("الخزنة دي مع عضو تاني", "This locker is with another member"));

    // An early renewal extends from the current end; a late one starts again today.
    std::string base = today;
    // With one month bought, a rental ending in 5 days now ends 35 days from today, while one that
    // ended yesterday ends 30 days from today. A free locker counts from today.
    if (row.member && row.end && !(*row.end < today)) base = *row.end;
    // 0 or a negative count becomes 1 month and 40 becomes 24. At 30 days a month, 12 months add
    // 360 days, not a calendar year.
    const int64_t m = std::clamp<int64_t>(months, 1, 24);
    const std::string end = db::add_days_str(base, db::checked_mul(m, 30));
    const int64_t paid = std::max<int64_t>(db::money(amount), 0);
    const std::string name = member_name(c, memberId);

    // The rental and its payment commit as one, so neither is kept without the other.
    db::Tx tx(c);
    // In an UPDATE, SQLite evaluates the right-hand sides against the row as it was, so the CASE
    // sees the previous member_id. NULL there means the locker was free and the start becomes
    // today; otherwise the old start date is kept, or today fills it if it was NULL.
    db::exec(c,
             "UPDATE lockers SET member_id = ?2, "
             "start_date = COALESCE(CASE WHEN member_id IS NULL THEN NULL ELSE start_date END, ?3), "
             "end_date = ?4 WHERE id = ?1",
             {id, memberId, today, end});
    // The locker's id goes with the payment, and a missing method counts as cash.
    db::record_payment(c, memberId, name, "locker", paid, method.value_or("cash"),
                       i18n::tr("خزنة " + row.number, "Locker " + row.number), id, ctx.user_id, db::now_ms());
    tx.commit();
    db::log_audit(c, ctx.user_id, "assign_locker", "lockers", id, row.number + " → " + name);
    return end;
}

void release_locker(AppState& st, const std::string& token, const std::string& id) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("lockers", "create");
    // Must run before the update, which erases the member_id that this query looks up.
    ctx.guard_member_of("SELECT member_id FROM lockers WHERE id = ?1", {id});
    // Ends the rental at once, whatever days are left; no payment is written or reversed here.
    db::exec(ctx.conn(), "UPDATE lockers SET member_id = NULL, start_date = NULL, end_date = NULL WHERE id = ?1",
             {id});
    db::log_audit(ctx.conn(), ctx.user_id, "release_locker", "lockers", id, std::nullopt);
}

void update_locker(AppState& st, const std::string& token, const std::string& id, const std::string& size,
                   int64_t priceMonth, const std::optional<std::string>& note) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("lockers", "create");
    db::money(priceMonth);
    // An absent note clears the stored one, and a negative price is saved as 0.
    db::exec(ctx.conn(), "UPDATE lockers SET size = ?2, price_month = ?3, note = ?4 WHERE id = ?1",
             {id, size, std::max<int64_t>(priceMonth, 0), db::opt(note)});
}

void delete_locker(AppState& st, const std::string& token, const std::string& id) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("lockers", "delete");
    db::Conn* c = ctx.conn();
    // The count is 0 both for a free locker and for an unknown id; in the second case the DELETE
    // simply matches nothing.
    if (db::q_i64(c, "SELECT COUNT(*) FROM lockers WHERE id = ?1 AND member_id IS NOT NULL", {id}) > 0)
        throw CommandError(i18n::tr("الخزنة دي مأجرة — فضّيها الأول", "This locker is rented — free it first"));
    db::exec(c, "DELETE FROM lockers WHERE id = ?1", {id});
}

}  // namespace features
