// A member's history in one reply: periods, payments, visits and messages.
#include "auth/ctx.hpp"
#include "members/members.hpp"
#include "state/app_state.hpp"

namespace members {

// Collects a member's history from four tables with one query each, newest first, after the
// permission check and guard_member have run. Periods and payments come back in full, visits stop
// at 400 and messages at 50. The static SQL strings are put together once and reused by later
// calls.
MemberTimeline get_member_timeline(AppState& st, const std::string& token, const std::string& memberId) {
    auto ctx = auth::ctx(st, token);
    ctx.require("members", "view");
    ctx.guard_member(memberId);
    db::Conn* c = ctx.conn();

    static const std::string subs_sql =
        std::string(SUBSCRIPTION_SELECT) + " WHERE s.member_id = ?1 ORDER BY s.created_at DESC";
    static const std::string pay_sql =
        std::string(finance::PAYMENT_SELECT) + " WHERE p.member_id = ?1 ORDER BY p.created_at DESC";
    static const std::string log_sql =
        std::string(messaging::LOG_SELECT) + " WHERE l.member_id = ?1 ORDER BY l.created_at DESC LIMIT 50";

    MemberTimeline t;
    t.subscriptions = db::collect<SubscriptionRow>(c, subs_sql, {memberId}, map_subscription);
    t.payments = db::collect<finance::PaymentRow>(c, pay_sql, {memberId}, finance::map_payment);
    t.visits = db::collect<int64_t>(
        c, "SELECT timestamp FROM attendance_logs WHERE member_id = ?1 ORDER BY timestamp DESC LIMIT 400",
        {memberId}, [](const db::Stmt& s) { return s.i64(0); });
    // Messages have a permission of their own. A caller without it still gets the rest of the
    // timeline, with messages left as constructed rather than an error.
    if (ctx.can("messages", "view"))
        t.messages = db::collect<messaging::MessageLog>(c, log_sql, {memberId}, messaging::map_log);
    return t;
}

}  // namespace members
