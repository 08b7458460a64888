// Collecting money toward a member's remaining balance.
#include <algorithm>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "members/members.hpp"
#include "state/app_state.hpp"

namespace members {

// Takes an amount toward what a member owes and returns the member as stored afterwards. The
// checks run first: permission, member guard, a positive amount, an existing member and an open
// balance. The new figures are worked out before the transaction opens, so a failure up to that
// point writes nothing. The applied amount, not the amount offered, then goes to the subscription,
// the ledger and the audit.
Member collect_member_payment(AppState& st, const std::string& token, const std::string& memberId, int64_t amount,
                              const std::optional<std::string>& method, const std::optional<std::string>& note) {
    auto ctx = auth::ctx(st, token);
    ctx.require_any({{"members", "edit"}, {"cashbox", "create"}});
    ctx.guard_member(memberId);
    db::Conn* c = ctx.conn();

    if (amount <= 0) throw CommandError(i18n::tr("المبلغ غير صحيح", "Invalid amount"));
    db::money(amount);
    auto member = load_member(c, memberId);
    if (!member) throw CommandError(msg_member_not_found());
    if (member->remainingAmount <= 0)
        throw CommandError(i18n::tr("لا توجد مديونية على هذا العضو", "This member has no balance due"));

    // An overpayment is capped at the balance; the rest is neither recorded nor returned.
    int64_t applied = std::min(amount, member->remainingAmount);
    // With 700 paid, 300 remaining and 500 offered, 300 is applied: paid becomes 1000 and the
    // balance 0.
    int64_t paid = db::checked_add(member->paidAmount, applied);
    int64_t balance = member->remainingAmount - applied;
    std::string status = payment_status(paid, balance);

    // One transaction: the balance, the history row and the ledger stay in step.
    db::Tx tx(c);
    db::exec(c, "UPDATE members SET paid_amount = ?2, remaining_amount = ?3, payment_status = ?4 WHERE id = ?1",
             {memberId, paid, balance, status});
    // The helper is given the placeholder text and not the id, so the member id stays a bound
    // parameter in the built SQL. This row grows by the applied amount, while the member row above
    // is set to finished totals.
    db::exec(c, "UPDATE subscriptions SET paid = paid + ?2 WHERE id = " + latest_subscription_id("?1"),
             {memberId, applied});
    db::record_payment(c, memberId, member->fullName, "installment", applied, method.value_or("cash"), note,
                       std::nullopt, ctx.user_id, db::now_ms());
    db::log_audit(c, ctx.user_id, "collect_payment", "members", memberId, std::to_string(applied));
    tx.commit();

    auto after = load_member(c, memberId);
    if (!after) throw CommandError(msg_member_not_found());
    return *after;
}

}  // namespace members
