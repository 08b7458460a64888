// The sale: prices the cart from the stored products, adds tax, applies the discount
// and redeemed points, and writes the order, its lines, the stock movements, the new
// points balance and the ledger row in one transaction.
#include <algorithm>
#include <map>
#include <string>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "state/app_state.hpp"
#include "store/store.hpp"

namespace store {

namespace {

// One priced cart line, kept from the pricing loop until the writes. Price and cost are the stored
// values read for this sale, so the order row, the movement and the returned OrderRow all show the
// same figures.
struct Line {
    std::string productId, name;
    int64_t quantity, price, cost;
};

// The product columns one cart line needs, in the order of the SELECT in checkout; the braces
// there fill the fields by position, so the two orders must stay the same.
struct Stored {
    std::string name;
    int64_t price, cost, stock, taxable, active;
};

std::string in_quotes(const std::string& name) { return "\"" + name + "\""; }

// "ORD-" + the clock; when a sale already took that millisecond, the next free one.
std::string free_order_id(db::Conn* c, int64_t ms) {
    // Prepared once and reused for each candidate id; the reset before each bind makes it ready
    // for the next one.
    db::Stmt taken(c, "SELECT 1 FROM orders WHERE id = ?1");
    for (;;) {
        std::string id = "ORD-" + std::to_string(ms);
        taken.reset();
        taken.bind(1, id);
        if (!taken.step()) return id;
        // If ORD-1000 and ORD-1001 are both taken, the third pass returns ORD-1002.
        ms = db::checked_add(ms, 1);
    }
}

}  // namespace

// Checks the request, then prices every line and works out all the amounts before the first write.
// The client sends only product ids, quantities, a discount and points; prices and costs come from
// the products table. A refusal while pricing therefore leaves nothing half written.
OrderRow checkout(AppState& st, const std::string& token, const CheckoutRequest& req) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("pos", "create");
    if (req.items.empty()) throw CommandError(i18n::tr("السلة فارغة", "The cart is empty"));
    if (req.discount < 0) throw CommandError(db::msg_negative_discount());
    // The result is dropped: the call is there to refuse a discount beyond the bound before it
    // enters any sum.
    db::money(req.discount);
    if (req.memberId) ctx.guard_member(*req.memberId);
    db::Conn* c = ctx.conn();

    // A stored percentage outside 0 to 100 is pulled to the nearer end, which also keeps the tax
    // from exceeding the taxable amount.
    int64_t tax_pct = std::clamp<int64_t>(db::get_setting_i64(c, "tax_percent", 0), 0, 100);
    int64_t per100 = std::max<int64_t>(db::get_setting_i64(c, "loyalty_points_per_100_currency", 10), 0);
    int64_t per_unit = db::get_setting_i64(c, "loyalty_points_per_currency_unit", 10);
    // This is a divisor further down, so 0 and negative settings become 1, meaning one point is
    // worth one unit of money.
    if (per_unit < 2) per_unit = 1;

    // Only the id starts from this reading. free_order_id may move past it, while created_at keeps
    // the clock's own time.
    int64_t id_clock = db::now_ms();
    int64_t created_at = db::now_ms();
    std::string method = db::normalize_method(req.paymentMethod.value_or("cash"));

    db::Tx tx(c);
    std::string order_id = free_order_id(c, id_clock);

    std::vector<Line> lines;
    int64_t subtotal = 0, cost_total = 0, taxable = 0;
    // Quantities already taken from each product by earlier lines of this cart: every line
    // is checked against what the stock can still give, so two lines can't oversell.
    std::map<std::string, int64_t> taken;
    db::Stmt read(c,
                  "SELECT name, price, cost_price, stock_quantity, tax_applicable, active FROM products WHERE id = ?1");
    for (const auto& item : req.items) {
        // A negative quantity would lower the subtotal and raise the stock in the update below, so
        // such a line is left out before anything is read for it.
        if (item.quantity <= 0) continue;
        read.reset();
        read.bind(1, item.productId);
        if (!read.step()) throw CommandError(i18n::tr("منتج غير موجود", "Product not found"));
        Stored p{read.text(0), read.i64(1), read.i64(2), read.i64(3), read.i64(4), read.i64(5)};
        if (p.active == 0)
            throw CommandError(i18n::tr("المنتج " + in_quotes(p.name) + " غير متاح للبيع",
                                        "The product " + in_quotes(p.name) + " isn't available for sale"));
        // A product's first line creates its entry at 0. With a stock of 5 and two lines of 3, the
        // first wants 3 and passes; the second wants 6 and is refused. It is a reference, so
        // setting it after the check updates the map.
        int64_t& already = taken[item.productId];
        int64_t wanted = db::checked_add(already, item.quantity);
        if (p.stock < wanted)
            throw CommandError(i18n::tr("الكمية المتاحة من " + in_quotes(p.name) + " هي " + std::to_string(p.stock) + " فقط",
                                        "Only " + std::to_string(p.stock) + " of " + in_quotes(p.name) + " available"));
        already = wanted;
        // A line's amount and the cart's running sums are amounts like any other: each
        // within the bound, so adding two of them can't overflow.
        int64_t amount = db::money(db::saturate(__int128(item.quantity) * p.price));
        subtotal = db::money(subtotal + amount);
        cost_total = db::money(cost_total + db::money(db::saturate(__int128(item.quantity) * p.cost)));
        if (p.taxable == 1) taxable += amount;
        lines.push_back(Line{item.productId, p.name, item.quantity, p.price, p.cost});
    }

