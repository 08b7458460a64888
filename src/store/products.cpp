// Products, hand stock adjustments, the movement list and the inventory report.
// Stock changes only through movement rows; update_product never touches it.
#include <string>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "state/app_state.hpp"
#include "store/store.hpp"

namespace store {

namespace {

// Kept as functions so that the language is chosen when the error is raised, not once at start-up.
std::string invalid_product_text() { return i18n::tr("بيانات المنتج غير صحيحة", "Invalid product details"); }
std::string not_found_text() { return i18n::tr("منتج غير موجود", "Product not found"); }

// Creation and editing refuse alike: a blank name, a price below 0, amounts beyond the bound.
void check_product(const Product& p) {
    // The trimmed text is only tested here; the callers trim again for what they store. A price of
    // 0 is accepted.
    if (db::trim(p.name).empty() || p.price < 0) throw CommandError(invalid_product_text());
    db::money(p.price);
    db::money(p.costPrice);
}

// Sales are summed per product in a subquery and then joined, so a product without sales still
// appears, with 0. Only completed orders count, which means a refund lowers the figure. Active
// products come first, then by name.
const char* const THIRTY_DAYS_SOLD =
    "SELECT p.id, p.name, p.category, p.price, p.cost_price, p.stock_quantity, p.min_stock_alert, "
    "p.tax_applicable, p.loyalty_points, p.barcode, p.active, p.created_at, COALESCE(s.qty, 0) "
    "FROM products p LEFT JOIN (SELECT oi.product_id, SUM(oi.quantity) AS qty FROM orders o "
    "JOIN order_items oi ON oi.order_id = o.id WHERE o.created_at >= ?1 AND o.payment_status = 'completed' "
    "GROUP BY oi.product_id) s ON s.product_id = p.id "
    "ORDER BY p.active DESC, p.name ASC";

}  // namespace

// Returns archived products as well; the caller tells them apart by `active`.
std::vector<Product> get_products(AppState& st, const std::string& token) {
    auth::Ctx ctx = auth::ctx(st, token);
    // 30 days of 86,400,000 milliseconds each. The window moves with the clock and doesn't start
    // at midnight.
    int64_t since = db::checked_sub(db::now_ms(), 2'592'000'000LL);
    return db::collect<Product>(ctx.conn(), THIRTY_DAYS_SOLD, {since}, [](const db::Stmt& s) {
        // Filled by position: the SELECT's columns, these indexes and the field order of Product
        // must all agree, or values land in the wrong field.
        return Product{s.text(0),  s.text(1), s.opt_text(2), s.i64(3),  s.i64(4),  s.i64(5),  s.i64(6),
                       s.i64(7),   s.i64(8),  s.opt_text(9), s.i64(10), s.i64(11), s.i64(12)};
    });
}

// Creates the product together with its opening stock. The id comes from the caller, and a new
// product is always active whatever `active` says.
void add_product(AppState& st, const std::string& token, const Product& p) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("inventory", "create");
    check_product(p);
    std::string name(db::trim(p.name));
    db::Conn* c = ctx.conn();
    int64_t now = db::now_ms();
    // A negative opening stock is stored as 0, and the test below then writes no movement for it.
    int64_t stock = p.stockQuantity < 0 ? 0 : p.stockQuantity;
    // The product and its opening movement stand or fall together.
    db::Tx tx(c);
    db::exec(c,
             "INSERT INTO products (id, name, category, price, cost_price, stock_quantity, min_stock_alert, "
             "tax_applicable, loyalty_points, barcode, active, created_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 1, ?11)",
             {p.id, name, db::opt(p.category), p.price, p.costPrice, stock, p.minStockAlert, p.taxApplicable,
              p.loyaltyPoints, db::opt(p.barcode), now});
    // An opening stock of 20 is recorded as a change of +20, so the movement list accounts for the
    // quantity from the start. With 0 there is nothing to record.
    if (p.stockQuantity > 0)
        db::exec(c,
                 "INSERT INTO stock_movements (product_id, change, reason, unit_cost, note, user_id, created_at) "
                 "VALUES (?1, ?2, 'initial', ?3, NULL, ?4, ?5)",
                 {p.id, p.stockQuantity, p.costPrice, ctx.user_id, now});
    tx.commit();
    db::log_audit(c, ctx.user_id, "create_product", "inventory", p.id, p.name);
}

// Overwrites every editable column, so the caller must send the full product: a field left at its
// default replaces the stored value. This is also how an archived product is made active again.
void update_product(AppState& st, const std::string& token, const Product& p) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("inventory", "edit");
    check_product(p);
    db::Conn* c = ctx.conn();
    // stock_quantity and created_at are left out on purpose of the statement: a stock figure sent
    // with an edit may be out of date, and writing it would undo sales made meanwhile.
    db::exec(c,
             "UPDATE products SET name = ?1, category = ?2, price = ?3, cost_price = ?4, min_stock_alert = ?5, "
             "tax_applicable = ?6, loyalty_points = ?7, barcode = ?8, active = ?9 WHERE id = ?10",
             {std::string(db::trim(p.name)), db::opt(p.category), p.price, p.costPrice, p.minStockAlert,
              p.taxApplicable, p.loyaltyPoints, db::opt(p.barcode), p.active, p.id});
    db::log_audit(c, ctx.user_id, "update_product", "inventory", p.id, p.name);
}

