#pragma once
// Small helpers of the shop and day-pass tests: products, members and carts as the
// interface sends them, and one-value reads.
#include <string>

#include "db/db.hpp"
#include "fixture.hpp"
#include "sql_read.hpp"

namespace st {

// A product record with the required keys; `extra` overrides or adds keys.
inline Json product(const std::string& id, int64_t price, int64_t stock, const Json& extra = Json::object()) {
    Json p = {{"id", id}, {"name", "Product " + id}, {"price", price}, {"stockQuantity", stock}};
    for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
    return p;
}

inline void add_product(fx::TestApp& app, const std::string& token, const Json& p) {
    app.call("add_product", {{"token", token}, {"product", p}});
}

// A member row written directly (only the columns the shop reads matter here).
inline void add_member(fx::TestApp& app, const std::string& id, int64_t points, const std::string& name = "Buyer") {
    db::exec(app.conn(),
             "INSERT INTO members (id, full_name, gender, phone_number, subscription_price, subscription_start_date, "
             "subscription_end_date, total_loyalty_points, created_at) "
             "VALUES (?1, ?2, 'male', ?3, 0, '2025-01-01', '2025-12-31', ?4, 0)",
             {id, name, "0100" + id, points});
}

inline Json line(const std::string& product, int64_t quantity) { return {{"productId", product}, {"quantity", quantity}}; }

using fx::num;
using fx::str;

// Row counts of every table the shop writes, to show a refusal wrote nothing.
inline std::string footprint(fx::TestApp& app) {
    std::string out;
    for (const char* t : {"products", "orders", "order_items", "stock_movements", "payments", "day_passes"})
        out += std::string(t) + "=" + std::to_string(app.count(std::string("SELECT COUNT(*) FROM ") + t)) + " ";
    out += "stock=" + std::to_string(app.count("SELECT COALESCE(SUM(stock_quantity), 0) FROM products"));
    out += " points=" + std::to_string(app.count("SELECT COALESCE(SUM(total_loyalty_points), 0) FROM members"));
    return out;
}

}  // namespace st