    // Computed once on the taxable sum, not per line, so the fraction is cut only once: 333 at 15
    // percent gives 4995 / 100 = 49.
    int64_t tax = taxable * tax_pct / 100;   // at most the bound times 100
    int64_t gross = db::money(subtotal + tax);
    // A discount of 500 on a gross of 300 counts as 300, which leaves no room for points below.
    int64_t discount = std::min(req.discount, gross);

    std::optional<std::string> member_name;
    int64_t points_value = 0, points_spent = 0;
    if (req.memberId) {
        member_name = db::query_opt<std::string>(c, "SELECT full_name FROM members WHERE id = ?1", {*req.memberId},
                                                 [](const db::Stmt& s) { return s.text(0); });
        if (req.loyaltyPointsToUse >= 1) {
            int64_t balance = db::query_row<int64_t>(c, "SELECT total_loyalty_points FROM members WHERE id = ?1",
                                                     {*req.memberId}, [](const db::Stmt& s) { return s.i64(0); });
            // The amount still to pay, expressed in points: redeeming can't go beyond what the
            // discount left.
            int64_t room = db::checked_mul(gross - discount, per_unit);
            // Only points that make up whole units of money are spent. With 10 points per unit, a
            // request for 57, a balance of 100 and 930 still to pay, the smallest is 57, so the
            // value is 5 and 50 points are spent; the other 7 stay with the member.
            points_value = std::min({req.loyaltyPointsToUse, balance, room}) / per_unit;
            points_spent = points_value * per_unit;
        }
    }
    // The order keeps one discount figure that covers both the given discount and the redeemed
    // points; points_spent is stored separately so that a refund can return them.
    int64_t discount_amount = db::checked_add(discount, points_value);
    int64_t total = std::max<int64_t>(checked_sub(gross, discount_amount), 0);
    // Earned on what is really paid, after discount and points. A total of 925 at 10 points per
    // 100 gives 9250 / 100 = 92. A sale without a member earns nothing.
    int64_t earned = req.memberId ? db::checked_mul(total, per100) / 100 : 0;

    // The order goes in first because its lines and movements carry its id. Name, price and cost
    // are copied to the lines, so later product edits don't change past sales.
    db::exec(c,
             "INSERT INTO orders (id, member_id, total_amount, tax_amount, discount_amount, loyalty_points_earned, "
             "loyalty_points_spent, payment_status, created_at, subtotal, cost_total, payment_method, user_id, "
             "customer_name, note) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'completed', ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
             {order_id, db::opt(req.memberId), total, tax, discount_amount, earned, points_spent, created_at, subtotal,
              cost_total, method, ctx.user_id, db::opt(req.customerName), db::opt(req.note)});
    {
        db::Stmt ins(c,
                     "INSERT INTO order_items (order_id, product_id, quantity, unit_price, unit_cost, product_name) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        // Subtracts from the stored figure rather than writing a new one, so two lines of the same
        // product each take their own share.
        db::Stmt lower(c, "UPDATE products SET stock_quantity = stock_quantity - ?1 WHERE id = ?2");
        db::Stmt move(c,
                      "INSERT INTO stock_movements (product_id, change, reason, unit_cost, ref_id, user_id, created_at) "
                      "VALUES (?1, ?2, 'sale', ?3, ?4, ?5, ?6)");
        for (const auto& l : lines) {
            ins.reset();
            ins.bind_all({order_id, l.productId, l.quantity, l.price, l.cost, l.name});
            ins.exec();
            lower.reset();
            lower.bind_all({l.quantity, l.productId});
            lower.exec();
            move.reset();
            // A sale is a negative change with the order id as its reference; refund_order writes
            // the matching positive one.
            move.bind_all({l.productId, -l.quantity, l.cost, order_id, ctx.user_id, created_at});
            move.exec();
        }
    }
    if (req.memberId) {
        // MAX(0, balance + earned - spent) in SQL, but a balance near the top of the range
        // must fail clearly rather than spill into a floating-point value.
        auto balance = db::query_opt<int64_t>(c, "SELECT total_loyalty_points FROM members WHERE id = ?1",
                                              {*req.memberId}, [](const db::Stmt& s) { return s.i64(0); });
        // The result isn't used: the call only has to fail, before the update, if the sum leaves
        // the 64-bit range.
        if (balance) checked_sub(db::checked_add(*balance, earned), points_spent);
        db::exec(c,
                 "UPDATE members SET total_loyalty_points = MAX(0, total_loyalty_points + ?1 - ?2) WHERE id = ?3",
                 {earned, points_spent, *req.memberId});
    }
    // The ledger row is part of the transaction, so no sale is kept without its payment. The
    // stored member name is preferred to the typed customer name.
    db::record_payment(c, req.memberId, member_name ? member_name : req.customerName, "pos", total, method,
                       std::nullopt, order_id, ctx.user_id, created_at);
    tx.commit();
    // Logged after the commit, so a sale that was rolled back leaves no audit entry.
    db::log_audit(c, ctx.user_id, "checkout", "pos", order_id, std::to_string(total));

    // Built from the values just written instead of reading the order back; refundedAt stays
    // empty.
    OrderRow out;
    out.id = order_id;
    out.memberId = req.memberId;
    out.memberName = member_name;
    out.customerName = req.customerName;
    out.subtotal = subtotal;
    out.taxAmount = tax;
    out.discountAmount = discount_amount;
    out.totalAmount = total;
    out.costTotal = cost_total;
    out.loyaltyPointsEarned = earned;
    out.loyaltyPointsSpent = points_spent;
    out.paymentMethod = method;
    out.paymentStatus = "completed";
    out.note = req.note;
    out.userName = ctx.full_name;
    out.createdAt = created_at;
    for (const auto& l : lines) out.items.push_back(OrderItemRow{l.productId, l.name, l.quantity, l.price, l.cost});
    return out;
}

}  // namespace store
