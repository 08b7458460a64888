// The order history and the whole-order refund.
#include <unordered_map>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "state/app_state.hpp"
#include "store/store.hpp"

namespace store {

// Reads by position, so its indexes follow the column order of ORDER_SELECT: a column added in the
// middle there shifts every index after it here.
OrderRow map_order(const db::Stmt& s) {
    OrderRow o;
    o.id = s.text(0);
    o.memberId = s.opt_text(1);
    // Comes from a LEFT JOIN, so it is empty for a sale without a member; the same holds for
    // userName when no user row matches.
    o.memberName = s.opt_text(2);
    o.customerName = s.opt_text(3);
    o.subtotal = s.i64(4);
    o.taxAmount = s.i64(5);
    o.discountAmount = s.i64(6);
    o.totalAmount = s.i64(7);
    o.costTotal = s.i64(8);
    o.loyaltyPointsEarned = s.i64(9);
    o.loyaltyPointsSpent = s.i64(10);
    o.paymentMethod = s.text(11);
    o.paymentStatus = s.text(12);
    o.note = s.opt_text(13);
    o.userName = s.opt_text(14);
    o.createdAt = s.i64(15);
    o.refundedAt = s.opt_i64(16);
    return o;
}

// Lists the orders created from `from` up to but not including `to`, newest first, then fills in
// their lines with one second query instead of one per order.
std::vector<OrderRow> get_orders(AppState& st, const std::string& token, int64_t from, int64_t to) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require_any({{"sales", "view"}, {"reports", "view"}});
    db::Conn* c = ctx.conn();
    std::vector<OrderRow> orders = db::collect<OrderRow>(
        c, std::string(ORDER_SELECT) + " WHERE o.created_at >= ?1 AND o.created_at < ?2 ORDER BY o.created_at DESC "
                                       "LIMIT 5000",
        {from, to}, map_order);
    // Leaves before orders.back() below, which needs at least one element.
    if (orders.empty()) return orders;
    std::unordered_map<std::string, size_t> at;
    at.reserve(orders.size());
    // Maps each order id to its position in the vector, so the vector must not be sorted or
    // shortened until the lines are attached.
    for (size_t i = 0; i < orders.size(); ++i) at.emplace(orders[i].id, i);
    // Only the lines of listed orders are read: the oldest listed order bounds the period,
    // and lines of orders in the same instant that fell beyond the cap are dropped.
    int64_t oldest = orders.back().createdAt;
    // The name saved at the sale comes first; the product's present name only fills in where none
    // was saved. Ordering by oi.id keeps each order's lines in id order.
    db::Stmt lines(c,
                   "SELECT oi.order_id, oi.product_id, COALESCE(oi.product_name, p.name), oi.quantity, "
                   "oi.unit_price, oi.unit_cost FROM order_items oi JOIN orders o ON o.id = oi.order_id "
                   "LEFT JOIN products p ON p.id = oi.product_id "
                   "WHERE o.created_at >= ?1 AND o.created_at < ?2 ORDER BY oi.id");
    lines.bind_all({oldest, to});
    while (lines.step()) {
        auto it = at.find(lines.text(0));
        if (it == at.end()) continue;
        orders[it->second].items.push_back(
            OrderItemRow{lines.text(1), lines.opt_text(2), lines.i64(3), lines.i64(4), lines.i64(5)});
    }
    return orders;
}