// Either archives or deletes, depending on whether an order line mentions the product. The caller
// isn't told which of the two happened.
void delete_product(AppState& st, const std::string& token, const std::string& id) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("inventory", "delete");
    db::Conn* c = ctx.conn();
    // The count and the change that depends on it share one transaction.
    db::Tx tx(c);
    // A failed count must stop here: read as 0 it would delete a sold product.
    int64_t lines = db::query_row<int64_t>(c, "SELECT COUNT(*) FROM order_items WHERE product_id = ?1", {id},
                                           [](const db::Stmt& s) { return s.i64(0); });
    // A sold product is only archived: its row is still needed for the inventory report, and
    // checkout refuses it because active is 0. Refunded orders count as well, since their lines
    // remain.
    if (lines > 0) {
        db::exec(c, "UPDATE products SET active = 0 WHERE id = ?1", {id});
    } else {
        // The movements go before the product, so none is left pointing at a missing row. An
        // unsold product's history is removed with it.
        db::exec(c, "DELETE FROM stock_movements WHERE product_id = ?1", {id});
        db::exec(c, "DELETE FROM products WHERE id = ?1", {id});
    }
    tx.commit();
    db::log_audit(c, ctx.user_id, "delete_product", "inventory", id, std::nullopt);
}

// Changes the stock by a signed amount, with a movement as the record, and returns the new
// quantity. Sales and refunds don't come through here; they write their own movements.
int64_t adjust_stock(AppState& st, const std::string& token, const std::string& productId, int64_t change,
                     const std::string& reason, const std::optional<int64_t>& unitCost,
                     const std::optional<std::string>& note) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("inventory", "edit");
    if (change == 0) throw CommandError(i18n::tr("الكمية يجب ألا تكون صفرًا", "The quantity can't be zero"));
    // An unknown reason becomes "adjust" instead of failing. It also means that "sale", "refund"
    // and "initial" can't be entered by hand, so those movements come only from the code that owns
    // them.
    std::string why = (reason == "adjust" || reason == "damage" || reason == "restock" || reason == "return_supplier")
                          ? reason
                          : std::string("adjust");
    db::Conn* c = ctx.conn();
    struct Row {
        int64_t stock, cost;
    };
    auto row = db::query_opt<Row>(c, "SELECT stock_quantity, cost_price FROM products WHERE id = ?1", {productId},
                                  [](const db::Stmt& s) { return Row{s.i64(0), s.i64(1)}; });
    // An unknown id would otherwise leave a movement that belongs to no product.
    if (!row) throw CommandError(not_found_text());
    // With 5 in stock, a change of -7 gives -2 and is refused, while -5 gives 0 and passes.
    int64_t after = db::checked_add(row->stock, change);
    if (after < 0)
        throw CommandError(i18n::tr("الكمية بعد التعديل لا يمكن أن تكون سالبة",
                                    "The quantity after the change can't be negative"));
    // A given cost must be within the bound; otherwise the movement takes the product's stored
    // cost.
    int64_t cost = unitCost ? db::money(*unitCost) : row->cost;
    db::Tx tx(c);
    db::exec(c, "UPDATE products SET stock_quantity = stock_quantity + ?1 WHERE id = ?2", {change, productId});
    // Only a restock sets a new cost, and it replaces the old one rather than averaging: 10 pieces
    // at 300 plus 5 at 360 are all valued at 360 from then on. A cost of 0 leaves the stored one
    // as it was.
    if (why == "restock" && cost > 0)
        db::exec(c, "UPDATE products SET cost_price = ?1 WHERE id = ?2", {cost, productId});
    db::exec(c,
             "INSERT INTO stock_movements (product_id, change, reason, unit_cost, note, user_id, created_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
             {productId, change, why, cost, db::opt(note), ctx.user_id, db::now_ms()});
    tx.commit();
    // The detail joins reason and signed change, such as "damage -3".
    db::log_audit(c, ctx.user_id, "adjust_stock", "inventory", productId, why + " " + std::to_string(change));
    return after;
}

