// Manual income, expenses and the deletion of manual ledger rows.
#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "finance/finance.hpp"
#include "state/app_state.hpp"

namespace finance {

namespace {

// Builds the text on each call instead of keeping a constant, so i18n::tr is asked at the moment
// the error is raised.
std::string msg_invalid_amount() { return i18n::tr("المبلغ غير صحيح", "Invalid amount"); }

// Kinds a desk may record by hand; anything else is plain "other".
std::string income_kind(const std::string& kind) {
    // The match is exact, so "Day_Pass" or "subscription" is stored as "other". These two kinds
    // and "other" are also what delete_payment accepts, so whatever add_income stores can be
    // removed there; extend both lists together.
    if (kind == "day_pass" || kind == "pt_session") return kind;
    return "other";
}

}  // namespace

void add_income(AppState& st, const std::string& token, const std::string& kind, int64_t amount,
                const std::optional<std::string>& method, const std::optional<std::string>& note,
                const std::optional<std::string>& customerName) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("cashbox", "create");
    if (amount < 1) throw CommandError(msg_invalid_amount());
    db::money(amount);
    std::string stored = income_kind(kind);
    // The first empty argument is the member id: such a row belongs to no member and carries only
    // the typed customer name, which PAYMENT_SELECT falls back to when its join finds no member.
    db::record_payment(ctx.conn(), std::nullopt, customerName, stored, amount, method.value_or("cash"), note,
                       std::nullopt, ctx.user_id, db::now_ms());
    db::log_audit(ctx.conn(), ctx.user_id, "add_income", "cashbox", std::nullopt,
                  stored + " " + std::to_string(amount));
}

void add_expense(AppState& st, const std::string& token, const std::string& category, int64_t amount,
                 const std::optional<std::string>& method, const std::optional<std::string>& note) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("expenses", "create");
    if (amount <= 0) throw CommandError(msg_invalid_amount());
    db::money(amount);
    // The category is trimmed for storage, so " rent " is saved as "rent" and groups with other
    // rent rows. A missing method becomes "cash" before it is normalized.
    db::exec(ctx.conn(),
             "INSERT INTO expenses (id, category, amount, method, note, user_id, created_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
             {db::new_id(), std::string(db::trim(category)), amount, db::normalize_method(method.value_or("cash")),
              db::opt(note), ctx.user_id, db::now_ms()});
    // The audit keeps the category as typed, blanks included.
    db::log_audit(ctx.conn(), ctx.user_id, "add_expense", "expenses", std::nullopt,
                  category + " " + std::to_string(amount));
}

std::vector<ExpenseRow> get_expenses(AppState& st, const std::string& token, int64_t from, int64_t to) {
    auth::Ctx ctx = auth::ctx(st, token);
    // Either permission opens the list, but neither widens it: without one of the rights tested
    // next, the caller sees only expenses recorded under their own user id.
    ctx.require_any({{"expenses", "view"}, {"cashbox", "view"}});
    bool everyone = ctx.can("cashbox", "view_all") || ctx.can("reports", "view") || ctx.can("expenses", "delete");
    std::string sql(EXPENSE_SELECT);
    sql += " WHERE e.created_at >= ?1 AND e.created_at < ?2 AND (?3 = 1 OR e.user_id = ?4) ORDER BY e.created_at DESC";
    // The flag is bound as 1 or 0 so that one statement serves both cases. With 0, a row whose
    // user_id is NULL is left out too, since NULL equals no id.
    return db::collect<ExpenseRow>(ctx.conn(), sql, {from, to, int64_t(everyone ? 1 : 0), ctx.user_id}, map_expense);
}

void delete_expense(AppState& st, const std::string& token, const std::string& id) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("expenses", "delete");
    db::exec(ctx.conn(), "DELETE FROM expenses WHERE id = ?1", {id});
    db::log_audit(ctx.conn(), ctx.user_id, "delete_expense", "expenses", id, std::nullopt);
}

void delete_payment(AppState& st, const std::string& token, const std::string& id) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("cashbox", "view_all");
    // Only rows entered by hand; everything else belongs to a member, an order or a sale.
    int n = db::exec(ctx.conn(), "DELETE FROM payments WHERE id = ?1 AND kind IN ('day_pass', 'pt_session', 'other')",
                     {id});
    // No deleted row means either that the id is unknown or that its kind is not a manual one, and
    // both get this message. Throwing here comes before the audit call, so a refused deletion is
    // not logged as done.
    if (n == 0)
        throw CommandError(i18n::tr("لا يمكن حذف هذه الحركة (استخدم الاسترجاع أو تعديل العضو)",
                                    "This transaction can't be deleted (use a refund or edit the member)"));
    db::log_audit(ctx.conn(), ctx.user_id, "delete_payment", "cashbox", id, std::nullopt);
}

}  // namespace finance
