// Orders and refunds at the command boundary: the refund's stock, points, ledger and
// status, its refusals, and the order list with its cap and lines.
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "store_util.hpp"

namespace {

// Sells, refunds and lists orders through commands, then checks the effects with SQL. A refund is
// compared with the sale it undoes: stock and spent points come back, earned points are taken
// away, and a negative ledger row offsets the payment. The list tests fill or alter tables
// directly where commands couldn't easily produce the state, such as thousands of orders or a line
// without a stored name. The clock moves only when a test advances it, which separates the time of
// sale from the time of refund.
constexpr int64_t T0 = 1'750'000'000'000;

struct Orders : ::testing::Test {
    fx::FixedClock clock{T0};
    fx::TestApp app;
    std::string adm = app.admin_token();
    // Takes args by value so that the token can be added without touching the caller's object; err
    // does the same for calls expected to fail.
    Json call(const std::string& name, Json args) {
        args["token"] = adm;
        return app.call(name, args);
    }
    std::string err(const std::string& name, Json args) {
        args["token"] = adm;
        return app.err(name, args);
    }
    // The worked example's sale: 191 paid by card, 19 points earned, 70 spent.
    std::string example_sale() {
        db::set_setting(app.conn(), "tax_percent", "14");
        st::add_product(app, adm, st::product("A", 100, 5, {{"taxApplicable", 1}, {"costPrice", 70}}));
        st::add_product(app, adm, st::product("B", 50, 5, {{"taxApplicable", 1}, {"costPrice", 20}}));
        st::add_member(app, "M1", 75);
        Json o = call("checkout", {{"req",
                                    {{"memberId", "M1"},
                                     {"items", {st::line("A", 1), st::line("B", 2)}},
                                     {"discount", 30},
                                     {"loyaltyPointsToUse", 75},
                                     {"paymentMethod", "card"}}}});
        return o["id"];
    }
};

TEST_F(Orders, RefundReturnsStockPointsAndMoneyOnce) {
    std::string id = example_sale();
    // The sale left 75 - 70 + 19 = 24 points; 10 is below the 19 to be taken back. That shows the
    // floor of 0 applies to the whole sum: flooring 10 - 19 first and then adding 70 would give
    // 70, not 61.
    app.exec("UPDATE members SET total_loyalty_points = 10");
    clock.advance(60'000);
    call("refund_order", {{"orderId", id}, {"reason", "broken seal"}});
    EXPECT_EQ(st::num(app, "SELECT total_loyalty_points FROM members"), 61);   // MAX(0, 10 - 19 + 70)
    EXPECT_EQ(st::str(app, "SELECT group_concat(stock_quantity, ',') FROM (SELECT * FROM products ORDER BY id)"), "5,5");
    EXPECT_EQ(st::str(app, "SELECT group_concat(change || ':' || unit_cost || ':' || note || ':' || created_at, ',') "
                           "FROM stock_movements WHERE reason = 'refund' AND ref_id = ?1",
                      {id}),
              "1:70:broken seal:" + std::to_string(T0 + 60'000) + ",2:20:broken seal:" + std::to_string(T0 + 60'000));
    // COALESCE is needed because joining a NULL with || makes the whole text NULL. The refund row
    // keeps the member's id but no name.
    EXPECT_EQ(st::str(app, "SELECT amount || '|' || method || '|' || COALESCE(member_name, 'none') || '|' || "
                           "member_id || '|' || note FROM payments WHERE kind = 'refund'"),
              "-191|card|none|M1|broken seal");
    EXPECT_EQ(st::str(app, "SELECT payment_status || '|' || refunded_at FROM orders"),
              "refunded|" + std::to_string(T0 + 60'000));
    EXPECT_EQ(st::str(app, "SELECT details FROM audit_logs WHERE action = 'refund_order'"), "broken seal");

    // Taken after the successful refund, so a second one that returned stock or points again would
    // show up as a difference.
    std::string before = st::footprint(app);
    EXPECT_EQ(err("refund_order", {{"orderId", id}}), "This invoice was already refunded");
    EXPECT_EQ(err("refund_order", {{"orderId", "ORD-1"}}), "Invoice not found");
    EXPECT_EQ(st::footprint(app), before);
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM audit_logs WHERE action = 'refund_order'"), 1);
    // Still listed by its creation time, now refunded.
    Json list = call("get_orders", {{"from", T0}, {"to", T0 + 1}});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["paymentStatus"], "refunded");
    EXPECT_EQ(list[0]["refundedAt"], T0 + 60'000);
    EXPECT_EQ(list[0]["items"].size(), 2u);
    // The window leaves out the sale at T0 but covers the refund a minute later; an empty result
    // shows that the refund time plays no part in the filter.
    EXPECT_TRUE(call("get_orders", {{"from", T0 + 1}, {"to", T0 + 120'000}}).empty());
}

TEST_F(Orders, RefundEdgeCases) {
    st::add_product(app, adm, st::product("A", 10, 5));
    st::add_member(app, "M1", 5);
    // A free sale refunds without a ledger row; its stock still comes back.
    Json free = call("checkout", {{"req", {{"items", {st::line("A", 2)}}, {"discount", 20}}}});
    call("refund_order", {{"orderId", free["id"]}});
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM payments"), 0);
    EXPECT_EQ(st::num(app, "SELECT stock_quantity FROM products"), 5);
    // Points never fall below 0; an order without a member changes no points.
    clock.advance(1);
    Json sale = call("checkout", {{"req", {{"memberId", "M1"}, {"items", {st::line("A", 5)}}}}});   // earns 5
    // 2 held - 5 earned would be -3, which the refund has to stop at 0.
    app.exec("UPDATE members SET total_loyalty_points = 2");
    call("refund_order", {{"orderId", sale["id"]}});
    EXPECT_EQ(st::num(app, "SELECT total_loyalty_points FROM members"), 0);
    // An archived product takes its stock back too.
    clock.advance(1);
    Json later = call("checkout", {{"req", {{"items", {st::line("A", 1)}}}}});
    // A has order lines, so deleting it only clears its active flag and the row remains for the
    // refund to add stock to.
    call("delete_product", {{"id", "A"}});
    call("refund_order", {{"orderId", later["id"]}});
    EXPECT_EQ(st::str(app, "SELECT active || ':' || stock_quantity FROM products"), "0:5");
}

// 5001 orders are stored, one more than the list returns. The cap must count orders and not joined
// rows: with three lines each, a limit of 5000 on the rows would return about a third of the
// orders and could split one of them.
TEST_F(Orders, ListCapsAtTheNewest5000EachWithAllItsLines) {
    {
        db::Conn* c = app.conn();
        // One transaction around 5001 orders and 15003 lines saves a commit per insert.
        db::exec_batch(c, "BEGIN");
        db::Stmt o(c,
                   "INSERT INTO orders (id, total_amount, tax_amount, discount_amount, payment_status, created_at) "
                   "VALUES (?1, 3, 0, 0, 'completed', ?2)");
        db::Stmt l(c,
                   "INSERT INTO order_items (order_id, product_id, quantity, unit_price, product_name) "
                   "VALUES (?1, ?2, 1, 1, ?3)");
        // Order i is created at T0 + i; the two oldest share an instant so the cap cuts between them.
        for (int i = 0; i <= 5000; ++i) {
            std::string id = "O" + std::to_string(i);
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // both reused statements are reset before each bind.
            o.reset();
            o.bind_all({id, T0 + std::max(i, 1)});
            o.exec();
            for (int k = 0; k < 3; ++k) {
                l.reset();
                l.bind_all({id, "P" + std::to_string(k), "line " + std::to_string(k)});
                l.exec();
            }
        }
        db::exec_batch(c, "COMMIT");
    }
    Json list = call("get_orders", {{"from", T0}, {"to", T0 + 10'000}});
    // An ASSERT, because the indexing below would be meaningless on a shorter list.
    ASSERT_EQ(list.size(), 5000u);
    EXPECT_EQ(list[0]["id"], "O5000");
    size_t lines = 0;
    for (const auto& o : list) {
        ASSERT_EQ(o["items"].size(), 3u) << o["id"];
        EXPECT_EQ(o["items"][0]["productName"], "line 0");
        EXPECT_EQ(o["items"][2]["productName"], "line 2");
        lines += o["items"].size();
    }
    EXPECT_EQ(lines, 15000u);
}

// A line's name is looked up in two steps: the name stored at sale time, then the product's
// current one. If neither exists it is null.
TEST_F(Orders, LineNamesFallBackToTheCurrentProduct) {
    st::add_product(app, adm, st::product("A", 10, 5));
    st::add_product(app, adm, st::product("B", 10, 5));
    // A appears twice on purpose: its lines stay separate and in cart order, not merged by
    // product.
    Json o = call("checkout", {{"req", {{"items", {st::line("A", 1), st::line("B", 1), st::line("A", 1)}}}}});
    call("update_product", {{"product", st::product("A", 10, 0, {{"name", "Renamed"}})}});
    app.exec("UPDATE order_items SET product_name = NULL WHERE product_id = 'B'");
    Json items = call("get_orders", {{"from", T0}, {"to", T0 + 1}})[0]["items"];
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]["productName"], "Product A");   // the name at sale time
    EXPECT_EQ(items[1]["productName"], "Product B");   // none stored: the current name
    EXPECT_EQ(items[2]["productId"], "A");             // cart order kept
    // With foreign keys enforced, SQLite could reject deleting a product that other rows refer to.
    // B's line now has neither a stored name nor a product.
    app.exec("PRAGMA foreign_keys = OFF; DELETE FROM products WHERE id = 'B'");
    EXPECT_TRUE(call("get_orders", {{"from", T0}, {"to", T0 + 1}})[0]["items"][1]["productName"].is_null());
}

}  // namespace
