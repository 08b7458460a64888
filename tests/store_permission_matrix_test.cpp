// Access-control matrix over every shop and day-pass command: the exact refusal code,
// every key that opens a command on its own, the super administrator, and the dead
// session. A handler that checks a different key (or none) fails here.
#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "matrix_util.hpp"

namespace {

struct Case {
    const char* name;
    const char* args;                    // JSON arguments without `token`
    const char* code;                    // exact denial text; nullptr: any valid session
    std::vector<std::string> pass = {};  // keys each of which alone opens the command
};
// ctest shows the command, not an object dump.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<Case>& cases() {
    static const std::vector<Case> t = {
        // store
        {"get_products", "{}", nullptr},
        {"add_product", R"({"product":{"id":"PRD-1","name":"Water","price":10}})", "PERMISSION_DENIED:inventory:create",
         {"inventory:create"}},
        {"update_product", R"({"product":{"id":"PRD-1","name":"Water","price":10}})", "PERMISSION_DENIED:inventory:edit",
         {"inventory:edit"}},
        {"delete_product", R"({"id":"PRD-1"})", "PERMISSION_DENIED:inventory:delete", {"inventory:delete"}},
        {"adjust_stock", R"({"productId":"PRD-1","change":1,"reason":"restock"})", "PERMISSION_DENIED:inventory:edit",
         {"inventory:edit"}},
        {"checkout", R"({"req":{"items":[{"productId":"PRD-1","quantity":0}]}})", "PERMISSION_DENIED:pos:create",
         {"pos:create"}},
        {"get_orders", R"({"from":0,"to":1})", "PERMISSION_DENIED:sales:view", {"sales:view", "reports:view"}},
        {"refund_order", R"({"orderId":"ORD-1"})", "PERMISSION_DENIED:sales:refund", {"sales:refund"}},
        {"get_stock_movements", R"({"from":0,"to":1})", "PERMISSION_DENIED:inventory:view",
         {"inventory:view", "reports:view"}},
        {"get_inventory_report", R"({"from":0,"to":1})", "PERMISSION_DENIED:reports:view",
         {"reports:view", "inventory:view"}},
        // daypass
        {"add_day_pass", R"({"pass":{"fullName":"Guest","visitDate":"2025-03-10"}})", "PERMISSION_DENIED:daypass:create",
         {"daypass:create"}},
        {"get_day_passes", R"({"from":"2025-03-01","to":"2025-03-31"})", "PERMISSION_DENIED:daypass:view",
         {"daypass:view"}},
        {"repeat_day_pass", R"({"id":"nope","visitDate":"2025-03-10"})", "PERMISSION_DENIED:daypass:create",
         {"daypass:create"}},
        {"delete_day_pass", R"({"id":"nope"})", "PERMISSION_DENIED:daypass:delete", {"daypass:delete"}},
        {"mark_day_pass_converted", R"({"id":"nope","memberId":"M1"})", "PERMISSION_DENIED:daypass:create",
         {"daypass:create", "members:create"}},
        {"get_day_pass_report", R"({"from":"2025-03-01","to":"2025-03-31"})", "PERMISSION_DENIED:reports:view",
         {"reports:view", "daypass:view"}},
    };
    return t;
}


Json args_with(const Case& c, const std::string& token) { return matrix::with_token(c.args, &token); }

// Every key any row accepts.
std::vector<std::string> all_keys() {
    std::set<std::string> keys;
    for (const auto& c : cases()) keys.insert(c.pass.begin(), c.pass.end());
    return {keys.begin(), keys.end()};
}

class StorePermissionMatrix : public ::testing::TestWithParam<Case> {};

TEST(StorePermissionMatrixTable, CoversEachShopAndDayPassCommandOnceTokenFirst) {
    EXPECT_EQ(matrix::expect_rows_once_token_first(cases()), 16u);
}

TEST_P(StorePermissionMatrix, CallerWithoutTheKeyGetsTheExactCode) {
    const Case& c = GetParam();
    fx::TestApp app;
    // Holding every key of the other rows does not help: the check is on the row's own keys.
    std::vector<std::string> others;
    for (const auto& k : all_keys())
        if (std::find(c.pass.begin(), c.pass.end(), k) == c.pass.end()) others.push_back(k);
    for (const auto& held : {std::vector<std::string>{}, others}) {
        std::string token = app.user_token(held);
        matrix::expect_refusal(app.raw(c.name, args_with(c, token)), c.name, c.code);
    }
}

TEST_P(StorePermissionMatrix, EachAcceptedKeyAloneGetsThrough) {
    const Case& c = GetParam();
    matrix::expect_each_key_opens(c.name, c.pass, [&](const std::string& t) { return args_with(c, t); });
}

TEST_P(StorePermissionMatrix, SuperAdministratorGetsThroughAndDeadTokenIsRefused) {
    const Case& c = GetParam();
    matrix::expect_super_through_and_dead_token_refused(c.name, [&](const std::string& t) { return args_with(c, t); });
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Store, StorePermissionMatrix, ::testing::ValuesIn(cases()), case_name);

// The whole-table check finds these rows here.
const matrix::Listed kListed("store", cases());

}  // namespace
