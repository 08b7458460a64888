// The sale at the command boundary: the worked example, the settings and discount
// clamps, points, the refusals that store nothing, and order ids under a still clock.
#include <set>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "store_util.hpp"

namespace {

// Sells through the checkout command of a test app and checks both the order it returns and the
// rows it leaves behind. Tests add products and members, write settings, sell, then read stock,
// points, payments, movements and audit rows back with SQL. The sums follow one path: subtotal,
// tax on taxable lines, manual discount, points as a further discount, and points earned on what
// is left to pay. Order ids and creation times start from the fixture's clock, so expected values
// are built from T0 and the steps a test advances it by.
constexpr int64_t T0 = 1'750'000'000'000;

// Member order matters: C++ initialises them as declared, so the clock stands at T0 before the app
// is built, and the token is asked from an app that already exists. GoogleTest builds a new
// fixture for each test, which is why several tests can add a product "A" without a duplicate id.
struct Checkout : ::testing::Test {
    fx::FixedClock clock{T0};
    fx::TestApp app;
    std::string adm = app.admin_token();
    Json sell(const Json& req) { return app.call("checkout", {{"token", adm}, {"req", req}}); }
    std::string refuse(const Json& req) { return app.err("checkout", {{"token", adm}, {"req", req}}); }
    // Writes the row directly on the app's connection, so texts such as "abc" or "-5" reach
    // checkout as stored and the reading side has to cope with them.
    void set(const char* key, const std::string& v) { db::set_setting(app.conn(), key, v); }
};

// Traced: 100 + 2 * 50 = 200, and 14% tax of 28 makes 228; the discount of 30 leaves 198. At 10
// points a unit, 75 points buy 7 whole units, so 70 are spent and the discount becomes 30 + 7 =
// 37. The total of 191 earns 191 * 10 / 100 = 19 points, rounded down.
TEST_F(Checkout, WorkedExample) {
    set("tax_percent", "14");
    set("loyalty_points_per_100_currency", "10");
    set("loyalty_points_per_currency_unit", "10");
    st::add_product(app, adm, st::product("A", 100, 5, {{"taxApplicable", 1}, {"costPrice", 70}}));
    st::add_product(app, adm, st::product("B", 50, 5, {{"taxApplicable", 1}, {"costPrice", 20}}));
    st::add_member(app, "M1", 75, "Stored Name");
    Json o = sell({{"memberId", "M1"},
                   {"customerName", "Walk-in"},
                   {"items", {st::line("A", 1), st::line("B", 2)}},
                   {"discount", 30},
                   {"loyaltyPointsToUse", 75},
                   {"paymentMethod", "card"},
                   {"note", "gift wrap"}});
    EXPECT_EQ(o["id"], "ORD-" + std::to_string(T0));
    EXPECT_EQ(o["subtotal"], 200);
    EXPECT_EQ(o["taxAmount"], 28);
    EXPECT_EQ(o["discountAmount"], 37);
    EXPECT_EQ(o["totalAmount"], 191);
    // One A at cost 70 and two B at cost 20; tax and discounts don't enter the cost.
    EXPECT_EQ(o["costTotal"], 110);
    EXPECT_EQ(o["loyaltyPointsEarned"], 19);
    EXPECT_EQ(o["loyaltyPointsSpent"], 70);
    EXPECT_EQ(o["memberName"], "Stored Name");
    EXPECT_EQ(o["customerName"], "Walk-in");
    EXPECT_EQ(o["paymentMethod"], "card");
    EXPECT_EQ(o["paymentStatus"], "completed");
    EXPECT_TRUE(o["refundedAt"].is_null());
    ASSERT_EQ(o["items"].size(), 2u);
    EXPECT_EQ(o["items"][1], Json({{"productId", "B"}, {"productName", "Product B"}, {"quantity", 2},
                                   {"unitPrice", 50}, {"unitCost", 20}}));
    // 75 held, less 70 spent, plus 19 earned.
    EXPECT_EQ(st::num(app, "SELECT total_loyalty_points FROM members WHERE id = 'M1'"), 24);
    // The inner ORDER BY hands A to group_concat before B, so the text reads 5 - 1, then 5 - 2.
    EXPECT_EQ(st::str(app, "SELECT group_concat(stock_quantity, ',') FROM (SELECT * FROM products ORDER BY id)"), "4,3");
    // Filtered by reason because adding a product with opening stock writes a movement of its own.
    EXPECT_EQ(st::str(app, "SELECT group_concat(change || ':' || ref_id, ',') FROM stock_movements WHERE reason = 'sale'"),
              "-1:ORD-" + std::to_string(T0) + ",-2:ORD-" + std::to_string(T0));
    EXPECT_EQ(st::str(app, "SELECT kind || '|' || amount || '|' || method || '|' || member_name || '|' || ref_id "
                           "FROM payments"),
              "pos|191|card|Stored Name|ORD-" + std::to_string(T0));
    EXPECT_EQ(st::str(app, "SELECT details FROM audit_logs WHERE action = 'checkout'"), "191");
    // The list reads the order back in the same record.
    Json listed = app.call("get_orders", {{"token", adm}, {"from", T0}, {"to", T0 + 1}})[0];
    EXPECT_EQ(listed, o);
}

// Only T is taxed, so 14% gives 14 on a subtotal of 200. A rate of 150 is cut to 100, while "abc",
// "-5" and a missing row count as 0. At 10% the amount due is 210: a discount of 500 is cut to
// 210, and one of exactly 210 passes unchanged.
TEST_F(Checkout, SettingsAndDiscountClamps) {
    st::add_product(app, adm, st::product("T", 100, 1000, {{"taxApplicable", 1}}));
    st::add_product(app, adm, st::product("U", 100, 1000, {{"taxApplicable", 2}}));   // only 1 is taxed
    struct Case {
        const char* tax;   // nullptr: no settings row
        int64_t discount;
        int64_t tax_amount, discount_amount, total;
    } cases[] = {
        {"14", 0, 14, 0, 214},     {"150", 0, 100, 0, 300}, {"abc", 0, 0, 0, 200},  {nullptr, 0, 0, 0, 200},
        {"-5", 0, 0, 0, 200},      {"10", 500, 10, 210, 0}, {"10", 210, 10, 210, 0},
    };
    for (const auto& c : cases) {
        // The settings row outlives a sale, so the case without a rate has to delete what the case
        // before it wrote.
        if (c.tax) set("tax_percent", c.tax);
        else app.exec("DELETE FROM settings WHERE key = 'tax_percent'");
        clock.advance(5);
        Json o = sell({{"items", {st::line("T", 1), st::line("U", 1)}}, {"discount", c.discount}});
        EXPECT_EQ(o["taxAmount"], c.tax_amount) << (c.tax ? c.tax : "none") << " " << c.discount;
        EXPECT_EQ(o["discountAmount"], c.discount_amount) << c.discount;
        EXPECT_EQ(o["totalAmount"], c.total) << c.discount;
    }
    // A sale discounted to 0 stores its order, lines and movements but no ledger row.
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM orders WHERE total_amount = 0"), 2);
    // Seven sales ran and two came to 0, which leaves 5 ledger rows; all seven stored two lines,
    // hence 14 below.
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM payments"), 5);
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM order_items"), 14);
}

// Each case sells one untaxed A at 100. In the second, the balance of 10 limits the 75 asked; the
// 99 left to pay earns 9, rounded down from 9.9. In the fourth, a rate of "0" acts as 1, so 30
// points take off 30 and the remaining 70 earns 7.
TEST_F(Checkout, PointsRedeemedInWholeUnitsAndEarnedOnTheTotal) {
    st::add_product(app, adm, st::product("A", 100, 1000));
    struct Case {
        const char* per_unit;
        const char* per100;
        int64_t balance, asked, discount;
        int64_t spent, discount_amount, earned, balance_after;
    } cases[] = {
        {"10", "10", 75, 25, 0, 20, 2, 9, 64},      // 25 asked, 20 spent, value 2; 98 earns 9
        {"10", "10", 10, 75, 0, 10, 1, 9, 9},       // at most the balance
        {"10", "10", 75, 75, 100, 0, 100, 0, 75},   // nothing left to pay: no points spent
        {"0", "10", 30, 30, 0, 30, 30, 7, 7},       // unit below 2: one point per unit
        {"1", "-3", 30, 5, 0, 5, 5, 0, 25},         // negative earning rate counts as 0
        {"10", "200", 0, 0, 0, 0, 0, 200, 200},     // no upper bound on earning
    };
    int n = 0;
    for (const auto& c : cases) {
        set("loyalty_points_per_currency_unit", c.per_unit);
        set("loyalty_points_per_100_currency", c.per100);
        // A new member per case keeps one case's balance out of the next; n also labels failures.
        std::string m = "M" + std::to_string(++n);
        st::add_member(app, m, c.balance);
        clock.advance(1);
        Json o = sell({{"memberId", m}, {"items", {st::line("A", 1)}}, {"discount", c.discount},
                       {"loyaltyPointsToUse", c.asked}});
        EXPECT_EQ(o["loyaltyPointsSpent"], c.spent) << n;
        EXPECT_EQ(o["discountAmount"], c.discount_amount) << n;
        EXPECT_EQ(o["loyaltyPointsEarned"], c.earned) << n;
        EXPECT_EQ(st::num(app, "SELECT total_loyalty_points FROM members WHERE id = ?1", {m}), c.balance_after) << n;
    }
    // Without a member nothing is earned.
    clock.advance(1);
    EXPECT_EQ(sell({{"items", {st::line("A", 1)}}, {"loyaltyPointsToUse", 50}})["loyaltyPointsEarned"], 0);
}

TEST_F(Checkout, RefusalsStoreNothing) {
    st::add_product(app, adm, st::product("A", 10, 3));
    st::add_product(app, adm, st::product("OFF", 10, 3, {{"name", "Old bar"}}));
    // The stock of 0 sent here is not stored, since an update leaves stock alone. OFF keeps its 3
    // pieces, so its refusal comes from the active flag and not from a shortage.
    app.call("update_product", {{"token", adm}, {"product", st::product("OFF", 10, 0, {{"name", "Old bar"}, {"active", 0}})}});
    st::add_member(app, "M1", 50);
    // Priced within the bound, but a line, a cart or its tax goes past it; one stored
    // before prices were bounded.
    st::add_product(app, adm, st::product("HALF", db::MONEY_MAX / 2 + 1, 10));
    // The price sits exactly on the limit, so the line alone is allowed and the 10% tax is what
    // carries the sum past it.
    st::add_product(app, adm, st::product("TAXED", db::MONEY_MAX, 10, {{"taxApplicable", 1}}));
    app.exec("INSERT INTO products (id, name, price, stock_quantity, created_at) VALUES ('OLD', 'Old', "
             "9223372036854775807, 10, 0)");
    set("tax_percent", "10");
    std::string before = st::footprint(app);
    int64_t audits = app.count("SELECT COUNT(*) FROM audit_logs");
    // The texts also pin the order of checks. INT64_MAX pieces of A are answered by the stock
    // limit, before any money sum is refused. An unknown member fails on reading the balance when
    // points are asked, and otherwise only on the foreign key. A discount above the amount due is
    // normally cut down, but one above MONEY_MAX is refused.
    struct Case {
        Json req;
        std::string text;
    } cases[] = {
        {{{"items", Json::array()}}, "The cart is empty"},
        {{{"items", {st::line("A", 1), st::line("NOPE", 1)}}}, "Product not found"},
        {{{"items", {st::line("OFF", 1)}}}, "The product \"Old bar\" isn't available for sale"},
        {{{"items", {st::line("A", 4)}}}, "Only 3 of \"Product A\" available"},
        // Each line is within the stock, together they are not.
        {{{"items", {st::line("A", 2), st::line("A", 2)}}}, "Only 3 of \"Product A\" available"},
        {{{"memberId", "GHOST"}, {"items", {st::line("A", 1)}}, {"loyaltyPointsToUse", 5}}, "Query returned no rows"},
        {{{"memberId", "GHOST"}, {"items", {st::line("A", 1)}}}, "FOREIGN KEY constraint failed"},
        {{{"items", {st::line("A", INT64_MAX)}}}, "Only 3 of \"Product A\" available"},
        {{{"items", {st::line("A", 1)}}, {"discount", -1}}, "The discount can't be negative"},
        {{{"items", {st::line("A", 1)}}, {"discount", db::MONEY_MAX + 1}}, fx::MONEY_LIMIT},
        {{{"items", {st::line("HALF", 2)}}}, fx::MONEY_LIMIT},
        {{{"items", {st::line("HALF", 1), st::line("HALF", 1)}}}, fx::MONEY_LIMIT},
        {{{"items", {st::line("TAXED", 1)}}}, fx::MONEY_LIMIT},
        {{{"items", {st::line("OLD", 1)}}}, fx::MONEY_LIMIT},
    };
    for (auto& c : cases) {
        EXPECT_EQ(refuse(c.req), c.text) << c.req.dump();
        // Compared after each refusal, so a sale that fails partway, as on the foreign key, must
        // have undone what it had written.
        EXPECT_EQ(st::footprint(app), before) << c.req.dump();
    }
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs"), audits);
    // Arabic texts keep the quotes around the name.
    app.call("set_language", {{"lang", "ar"}});
    EXPECT_EQ(refuse({{"items", {st::line("A", 5)}}}), "الكمية المتاحة من \"Product A\" هي 3 فقط");
    EXPECT_EQ(refuse({{"items", {st::line("OFF", 1)}}}), "المنتج \"Old bar\" غير متاح للبيع");
    app.call("set_language", {{"lang", "en"}});
}

// Lines with a quantity of 0 or less are dropped before products are looked up, so the unknown
// NOPE raises no error. This differs from a request with no lines at all, which is refused as an
// empty cart.
TEST_F(Checkout, AllZeroCartStoresAnEmptyCompletedOrder) {
    st::add_product(app, adm, st::product("A", 10, 3));
    Json o = sell({{"items", {st::line("A", 0), st::line("NOPE", -2)}}, {"paymentMethod", "Card"}});
    EXPECT_EQ(o["items"], Json::array());
    EXPECT_EQ(o["totalAmount"], 0);
    EXPECT_EQ(o["paymentMethod"], "cash");
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM orders WHERE payment_status = 'completed'"), 1);
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM order_items"), 0);
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM payments"), 0);
    EXPECT_EQ(st::str(app, "SELECT details FROM audit_logs WHERE action = 'checkout'"), "0");
}

// Method names match by exact case, and an unknown one becomes cash instead of failing. The
// ledger's name is the member's if there is one, else the typed customer name, else NULL.
TEST_F(Checkout, MethodsAndNames) {
    st::add_product(app, adm, st::product("A", 10, 100));
    st::add_member(app, "M1", 0, "Member Name");
    struct Case {
        std::optional<std::string> method;
        const char* stored;
    } cases[] = {{std::nullopt, "cash"}, {"Card", "cash"}, {"wallet", "wallet"}, {"instapay", "instapay"},
                 {"transfer", "transfer"}, {"bitcoin", "cash"}};
    for (const auto& c : cases) {
        clock.advance(1);
        Json req = {{"items", {st::line("A", 1)}}, {"customerName", "Guest"}};
        // Left out entirely for nullopt, which tests the default for a missing key and not for a
        // null value.
        if (c.method) req["paymentMethod"] = *c.method;
        Json o = sell(req);
        EXPECT_EQ(o["paymentMethod"], c.stored);
        EXPECT_EQ(st::str(app, "SELECT method || '|' || member_name FROM payments WHERE ref_id = ?1",
                          {o["id"].get<std::string>()}),
                  std::string(c.stored) + "|Guest");
    }
    clock.advance(1);
    Json o = sell({{"items", {st::line("A", 1)}}, {"customerName", "Typed"}, {"memberId", "M1"}});
    EXPECT_EQ(o["customerName"], "Typed");
    EXPECT_EQ(st::str(app, "SELECT member_name FROM payments WHERE ref_id = ?1", {o["id"].get<std::string>()}),
              "Member Name");
    clock.advance(1);
    o = sell({{"items", {st::line("A", 1)}}});
    EXPECT_EQ(st::str(app, "SELECT member_name FROM payments WHERE ref_id = ?1", {o["id"].get<std::string>()}), "<null>");
}

// Sales within one millisecond can't share an id, so the number in the id moves on past the clock
// while createdAt stays at the real instant. After 1000 sales at T0 the ids reach T0 + 999, and
// code that needs the time of a sale must read createdAt, not the id.
TEST_F(Checkout, StillClockGivesDistinctIdsAndKeepsTheSaleInstant) {
    st::add_product(app, adm, st::product("A", 1, 5000));
    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i) {
        Json o = sell({{"items", {st::line("A", 1)}}});
        ids.insert(o["id"].get<std::string>());
        ASSERT_EQ(o["createdAt"], T0);
    }
    EXPECT_EQ(ids.size(), 1000u);
    EXPECT_TRUE(ids.count("ORD-" + std::to_string(T0 + 999)));
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM orders WHERE created_at = ?1", {T0}), 1000);
    EXPECT_EQ(st::num(app, "SELECT stock_quantity FROM products"), 4000);
}

}  // namespace