// Lists movements newest first, at most 3000, so a long period loses its oldest rows. `from` is
// included and `to` is not, which lets adjoining periods meet without counting a movement twice.
std::vector<StockMovement> get_stock_movements(AppState& st, const std::string& token, int64_t from, int64_t to,
                                               const std::optional<std::string>& productId) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require_any({{"inventory", "view"}, {"reports", "view"}});
    return db::collect<StockMovement>(
        ctx.conn(),
        "SELECT s.id, s.product_id, p.name, s.change, s.reason, s.unit_cost, s.note, s.ref_id, u.full_name, "
        "s.created_at FROM stock_movements s LEFT JOIN products p ON p.id = s.product_id "
        "LEFT JOIN users u ON u.id = s.user_id "
        "WHERE s.created_at >= ?1 AND s.created_at < ?2 AND (?3 = '' OR s.product_id = ?3) "
        "ORDER BY s.created_at DESC LIMIT 3000",
        {from, to, productId.value_or("")}, [](const db::Stmt& s) {
            // By position again, in the order of the SELECT. Product and user names come from LEFT
            // JOINs and may be empty, while the movement itself is still listed.
            return StockMovement{s.i64(0),      s.text(1),     s.opt_text(2), s.i64(3),      s.text(4),
                                 s.i64(5),      s.opt_text(6), s.opt_text(7), s.opt_text(8), s.i64(9)};
        });
}

