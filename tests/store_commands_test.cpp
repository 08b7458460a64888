// The shop and day-pass rows of the command table: argument keys and types reach the
// handlers as documented (optional keys absent, wrong types refused naming the key).
#include <gtest/gtest.h>

#include "fixture.hpp"

namespace {

// Sends commands with well-formed and malformed arguments to one app and compares the outcome with
// the exact error text, or with success where a case has none. The cases share a database and run
// in order, so the accepted restock supplies the piece that the later array-form checkout sells.
// The token is added to each case just before the call, which leaves the argument under test as
// the only thing to refuse. Afterwards a day pass is created and repeated by its returned id, and
// the stock is checked.
TEST(StoreCommandRows, DecodingByKey) {
    fx::TestApp app;
    std::string adm = app.admin_token();
    app.call("add_product", {{"token", adm}, {"product", {{"id", "A"}, {"name", "Water"}, {"price", 5}}}});
    struct Case {
        const char* command;
        Json args;
        const char* error;   // nullptr: the handler ran and succeeded
    } cases[] = {
        {"adjust_stock", {{"productId", "A"}, {"change", 2}, {"reason", "restock"}}, nullptr},
        {"adjust_stock", {{"productId", "A"}, {"change", 2}},
         "invalid args `reason` for command `adjust_stock`: command adjust_stock missing required key reason"},
        {"adjust_stock", {{"productId", "A"}, {"change", 2.5}, {"reason", "restock"}},
         "invalid args `change` for command `adjust_stock`: invalid type: floating point `2.5`, expected i64"},
        {"get_orders", {{"from", "2025-01-01"}, {"to", 1}},
         "invalid args `from` for command `get_orders`: invalid type: string \"2025-01-01\", expected i64"},
        {"get_day_passes", {{"from", 0}, {"to", "2025-01-01"}},
         "invalid args `from` for command `get_day_passes`: invalid type: integer `0`, expected a string"},
        {"add_product", {{"product", "Water"}},
         "invalid args `product` for command `add_product`: invalid type: string \"Water\", expected struct Product"},
        {"checkout", {{"req", {{"items", {"A"}}}}},
         "invalid args `req` for command `checkout`: invalid type: string \"A\", expected struct CartItem"},
        {"checkout", {{"req", 3}},
         "invalid args `req` for command `checkout`: invalid type: integer `3`, expected struct CheckoutRequest"},
        // A record may come as an array of its values in declaration order.
        {"add_product", {{"product", {"B", "Juice", nullptr, 7}}}, nullptr},
        {"checkout", {{"req", Json::array({nullptr, "Guest", Json::array({Json::array({"A", 1})})})}}, nullptr},
        {"add_day_pass", {{"pass", {{"fullName", "Guest"}}}},
         "invalid args `pass` for command `add_day_pass`: missing field `visitDate`"},
    };
    for (const auto& c : cases) {
        // Copied because the cases are iterated as const and the token has to be added.
        Json args = c.args;
        args["token"] = adm;
        auto r = app.raw(c.command, args);
        if (c.error) {
            EXPECT_FALSE(r.ok) << c.command;
            // The whole text is compared, so rewording a decoder message, or naming another key in
            // it, fails here.
            EXPECT_EQ(r.text, c.error) << c.command;
        } else {
            EXPECT_TRUE(r.ok) << c.command << ": " << r.text;
        }
    }
    std::string id = app.call("add_day_pass", {{"token", adm}, {"pass", {{"fullName", "G"}, {"visitDate", "2025-03-10"}}}});
    EXPECT_TRUE(app.raw("repeat_day_pass", {{"token", adm}, {"id", id}, {"visitDate", "2025-03-11"}}).ok);
    // A was added without stock: 0 + 2 restocked - 1 sold = 1. The two refused adjustments must
    // not have counted.
    EXPECT_EQ(app.count("SELECT stock_quantity FROM products WHERE id = 'A'"), 1);
}

}  // namespace