// Reverses a whole sale: stock goes back, points are undone, the order is marked and a negative
// ledger row is written, all in one transaction. The order and its lines are kept, so the history
// still shows the sale.
void refund_order(AppState& st, const std::string& token, const std::string& orderId,
                  const std::optional<std::string>& reason) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("sales", "refund");
    ctx.guard_member_of("SELECT member_id FROM orders WHERE id = ?1", {orderId});
    db::Conn* c = ctx.conn();
    int64_t now = db::now_ms();
    db::Tx tx(c);
    struct Order {
        std::optional<std::string> member;
        int64_t total;
        std::string status;
        int64_t earned, spent;
        std::string method;
    };
    // Read inside the transaction that later sets the status, since everything below relies on the
    // order not being refunded yet.
    auto o = db::query_opt<Order>(c,
                                  "SELECT member_id, total_amount, payment_status, loyalty_points_earned, "
                                  "loyalty_points_spent, payment_method FROM orders WHERE id = ?1",
                                  {orderId}, [](const db::Stmt& s) {
                                      return Order{s.opt_text(0), s.i64(1), s.text(2), s.i64(3), s.i64(4), s.text(5)};
                                  });
    if (!o) throw CommandError(i18n::tr("الفاتورة غير موجودة", "Invoice not found"));
    // Without this stop a second refund would return the stock, the points and the money again.
    if (o->status == "refunded")
        throw CommandError(i18n::tr("تم استرجاع هذه الفاتورة من قبل", "This invoice was already refunded"));

    struct Line {
        std::string product;
        int64_t quantity, cost;
    };
    // The lines are gathered first and the inner block ends the SELECT, so it is no longer open
    // while stock and movements are written.
    std::vector<Line> lines;
    {
        db::Stmt s(c, "SELECT product_id, quantity, unit_cost FROM order_items WHERE order_id = ?1");
        s.bind(1, orderId);
        while (s.step()) {
            try {
                lines.push_back(Line{s.text(0), s.i64(1), s.i64(2)});
            } catch (const CommandError&) {
                // A line that can't be read is skipped, as the refund always was.
            }
        }
    }
    // Read only for the overflow check in the loop; the new figure itself is worked out in SQL.
    db::Stmt stock(c, "SELECT stock_quantity FROM products WHERE id = ?1");
    db::Stmt raise(c, "UPDATE products SET stock_quantity = stock_quantity + ?1 WHERE id = ?2");
    db::Stmt move(c,
                  "INSERT INTO stock_movements (product_id, change, reason, unit_cost, ref_id, note, user_id, "
                  "created_at) VALUES (?1, ?2, 'refund', ?3, ?4, ?5, ?6, ?7)");
    for (const auto& l : lines) {
        stock.reset();
        stock.bind(1, l.product);
        // The sum is dropped; the call is there to fail before the update if the stock would leave
        // the 64-bit range. A missing product or a null stock skips the check.
        if (stock.step() && !stock.is_null(0)) db::checked_add(stock.i64(0), l.quantity);
        raise.reset();
        raise.bind_all({l.quantity, l.product});
        raise.exec();
        move.reset();
        // Uses the unit cost of the order line, not the product's present cost, so the movement
        // reverses the sale at the value it went out at.
        move.bind_all({l.product, l.quantity, l.cost, orderId, db::opt(reason), ctx.user_id, now});
        move.exec();
    }
    if (o->member) {
        auto balance = db::query_opt<int64_t>(c, "SELECT total_loyalty_points FROM members WHERE id = ?1", {*o->member},
                                              [](const db::Stmt& s) { return s.i64(0); });
        // Checks the same steps in the same order as the SQL below: earned points off first, then
        // spent points back.
        if (balance) db::checked_add(checked_sub(*balance, o->earned), o->spent);
        // A member who already used the earned points stops at 0. With a balance of 30, 92 earned
        // and 50 spent, 30 - 92 + 50 is -12, so 0 is stored.
        db::exec(c,
                 "UPDATE members SET total_loyalty_points = MAX(0, total_loyalty_points - ?1 + ?2) WHERE id = ?3",
                 {o->earned, o->spent, *o->member});
    }
    // created_at is left alone, so the order stays in the period of its sale; the status is what
    // takes it out of the sold quantities.
    db::exec(c, "UPDATE orders SET payment_status = 'refunded', refunded_at = ?1 WHERE id = ?2", {now, orderId});
    // The order's total is negated so that it offsets the sale's ledger row, but it is dated now:
    // the money leaves on the day of the refund.
    db::record_payment(c, o->member, std::nullopt, "refund", checked_sub(0, o->total), o->method, reason, orderId,
                       ctx.user_id, now);
    tx.commit();
    // Comes after the commit, so the log names only refunds that took effect.
    db::log_audit(c, ctx.user_id, "refund_order", "sales", orderId, reason);
}

}  // namespace store
