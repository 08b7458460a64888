// Products and stock at the command boundary: opening stock, validation, deleting or
// archiving, hand adjustments, the movement list and the inventory report.
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "store_util.hpp"

namespace {

// Creates, edits, deletes and adjusts products through commands, and checks the product row
// together with the movements and audit rows that explain it. Stock changes by opening stock,
// sales, refunds and hand adjustments, but not by a product update, and the tests follow that rule
// through to the inventory report. The fixture's helpers add the admin token to each call. Because
// one test's calls build on each other, expected stock and cost depend on the order of the steps.
constexpr int64_t T0 = 1'750'000'000'000;   // a fixed instant for the clock

// The clock comes first so that time is already fixed when the app is built; the token comes last
// because it is requested from the app.
struct Products : ::testing::Test {
    fx::FixedClock clock{T0};
    fx::TestApp app;
    std::string adm = app.admin_token();
    Json call(const std::string& name, Json args) {
        args["token"] = adm;
        return app.call(name, args);
    }
    std::string err(const std::string& name, Json args) {
        args["token"] = adm;
        return app.err(name, args);
    }
};

// A negative opening stock is stored as 0, and only a stock above 0 writes an "initial" movement,
// at the product's cost price. The name is trimmed in the product row, while the audit entry keeps
// the text as it was sent, blanks included.
TEST_F(Products, AddStoresTrimmedNameAndOpeningStockOnly) {
    struct Case {
        int64_t stock, stored, movements;
    } cases[] = {{-5, 0, 0}, {0, 0, 0}, {7, 7, 1}};
    int n = 0;
    for (const auto& c : cases) {
        std::string id = "PRD-" + std::to_string(++n);
        call("add_product", {{"product", st::product(id, 20, c.stock, {{"name", "  Water  "}, {"costPrice", 8}})}});
        EXPECT_EQ(st::num(app, "SELECT stock_quantity FROM products WHERE id = ?1", {id}), c.stored) << c.stock;
        EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM stock_movements WHERE product_id = ?1", {id}), c.movements);
        EXPECT_EQ(st::str(app, "SELECT name FROM products WHERE id = ?1", {id}), "Water");
        EXPECT_EQ(st::str(app, "SELECT details FROM audit_logs WHERE action = 'create_product' AND resource_id = ?1",
                          {id}),
                  "  Water  ");
    }
    // Needs no filter: of the three products only the one with 7 pieces wrote a movement.
    EXPECT_EQ(st::str(app, "SELECT reason || ' ' || change || ' ' || unit_cost FROM stock_movements"), "initial 7 8");
    // Absent keys take the record's defaults: untaxed, alert 5, active.
    Json p = call("get_products", Json::object())[0];
    EXPECT_EQ(p["taxApplicable"], 0);
    EXPECT_EQ(p["minStockAlert"], 5);
    EXPECT_EQ(p["active"], 1);
    EXPECT_EQ(p["createdAt"], T0);
}

// A name of blanks counts as empty after trimming, and a price below 0 is refused. Update applies
// the same price check, so the stored 10 stays.
TEST_F(Products, InvalidDetailsAreRefusedAndWriteNothing) {
    std::string before = st::footprint(app);
    for (const Json& p : {st::product("A", 10, 1, {{"name", "   "}}), st::product("B", -1, 1)})
        EXPECT_EQ(err("add_product", {{"product", p}}), "Invalid product details") << p.dump();
    EXPECT_EQ(st::footprint(app), before);
    st::add_product(app, adm, st::product("A", 10, 1));
    EXPECT_EQ(err("update_product", {{"product", st::product("A", -1, 0)}}), "Invalid product details");
    EXPECT_EQ(st::num(app, "SELECT price FROM products WHERE id = 'A'"), 10);
    // A duplicate id is the database's own text.
    EXPECT_NE(err("add_product", {{"product", st::product("A", 10, 1)}}).find("UNIQUE"), std::string::npos);
}

TEST_F(Products, UpdateRewritesDetailsButNeverStock) {
    st::add_product(app, adm, st::product("A", 10, 4));
    // The 99 sent as stock must be ignored: a change by this route would have no movement to
    // explain it.
    call("update_product", {{"product", st::product("A", 15, 99, {{"name", " Juice "}, {"active", 0}})}});
    EXPECT_EQ(st::str(app, "SELECT name || '|' || price || '|' || stock_quantity || '|' || active FROM products"),
              "Juice|15|4|0");
    // A blank name is refused as on creation, and the stored name stays.
    EXPECT_EQ(err("update_product", {{"product", st::product("A", 15, 0, {{"name", "   "}})}}), "Invalid product details");
    EXPECT_EQ(st::str(app, "SELECT name FROM products"), "Juice");
    // An unknown id changes nothing and still succeeds and audits.
    call("update_product", {{"product", st::product("NOPE", 1, 0)}});
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM audit_logs WHERE action = 'update_product' AND resource_id = 'NOPE'"), 1);
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM products"), 1);
}

// What decides is whether order lines refer to the product. A refund keeps the order's lines, so
// REFUNDED is archived just like SOLD. NEVER has movements but no order lines, so its row and its
// movements both go.
TEST_F(Products, DeleteArchivesSoldProductsAndRemovesOthersWithMovements) {
    st::add_product(app, adm, st::product("SOLD", 10, 5));
    st::add_product(app, adm, st::product("REFUNDED", 10, 5));
    st::add_product(app, adm, st::product("NEVER", 10, 5));
    call("checkout", {{"req", {{"items", {st::line("SOLD", 1)}}}}});
    clock.advance(1);
    Json o = call("checkout", {{"req", {{"items", {st::line("REFUNDED", 1)}}}}});
    call("refund_order", {{"orderId", o["id"]}});
    call("adjust_stock", {{"productId", "NEVER"}, {"change", 2}, {"reason", "restock"}});
    for (const char* id : {"SOLD", "REFUNDED", "NEVER"}) call("delete_product", {{"id", id}});
    EXPECT_EQ(st::str(app, "SELECT group_concat(id || ':' || active, ',') FROM (SELECT * FROM products ORDER BY id)"),
              "REFUNDED:0,SOLD:0");
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM stock_movements WHERE product_id = 'NEVER'"), 0);
    EXPECT_GT(st::num(app, "SELECT COUNT(*) FROM stock_movements WHERE product_id = 'SOLD'"), 0);
    // Archiving and removing are audited under the same action.
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM audit_logs WHERE action = 'delete_product'"), 3);
}

// If the order lines can't be counted, the delete has to fail; taking the error for a count of 0
// would remove a sold product along with its history.
TEST_F(Products, DeleteFailsWhenTheOrderLinesCannotBeCounted) {
    st::add_product(app, adm, st::product("SOLD", 10, 5));
    call("checkout", {{"req", {{"items", {st::line("SOLD", 1)}}}}});
    // Renaming the table makes the count fail. With enforcement off, no foreign key can stop the
    // delete in its place, so the product survives only if the error is passed on.
    app.exec("PRAGMA foreign_keys = OFF; ALTER TABLE order_items RENAME TO order_items_away;");
    std::string e = err("delete_product", {{"id", "SOLD"}});
    EXPECT_NE(e.find("order_items"), std::string::npos) << e;
    EXPECT_EQ(st::num(app, "SELECT active FROM products WHERE id = 'SOLD'"), 1);
    // The opening movement and the sale.
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM stock_movements WHERE product_id = 'SOLD'"), 2);
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM audit_logs WHERE action = 'delete_product'"), 0);
}

// The cases build on each other, starting from 3 pieces at cost 20: 3 + 1 = 4, then 14, 24, 22, 21
// and 20. Only a restock with a unit cost above 0 changes the product's cost, so 0 leaves 20, 35
// replaces it, and the 99 sent with the damage stays on the movement alone. The unlisted reason
// "correction" is stored as "adjust".
TEST_F(Products, AdjustStockReasonsCostsAndLimits) {
    st::add_product(app, adm, st::product("A", 50, 3, {{"costPrice", 20}}));
    struct Case {
        const char* reason;
        int64_t change;
        std::optional<int64_t> unit;
        const char* stored;
        int64_t cost_after, stock_after;
    } cases[] = {
        {"correction", 1, std::nullopt, "adjust", 20, 4},
        {"restock", 10, 0, "restock", 20, 14},
        {"restock", 10, 35, "restock", 35, 24},
        {"damage", -2, 99, "damage", 35, 22},
        {"return_supplier", -1, std::nullopt, "return_supplier", 35, 21},
        {"adjust", -1, std::nullopt, "adjust", 35, 20},
    };
    for (const auto& c : cases) {
        Json a = {{"productId", "A"}, {"change", c.change}, {"reason", c.reason}, {"note", "n"}};
        // Sent only when the case has one, so a missing unit cost is tested apart from a cost of
        // 0.
        if (c.unit) a["unitCost"] = *c.unit;
        EXPECT_EQ(call("adjust_stock", a), c.stock_after) << c.reason;
        EXPECT_EQ(st::str(app, "SELECT reason FROM stock_movements ORDER BY id DESC LIMIT 1"), c.stored);
        EXPECT_EQ(st::num(app, "SELECT cost_price FROM products"), c.cost_after) << c.reason << " " << c.change;
        EXPECT_EQ(st::num(app, "SELECT stock_quantity FROM products"), c.stock_after);
    }
    // The movement's unit cost is the one sent, else the product's.
    EXPECT_EQ(st::num(app, "SELECT unit_cost FROM stock_movements WHERE reason = 'damage'"), 99);
    EXPECT_EQ(st::num(app, "SELECT unit_cost FROM stock_movements WHERE reason = 'return_supplier'"), 35);
    // Skipping three entries gives the fourth adjustment, the damage of 2.
    EXPECT_EQ(st::str(app, "SELECT details FROM audit_logs WHERE action = 'adjust_stock' ORDER BY id LIMIT 1 OFFSET 3"),
              "damage -2");
}

// A holds 3, so -4 would leave -1, and adding INT64_MAX would pass the 64-bit range; that is
// reported as an error instead of wrapping round. NOPE with -1 shows that a missing product is
// noticed before the result is tested for being negative.
TEST_F(Products, AdjustStockRefusals) {
    st::add_product(app, adm, st::product("A", 50, 3));
    std::string before = st::footprint(app);
    struct Case {
        const char* product;
        int64_t change;
        const char* text;
    } cases[] = {
        {"A", -4, "The quantity after the change can't be negative"},
        {"A", 0, "The quantity can't be zero"},
        {"NOPE", 5, "Product not found"},
        {"NOPE", -1, "Product not found"},
        {"A", INT64_MAX, "Arithmetic overflow"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(err("adjust_stock", {{"productId", c.product}, {"change", c.change}, {"reason", "adjust"}}), c.text)
            << c.product << " " << c.change;
    EXPECT_EQ(st::footprint(app), before);
    // Going down to exactly 0 is allowed; only a result below it is refused.
    EXPECT_EQ(call("adjust_stock", {{"productId", "A"}, {"change", -3}, {"reason", "damage"}}), 0);
}

// Both products start with no stock, so no opening movements mix with the 3005 inserted here. Even
// steps belong to B and odd ones to A. With a cap of 3000, the newest is T0 + 3004, which is B's,
// and the five oldest, T0 to T0 + 4, fall out.
TEST_F(Products, MovementsAreCappedNewestFirstAndFilteredByProduct) {
    st::add_product(app, adm, st::product("A", 1, 0));
    st::add_product(app, adm, st::product("B", 1, 0));
    {
        app.exec("BEGIN");
        db::Stmt ins(app.conn(),
                     "INSERT INTO stock_movements (product_id, change, reason, created_at) VALUES (?1, 1, 'adjust', ?2)");
        for (int i = 0; i < 3005; ++i) {
            // The statement is reused, and SQLite needs a reset before it accepts new values.
            ins.reset();
            ins.bind_all({std::string(i % 2 ? "A" : "B"), T0 + i});
            ins.exec();
        }
    }
    app.exec("COMMIT");
    Json all = call("get_stock_movements", {{"from", T0}, {"to", T0 + 10'000}, {"productId", ""}});
    ASSERT_EQ(all.size(), 3000u);
    EXPECT_EQ(all[0]["createdAt"], T0 + 3004);
    EXPECT_EQ(all[2999]["createdAt"], T0 + 5);
    EXPECT_EQ(all[0]["productName"], "Product B");
    Json a = call("get_stock_movements", {{"from", T0}, {"to", T0 + 10}, {"productId", "A"}});
    EXPECT_EQ(a.size(), 5u);   // 1, 3, 5, 7, 9
    // The deleted product's movements keep a null name.
    app.exec("DELETE FROM products WHERE id = 'A'");
    // The end of the range is exclusive: B's movement at T0 + 2 would otherwise come first, and
    // its product still has a name.
    EXPECT_TRUE(call("get_stock_movements", {{"from", T0 + 1}, {"to", T0 + 2}})[0]["productName"].is_null());
}

// Stock totals cover active products, while sales and profit also include archived ones. A ends at
// 10 - 2 + 5 - 1 - 1 + 3 = 14 pieces. Its two sales bring 200 and a profit of 2 * (100 - 60) = 80;
// Z's two bring 80 and 2 * (40 - 10) = 60. Refunded orders count towards neither.
TEST_F(Products, InventoryReportTotalsOverActiveLinesSalesOverAll) {
    st::add_product(app, adm, st::product("A", 100, 10, {{"costPrice", 60}}));
    st::add_product(app, adm, st::product("B", 50, 4, {{"costPrice", 30}, {"minStockAlert", 5}}));
    st::add_product(app, adm, st::product("C", 10, 0));
    st::add_product(app, adm, st::product("Z", 40, 2, {{"costPrice", 10}}));   // archived after selling
    call("checkout", {{"req", {{"items", {st::line("A", 2), st::line("Z", 2)}}}}});
    clock.advance(1);
    Json refunded = call("checkout", {{"req", {{"items", {st::line("B", 1)}}}}});
    call("refund_order", {{"orderId", refunded["id"]}});
    call("update_product", {{"product", st::product("Z", 40, 0, {{"costPrice", 10}, {"active", 0}})}});
    call("adjust_stock", {{"productId", "A"}, {"change", 5}, {"reason", "restock"}});
    call("adjust_stock", {{"productId", "A"}, {"change", -1}, {"reason", "damage"}});
    call("adjust_stock", {{"productId", "A"}, {"change", -1}, {"reason", "return_supplier"}});
    call("adjust_stock", {{"productId", "A"}, {"change", 3}, {"reason", "adjust"}});

    Json r = call("get_inventory_report", {{"from", T0}, {"to", T0 + 1000}});
    ASSERT_EQ(r["lines"].size(), 4u);
    // Most sold first, then by name.
    EXPECT_EQ(r["lines"][0]["productId"], "A");
    EXPECT_EQ(r["lines"][1]["productId"], "Z");
    EXPECT_EQ(r["lines"][2]["productId"], "B");
    const Json& a = r["lines"][0];
    EXPECT_EQ(a["stock"], 14);
    EXPECT_EQ(a["soldQty"], 2);
    EXPECT_EQ(a["salesAmount"], 200);
    EXPECT_EQ(a["profit"], 80);
    // Only the restock of 5 counts; the +3 adjustment raises the stock but is not a restock.
    EXPECT_EQ(a["restocked"], 5);
    // Given as a positive number although the movement is -1; the piece returned to the supplier
    // is left out.
    EXPECT_EQ(a["damaged"], 1);
    EXPECT_EQ(a["stockValueCost"], 14 * 60);
    EXPECT_EQ(r["lines"][2]["soldQty"], 0);     // the refunded sale drops out
    EXPECT_EQ(r["lines"][1]["active"], false);
    EXPECT_EQ(r["totalStockCost"], 14 * 60 + 4 * 30);
    EXPECT_EQ(r["totalStockPrice"], 14 * 100 + 4 * 50);
    EXPECT_EQ(r["totalSales"], 280);            // the archived product's sale counts
    EXPECT_EQ(r["totalProfit"], 80 + 60);
    EXPECT_EQ(r["totalSoldQty"], 4);
    // B holds 4 against an alert level of 5. C at 0 counts as out of stock and not as low too.
    EXPECT_EQ(r["lowStock"], 1);                // B; archived Z at 0 counts in neither
    EXPECT_EQ(r["outOfStock"], 1);              // C
    // Two checkouts ran, but the refunded one is counted only under refunds.
    EXPECT_EQ(r["ordersCount"], 1);
    EXPECT_EQ(r["refundsCount"], 1);
    // sold30d follows the same rule.
    for (const auto& p : call("get_products", Json::object())) {
        if (p["id"] == "B") {
            EXPECT_EQ(p["sold30d"], 0);
        } else if (p["id"] == "A") {
            EXPECT_EQ(p["sold30d"], 2);
        }
    }
    // Active products first, then by name.
    Json list = call("get_products", Json::object());
    EXPECT_EQ(list.back()["id"], "Z");
}

}  // namespace
