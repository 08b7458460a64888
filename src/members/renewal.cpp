// Renewal: a new current period, its history row and the money taken now.
#include <algorithm>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "members/members.hpp"
#include "state/app_state.hpp"

namespace members {

Member renew_member(AppState& st, const std::string& token, const RenewRequest& req) {
    auto ctx = auth::ctx(st, token);
    ctx.require("members", "edit");
    ctx.guard_member(req.memberId);
    db::Conn* c = ctx.conn();

    auto member = load_member(c, req.memberId);
    if (!member) throw CommandError(msg_member_not_found());
    // A package that was deleted meanwhile would be stored as a dangling id.
    if (req.packageId && db::q_i64(c, "SELECT COUNT(*) FROM packages WHERE id = ?1", {*req.packageId}) == 0)
        throw CommandError(i18n::tr("الباقة غير موجودة", "Package not found"));
    refuse_any({period_problem(req.startDate, req.endDate), price_paid_problem(req.basePrice, req.paidAmount),
                discount_problem(req.discount)});

    // Both within the bound and not below 0: no overflow.
    int64_t total = std::max<int64_t>(0, req.basePrice - req.discount);
    int64_t paid = req.paidAmount;
    int64_t carried = (req.carryDebt && member->remainingAmount > 0) ? member->remainingAmount : 0;
    int64_t balance = std::max<int64_t>(0, db::checked_add(total, carried) - paid);
    // What the member record then holds for the period, as registration bounds it.
    db::money(db::checked_add(paid, balance));
    std::string status = payment_status(paid, balance);
    int64_t sessions = package_sessions(c, req.packageId);
    int64_t now = db::now_ms();

    // One transaction: the member row, its history row and the payment stand or fall together.
    db::Tx tx(c);
    db::exec(c,
             "UPDATE members SET package_id = ?2, offer_id = ?3, subscription_price = ?4, discount_amount = ?5, "
             "subscription_start_date = ?6, subscription_end_date = ?7, paid_amount = ?8, remaining_amount = ?9, "
             "payment_status = ?10, sessions_total = ?11, sessions_used = 0 WHERE id = ?1",
             {req.memberId, db::opt(req.packageId), db::opt(req.offerId), req.basePrice, req.discount,
              req.startDate, req.endDate, paid, balance, status, sessions});
    db::exec(c,
             "INSERT INTO subscriptions (id, member_id, package_id, offer_id, start_date, end_date, base_price, "
             "discount, total, paid, kind, user_id, created_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'renewal', ?11, ?12)",
             {db::new_id(), req.memberId, db::opt(req.packageId), db::opt(req.offerId), req.startDate, req.endDate,
              req.basePrice, req.discount, total, paid, ctx.user_id, now});
    db::record_payment(c, req.memberId, member->fullName, "renewal", paid, req.paymentMethod.value_or("cash"),
                       std::nullopt, std::nullopt, ctx.user_id, now);
    db::log_audit(c, ctx.user_id, "renew_member", "members", req.memberId,
                  req.startDate + " \u2192 " + req.endDate);
    tx.commit();

    auto after = load_member(c, req.memberId);
    if (!after) throw CommandError(msg_member_not_found());
    return *after;
}

}  // namespace members
