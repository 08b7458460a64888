// Every command that takes an amount refuses one beyond the money bound (db::MONEY_MAX)
// with the same text and writes nothing, and takes the bound itself. The member
// commands have their own table (members_period_checks_test, members_subscriptions_test),
// as have the cart's derived amounts (store_checkout_test).
#include <functional>

#include <gtest/gtest.h>

#include "db/db.hpp"
#include "fixture.hpp"
#include "members_util.hpp"

namespace {

// The fixture stocks the shop with one member, trainer, package, offer, product and locker, so the
// commands that change or name a row find one. GoogleTest builds it anew for each test, so nothing
// one test stores reaches the next.
struct MoneyBound : ::testing::Test {
    fx::FixedClock clock{mt::local_ms("2025-03-10")};
    fx::TestApp app;
    // Members are initialised in declaration order, so app has to stay declared above adm, which
    // asks it for the token.
    std::string adm = app.admin_token();
    std::string locker;

    void SetUp() override {
        call("add_member", {{"member", mt::member("M", "Owing", "male", {{"remainingAmount", 100}})}});
        // This row goes in by SQL, not by a command, which fixes the id TRN-1 that the
        // record_pt_session and set_trainer_pay cases name.
        app.exec("INSERT INTO trainers (id, full_name, active, created_at) VALUES ('TRN-1', 'Coach', 1, 0)");
        call("add_package", {{"package", {{"id", "PKG-1"}, {"name", "Month"}, {"price", 300}, {"durationDays", 30}}}});
        call("add_offer", {{"offer", {{"id", "OF-1"}, {"name", "Ten"}, {"offerType", "fixed"}, {"value", 10},
                                      {"active", true}}}});
        // Price and cost start small, so an update_product case that changes them shows up in
        // footprint().
        call("add_product", {{"product", product("P-1", 10, 0)}});
        call("add_lockers", {{"from", 1}, {"to", 1}, {"size", "small"}, {"priceMonth", 100}});
        // The test doesn't choose a locker's id, so it is read back here. The range above runs
        // from 1 to 1, so the query needs no WHERE.
        locker = mt::str(app, "SELECT id FROM lockers");
    }
    // args is taken by value, so the token goes into this call's own copy.
    Json call(const std::string& name, Json args) {
        args["token"] = adm;
        return app.call(name, args);
    }
    // Static, so the captureless lambdas of the case table can use it. Price and cost are separate
    // arguments, so a case can push one to the bound while the other stays at 1.
    static Json product(const std::string& id, int64_t price, int64_t cost) {
        return {{"id", id}, {"name", "Product " + id}, {"price", price}, {"costPrice", cost}, {"stockQuantity", 5}};
    }
    // Every row and every stored amount a refused call might have touched.
    std::string footprint() {
        std::string out;
        // Each query gives one value, an aggregate or the single member M, so it can be wrapped as
        // a scalar subquery and read as text whatever its type. The COALESCE around member_id
        // matters: joining NULL with || gives NULL, which group_concat skips, so a locker without
        // a member would drop out of the text.
        for (const char* q :
             {"SELECT COUNT(*) || '/' || COALESCE(SUM(amount), 0) FROM payments", "SELECT COUNT(*) FROM expenses",
              "SELECT COUNT(*) FROM shift_closings", "SELECT group_concat(id || ':' || price) FROM packages",
              "SELECT group_concat(id || ':' || value) FROM offers",
              "SELECT group_concat(id || ':' || price || ':' || cost_price || ':' || stock_quantity) FROM products",
              "SELECT COUNT(*) FROM stock_movements", "SELECT COUNT(*) FROM orders",
              "SELECT group_concat(number || ':' || price_month || ':' || COALESCE(member_id, '-')) FROM lockers",
              "SELECT COUNT(*) FROM classes", "SELECT COUNT(*) FROM gift_cards", "SELECT COUNT(*) FROM pt_sessions",
              "SELECT group_concat(pt_rate || ':' || monthly_salary) FROM trainers",
              "SELECT remaining_amount FROM members WHERE id = 'M'"})
            out += mt::str(app, std::string("SELECT CAST((") + q + ") AS TEXT)") + " ";
        return out;
    }
};

TEST_F(MoneyBound, EveryAmountArgumentIsBounded) {
    const int64_t B = db::MONEY_MAX;
    // args builds the same call for whatever amount it is given, so the refused and the accepted
    // call differ in the amount alone.
    struct Case {
        const char* command;
        std::function<Json(int64_t)> args;
        // One above the bound is the smallest amount that must be refused. The last case overrides
        // it with INT64_MAX, the largest an int64_t holds.
        int64_t over = db::MONEY_MAX + 1;
    };
    // The cases share one database and run in this order, and each leaves behind what its accepted
    // call stored. That is why the adding cases use fresh ids (P-2, then P-3) and locker number 2.
    // A command with two amounts has a case for each. The second close_shift case negates the
    // amount, so the bound is tested on the negative side as well.
    const Case cases[] = {
        {"add_income", [](int64_t a) { return Json{{"kind", "other"}, {"amount", a}}; }},
        {"add_expense", [](int64_t a) { return Json{{"category", "rent"}, {"amount", a}}; }},
        {"close_shift",
         [](int64_t a) { return Json{{"from", 0}, {"to", 1}, {"tzOffset", 120}, {"countedCash", a}}; }},
        {"close_shift",
         [](int64_t a) { return Json{{"from", 0}, {"to", 1}, {"tzOffset", 120}, {"countedCash", -a}}; }},
        {"collect_member_payment", [](int64_t a) { return Json{{"memberId", "M"}, {"amount", a}}; }},
        {"add_package",
         [](int64_t a) {
             return Json{{"package", {{"id", "PKG-2"}, {"name", "Year"}, {"price", a}, {"durationDays", 365}}}};
         }},
        {"update_package",
         [](int64_t a) {
             return Json{{"package", {{"id", "PKG-1"}, {"name", "Month"}, {"price", a}, {"durationDays", 30}}}};
         }},
        {"add_offer",
         [](int64_t a) {
             return Json{{"offer", {{"id", "OF-2"}, {"name", "Off"}, {"offerType", "fixed"}, {"value", a},
                                    {"active", true}}}};
         }},
        {"update_offer",
         [](int64_t a) {
             return Json{{"offer", {{"id", "OF-1"}, {"name", "Ten"}, {"offerType", "fixed"}, {"value", a},
                                    {"active", true}}}};
         }},
        {"add_product", [](int64_t a) { return Json{{"product", product("P-2", a, 1)}}; }},
        {"add_product", [](int64_t a) { return Json{{"product", product("P-3", 1, a)}}; }},
        {"update_product", [](int64_t a) { return Json{{"product", product("P-1", a, 1)}}; }},
        {"update_product", [](int64_t a) { return Json{{"product", product("P-1", 1, a)}}; }},
        {"adjust_stock",
         [](int64_t a) { return Json{{"productId", "P-1"}, {"change", 1}, {"reason", "restock"}, {"unitCost", a}}; }},
        {"checkout",
         [](int64_t a) {
             // Json::array keeps a cart of a single line an array.
             Json items = Json::array({Json{{"productId", "P-1"}, {"quantity", 1}}});
             return Json{{"req", {{"items", items}, {"discount", a}}}};
         }},
        {"add_lockers",
         [](int64_t a) { return Json{{"from", 2}, {"to", 2}, {"size", "small"}, {"priceMonth", a}}; }},
        {"save_class",
         [](int64_t a) {
             return Json{{"class", {{"title", "Spin"}, {"startTs", 1}, {"durationMin", 60}, {"capacity", 5},
                                    {"price", a}}}};
         }},
        {"create_gift",
         [](int64_t a) { return Json{{"gift", {{"amount", a}, {"buyerName", "B"}, {"recipientName", "R"}}}}; }},
        {"record_pt_session", [](int64_t a) { return Json{{"trainerId", "TRN-1"}, {"amount", a}}; }},
        {"set_trainer_pay",
         [](int64_t a) { return Json{{"trainerId", "TRN-1"}, {"commissionPct", 10}, {"ptRate", a}, {"salary", 1}}; }},
        {"set_trainer_pay",
         [](int64_t a) { return Json{{"trainerId", "TRN-1"}, {"commissionPct", 10}, {"ptRate", 1}, {"salary", a}}; }},
        {"set_qr_card_fee", [](int64_t a) { return Json{{"fee", a}}; }},
        {"add_income", [](int64_t a) { return Json{{"kind", "other"}, {"amount", a}}; }, INT64_MAX},
    };
    for (const auto& c : cases) {
        // Taken again for each case, because the accepted call of the case before has changed the
        // rows.
        const std::string before = footprint();
        Json over = c.args(c.over);
        // app.err is called directly, not through call(), so the token has to be added here.
        over["token"] = adm;
        EXPECT_EQ(app.err(c.command, over), fx::MONEY_LIMIT) << c.command << " " << over.dump();
        EXPECT_EQ(footprint(), before) << c.command << " " << over.dump();
        // Normally just 1 below the refused amount, which pins the limit between the two.
        call(c.command, c.args(B));
    }
    // The rows that hold a locker's price and the rent paid for it.
    call("update_locker", {{"id", locker}, {"size", "small"}, {"priceMonth", B}});
    std::string before = footprint();
    // The two locker commands stand outside the table because they need the id read in SetUp,
    // which its captureless lambdas can't reach.
    EXPECT_EQ(app.err("update_locker", {{"token", adm}, {"id", locker}, {"size", "small"}, {"priceMonth", B + 1}}),
              fx::MONEY_LIMIT);
    EXPECT_EQ(app.err("assign_locker", {{"token", adm}, {"id", locker}, {"memberId", "M"}, {"months", 1},
                                        {"amount", B + 1}}),
              fx::MONEY_LIMIT);
    // One comparison covers both refusals: the text holds the locker's price and its member, and
    // the count and sum of payments.
    EXPECT_EQ(footprint(), before);
    call("assign_locker", {{"id", locker}, {"memberId", "M"}, {"months", 1}, {"amount", B}});
    // The maximum is taken over the payments of the whole test, so it also shows that no case
    // stored one above the bound.
    EXPECT_EQ(mt::num(app, "SELECT MAX(amount) FROM payments"), B);
}

// Beyond the 64-bit range an amount never reaches the handler: the decoder refuses it, in
// the message language, and nothing is written.
TEST_F(MoneyBound, AmountsBeyondTheIntegerRangeAreRefusedByTheDecoderInTheMessageLanguage) {
    // The first is 2^63, one more than INT64_MAX, and still an integer in JSON terms. The second
    // is a floating-point number, beyond even the unsigned 64-bit range.
    const Json huge[] = {Json(uint64_t(9223372036854775808ULL)), Json(1e20)};
    const std::string before = footprint();
    for (bool english : {true, false}) {
        call("set_language", {{"lang", english ? "en" : "ar"}});
        for (const Json& amount : huge) {
            SCOPED_TRACE(amount.dump());
            // The amount sits inside the member object, so the expected text names the argument
            // `member`, not the field.
            std::string text = app.err("add_member", {{"token", adm},
                                                      {"member", mt::member("M2", "Big", "male",
                                                                            {{"subscriptionPrice", amount}})}});
            EXPECT_TRUE(text.starts_with(english ? "invalid args `member` for command `add_member`: "
                                                 : "بيانات غير صحيحة في `member` للأمر `add_member`: "))
                << text;
            EXPECT_NE(text.find(english ? "expected i64" : "المتوقع عدد صحيح (i64)"), std::string::npos) << text;
            // find() must give position 0, so the text has to begin with the phrase; a text
            // without it gives npos and fails too.
            EXPECT_EQ(app.err("add_income", {{"token", adm}, {"kind", "other"}, {"amount", amount}})
                          .find(english ? "invalid " : "بيانات غير صحيحة"),
                      0u);
        }
        // Within the range the handler's bound answers, in the same language.
        EXPECT_EQ(app.err("add_income", {{"token", adm}, {"kind", "other"}, {"amount", INT64_MAX}}),
                  english ? fx::MONEY_LIMIT : "المبلغ أكبر من الحد المسموح (1,000,000,000)");
    }
    // Ten refused calls lie between the two readings, five in each language. set_language also
    // ran, but it changes nothing that footprint() reads.
    EXPECT_EQ(footprint(), before);
}

}  // namespace