// Mixes two kinds of figures: stock and its value are as of now, whatever the period, while sales,
// restocks, damage and order counts belong to the period.
InventoryReport get_inventory_report(AppState& st, const std::string& token, int64_t from, int64_t to) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require_any({{"reports", "view"}, {"inventory", "view"}});
    db::Conn* c = ctx.conn();
    InventoryReport r;
    // Sales and movements are aggregated once per period, then joined to every product
    // (archived ones too): one pass over the period instead of one per product.
    r.lines = db::collect<InventoryLine>(
        c,
        "SELECT p.id, p.name, p.category, p.stock_quantity, p.min_stock_alert, p.price, p.cost_price, "
        "COALESCE(s.qty, 0) AS sold, COALESCE(s.amount, 0), COALESCE(s.cost, 0), COALESCE(m.restocked, 0), "
        "COALESCE(m.damaged, 0), p.active "
        "FROM products p "
        "LEFT JOIN (SELECT oi.product_id, SUM(oi.quantity) AS qty, money_sum(oi.quantity * oi.unit_price) AS amount, "
        "money_sum(oi.quantity * oi.unit_cost) AS cost FROM orders o JOIN order_items oi ON oi.order_id = o.id "
        "WHERE o.created_at >= ?1 AND o.created_at < ?2 AND o.payment_status = 'completed' "
        "GROUP BY oi.product_id) s ON s.product_id = p.id "
        "LEFT JOIN (SELECT product_id, SUM(CASE WHEN reason = 'restock' THEN change ELSE 0 END) AS restocked, "
        "-SUM(CASE WHEN reason = 'damage' THEN change ELSE 0 END) AS damaged FROM stock_movements "
        "WHERE created_at >= ?1 AND created_at < ?2 AND reason IN ('restock', 'damage') "
        "GROUP BY product_id) m ON m.product_id = p.id "
        "ORDER BY sold DESC, p.name ASC",
        {from, to}, [](const db::Stmt& s) {
            // The indexes follow the SELECT above. Index 9, the cost of the goods sold, has no
            // field of its own and is used only for the profit.
            InventoryLine l;
            l.productId = s.text(0);
            l.name = s.text(1);
            l.category = s.opt_text(2);
            l.stock = s.i64(3);
            l.minStock = s.i64(4);
            l.price = s.i64(5);
            l.cost = s.i64(6);
            // Report figures: worked out in 128 bits, never failing the report.
            l.stockValueCost = db::saturate(__int128(l.stock) * l.cost);
            l.stockValuePrice = db::saturate(__int128(l.stock) * l.price);
            l.soldQty = s.i64(7);
            l.salesAmount = s.i64(8);
            // Unit prices and costs are those saved on the order lines. Three sold at 500 with a
            // cost of 300 give 1500 - 900 = 600. Tax and order discounts aren't part of either
            // side.
            l.profit = db::saturate(__int128(l.salesAmount) - s.i64(9));
            l.restocked = s.i64(10);
            // The SQL flips the sign: damage entries of -2 and -3 are reported as 5.
            l.damaged = s.i64(11);
            l.active = s.i64(12) == 1;
            return l;
        });
    db::MoneySum stock_cost, stock_price, sales, profit;
    for (const auto& l : r.lines) {
        // Archived products are left out of the stock value and the alerts, but their sales still
        // count below because they took place in the period.
        if (l.active) {
            stock_cost += l.stockValueCost;
            stock_price += l.stockValuePrice;
            // Testing for empty first puts each product in one group at most. With an alert level
            // of 5, a stock of 0 is out, 3 is low and 6 is neither.
            if (l.stock <= 0) ++r.outOfStock;
            else if (l.stock <= l.minStock) ++r.lowStock;
        }
        sales += l.salesAmount;
        profit += l.profit;
        r.totalSoldQty = db::checked_add(r.totalSoldQty, l.soldQty);
    }
    r.totalStockCost = stock_cost.get();
    r.totalStockPrice = stock_price.get();
    r.totalSales = sales.get();
    r.totalProfit = profit.get();
    // Counted from the orders themselves, since one order can have lines in several products and
    // would be counted repeatedly through them.
    r.ordersCount = db::q_i64(c,
                              "SELECT COUNT(*) FROM orders WHERE created_at >= ?1 AND created_at < ?2 "
                              "AND payment_status = 'completed'",
                              {from, to});
    // Chosen by the date of the sale, not of the refund: an order sold in May and refunded in June
    // counts in May.
    r.refundsCount = db::q_i64(c,
                               "SELECT COUNT(*) FROM orders WHERE created_at >= ?1 AND created_at < ?2 "
                               "AND payment_status = 'refunded'",
                               {from, to});
    return r;
}

}  // namespace store
