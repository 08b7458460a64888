/*
 * Declares the records that pass between the store's commands and their callers, and the functions
 * that use them. A CheckoutRequest goes into checkout, which reads stored products, lowers their
 * stock and returns an OrderRow; get_orders later lists such rows and refund_order reverses one by
 * its id. Sales, refunds and hand adjustments each leave a stock movement, and the inventory
 * report is worked out from those movements and the order lines. Amounts are whole numbers and
 * times are in milliseconds.
 */
#pragma once
// The shop: products and their stock movements, the inventory report, the sale
// (checkout) and the order history with its refunds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "dispatch/json.hpp"

// A declaration is enough here because the functions take AppState by reference; the source files
// include its full definition.
struct AppState;

namespace store {

// One product, as listed and as sent to add_product / update_product. Defaults are the
// values a key takes when it is missing on input; createdAt and sold30d are ignored there.
struct Product {
    std::string id;
    std::string name;
    std::optional<std::string> category;
    int64_t price = 0;
    // The present cost, replaced by a restock that has a cost above 0. Past order lines keep the
    // cost they were sold at.
    int64_t costPrice = 0;
    // Used on input only by add_product, as the opening stock; update_product ignores it.
    int64_t stockQuantity = 0;
    // The product counts as low at this quantity or below it, as long as some stock is left.
    int64_t minStockAlert = 5;
    // checkout taxes the product only when this is exactly 1.
    int64_t taxApplicable = 0;
    int64_t loyaltyPoints = 0;
    std::optional<std::string> barcode;
    // 0 means archived: still listed and reported, but refused by checkout.
    int64_t active = 1;
    int64_t createdAt = 0;
    // Quantity in completed orders of the last 30 days, worked out by get_products and not stored.
    int64_t sold30d = 0;
};
// Fields are listed by name, so a field added to the struct has to be added here too; the same
// goes for the other records below.
GYM_RECORD(Product, id, name, category, price, costPrice, stockQuantity, minStockAlert, taxApplicable,
           loyaltyPoints, barcode, active, createdAt, sold30d)
GYM_RECORD_REQUIRED(Product, "id", "name", "price")

struct StockMovement {
    int64_t id = 0;
    std::string productId;
    std::optional<std::string> productName;
    // Signed: negative when stock leaves, as in a sale, and positive when it comes in, as in a
    // refund.
    int64_t change = 0;
    // One of "initial", "sale", "refund", "adjust", "damage", "restock" or "return_supplier" in
    // the rows this module writes.
    std::string reason;
    int64_t unitCost = 0;
    std::optional<std::string> note;
    // The order id for sales and refunds; movements made by hand or at creation have none.
    std::optional<std::string> refId;
    std::optional<std::string> userName;
    int64_t createdAt = 0;
};
GYM_RECORD(StockMovement, id, productId, productName, change, reason, unitCost, note, refId, userName, createdAt)

struct InventoryLine {
    std::string productId;
    std::string name;
    std::optional<std::string> category;
    int64_t stock = 0;
    int64_t minStock = 0;
    int64_t price = 0;
    int64_t cost = 0;
    // Present stock times present cost, held at the limit of 64 bits if it would go beyond.
    int64_t stockValueCost = 0;
    int64_t stockValuePrice = 0;
    int64_t soldQty = 0;
    // Quantity times the unit price saved on each line, before order discounts and without tax.
    int64_t salesAmount = 0;
    int64_t profit = 0;
    int64_t restocked = 0;
    // A positive count of pieces lost, although the movements behind it are negative.
    int64_t damaged = 0;
    bool active = false;
};
GYM_RECORD(InventoryLine, productId, name, category, stock, minStock, price, cost, stockValueCost, stockValuePrice,
           soldQty, salesAmount, profit, restocked, damaged, active)

struct InventoryReport {
    std::vector<InventoryLine> lines;
    // This and the price total cover active products only; the sales and profit totals include
    // archived ones.
    int64_t totalStockCost = 0;
    int64_t totalStockPrice = 0;
    int64_t totalSales = 0;
    int64_t totalProfit = 0;
    int64_t totalSoldQty = 0;
    // Doesn't include products that have run out; those are counted only in outOfStock.
    int64_t lowStock = 0;
    int64_t outOfStock = 0;
    int64_t ordersCount = 0;
    int64_t refundsCount = 0;
};
GYM_RECORD(InventoryReport, lines, totalStockCost, totalStockPrice, totalSales, totalProfit, totalSoldQty, lowStock,
           outOfStock, ordersCount, refundsCount)

struct CartItem {
    std::string productId;
    // checkout skips a line whose quantity is 0 or less, and the default of 0 gives a missing
    // quantity the same result.
    int64_t quantity = 0;
};
GYM_RECORD(CartItem, productId, quantity)

struct CheckoutRequest {
    // Without a member no points are earned or spent, whatever loyaltyPointsToUse says.
    std::optional<std::string> memberId;
    std::optional<std::string> customerName;
    std::vector<CartItem> items;
    int64_t discount = 0;
    // An upper limit, not an exact amount: checkout lowers it to the balance, to what is left to
    // pay and to whole units of money.
    int64_t loyaltyPointsToUse = 0;
    // Taken as "cash" when missing.
    std::optional<std::string> paymentMethod;
    std::optional<std::string> note;
};
GYM_RECORD(CheckoutRequest, memberId, customerName, items, discount, loyaltyPointsToUse, paymentMethod, note)
GYM_RECORD_REQUIRED(CheckoutRequest, "items")

struct OrderItemRow {
    std::string productId;
    // The name at the time of the sale when one was saved, otherwise the product's present name.
    std::optional<std::string> productName;
    int64_t quantity = 0;
    int64_t unitPrice = 0;
    int64_t unitCost = 0;
};
GYM_RECORD(OrderItemRow, productId, productName, quantity, unitPrice, unitCost)

struct OrderRow {
    std::string id;
    std::optional<std::string> memberId;
    std::optional<std::string> memberName;
    std::optional<std::string> customerName;
    int64_t subtotal = 0;
    int64_t taxAmount = 0;
    // The given discount plus the money value of redeemed points, so total = subtotal + tax - this
    // amount.
    int64_t discountAmount = 0;
    int64_t totalAmount = 0;
    int64_t costTotal = 0;
    int64_t loyaltyPointsEarned = 0;
    // The points really taken, which may be fewer than requested; a refund gives back this number.
    int64_t loyaltyPointsSpent = 0;
    std::string paymentMethod;
    // checkout writes "completed" and refund_order changes it to "refunded".
    std::string paymentStatus;
    std::optional<std::string> note;
    std::optional<std::string> userName;
    int64_t createdAt = 0;
    std::optional<int64_t> refundedAt;
    std::vector<OrderItemRow> items;
};
GYM_RECORD(OrderRow, id, memberId, memberName, customerName, subtotal, taxAmount, discountAmount, totalAmount,
           costTotal, loyaltyPointsEarned, loyaltyPointsSpent, paymentMethod, paymentStatus, note, userName, createdAt,
           refundedAt, items)

// The one select of orders, in OrderRow column order, without WHERE or ORDER BY.
inline constexpr std::string_view ORDER_SELECT =
    "SELECT o.id, o.member_id, m.full_name, o.customer_name, o.subtotal, o.tax_amount, o.discount_amount, "
    "o.total_amount, o.cost_total, o.loyalty_points_earned, o.loyalty_points_spent, o.payment_method, "
    "o.payment_status, o.note, u.full_name, o.created_at, o.refunded_at "
    "FROM orders o LEFT JOIN members m ON m.id = o.member_id LEFT JOIN users u ON u.id = o.user_id";
// One ORDER_SELECT row; `items` stays empty.
OrderRow map_order(const db::Stmt& st);

using db::checked_sub;

// Products and stock.
std::vector<Product> get_products(AppState& st, const std::string& token);
void add_product(AppState& st, const std::string& token, const Product& product);
void update_product(AppState& st, const std::string& token, const Product& product);
void delete_product(AppState& st, const std::string& token, const std::string& id);
// Returns the quantity after the change. A missing unitCost means the product's stored cost is
// used for the movement.
int64_t adjust_stock(AppState& st, const std::string& token, const std::string& productId, int64_t change,
                     const std::string& reason, const std::optional<int64_t>& unitCost,
                     const std::optional<std::string>& note);
std::vector<StockMovement> get_stock_movements(AppState& st, const std::string& token, int64_t from, int64_t to,
                                               const std::optional<std::string>& productId);
InventoryReport get_inventory_report(AppState& st, const std::string& token, int64_t from, int64_t to);

// The sale.
OrderRow checkout(AppState& st, const std::string& token, const CheckoutRequest& req);

// Orders and refunds.
std::vector<OrderRow> get_orders(AppState& st, const std::string& token, int64_t from, int64_t to);
// Takes the whole order; there is no refund of single lines, and a second call for the same order
// is refused.
void refund_order(AppState& st, const std::string& token, const std::string& orderId,
                  const std::optional<std::string>& reason);

}  // namespace store
