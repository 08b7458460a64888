// Access-control matrix over the finance commands: the exact denial code for a caller
// without the key, every key that alone opens a command, near-miss keys that do not,
// and the session checks. The expected keys are those each command is documented to
// check, so a handler that checks a different key (or none) fails here.
#include <algorithm>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "matrix_util.hpp"

namespace {

// Picks the refusal the key-less caller should get: a Key row must be answered with its exact
// `code`, a SessionOnly row hands expect_refusal a null code. It also decides whether a row joins
// the per-key suite.
enum class Access {
    SessionOnly,  // any valid session, no permission key
    Key,          // `code` names the first accepted key; `pass` lists every accepted key
};

// The last three fields have defaults so that a SessionOnly row can stop after `access`.
struct Case {
    const char* name;
    const char* args;  // JSON arguments without `token`
    Access access;
    // Compared with the whole reply text, so a denial that names a different key fails the test as
    // well.
    const char* code = "";
    std::vector<std::string> pass = {};
    std::vector<std::string> deny = {};  // related keys that alone must not open it
};
// ctest shows the command, not an object dump.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The first day after the epoch in milliseconds, at two hours east of UTC. The tests here look at
// who is let in, not at the figures returned.
const char* const kPeriod = R"({"from":0,"to":86400000,"tzOffset":120})";

// Built on the first call, so kListed can read it during static initialization. It returns a
// reference because where() pairs begin() and end() from two separate calls, which must belong to
// the same vector.
const std::vector<Case>& cases() {
    // Accepted callers are checked for not being blocked rather than for success, which is why
    // delete_expense and delete_payment can use ids that nothing here inserts. Where several keys
    // open a command, the code still names one: get_expenses opens with expenses:view or
    // cashbox:view, but refuses with expenses:view.
    static const std::vector<Case> t = {
        {"add_income", R"({"kind":"other","amount":5})", Access::Key, "PERMISSION_DENIED:cashbox:create",
         {"cashbox:create"}, {"cashbox:view", "cashbox:view_all"}},
        {"add_expense", R"({"category":"tea","amount":5})", Access::Key, "PERMISSION_DENIED:expenses:create",
         {"expenses:create"}, {"expenses:view", "cashbox:create"}},
        {"get_expenses", R"({"from":0,"to":86400000})", Access::Key, "PERMISSION_DENIED:expenses:view",
         {"expenses:view", "cashbox:view"}, {"expenses:delete", "cashbox:view_all", "reports:view"}},
        {"delete_expense", R"({"id":"no-such-expense"})", Access::Key, "PERMISSION_DENIED:expenses:delete",
         {"expenses:delete"}, {"expenses:create", "cashbox:view_all"}},
        {"delete_payment", R"({"id":"no-such-payment"})", Access::Key, "PERMISSION_DENIED:cashbox:view_all",
         {"cashbox:view_all"}, {"cashbox:create", "cashbox:view", "expenses:delete"}},
        {"get_cash_report", kPeriod, Access::Key, "PERMISSION_DENIED:cashbox:view", {"cashbox:view", "reports:view"},
         {"cashbox:view_all", "cashbox:create"}},
        {"get_open_shift_start", R"({"tzOffset":120})", Access::SessionOnly},
        {"close_shift", R"({"from":0,"to":86400000,"tzOffset":120,"countedCash":0})", Access::Key,
         "PERMISSION_DENIED:cashbox:create", {"cashbox:create"}, {"cashbox:view", "cashbox:view_all"}},
        {"get_shift_closings", "{}", Access::Key, "PERMISSION_DENIED:cashbox:view", {"cashbox:view"},
         {"cashbox:view_all", "reports:view"}},
        {"get_dashboard", R"({"tzOffset":120})", Access::Key, "PERMISSION_DENIED:dashboard:view", {"dashboard:view"},
         {"widget:kpi_members", "reports:view"}},
        {"get_attendance_analytics", kPeriod, Access::Key, "PERMISSION_DENIED:reports:view",
         {"reports:view", "attendance:view", "dashboard:view"}, {"reports:export", "widget:heatmap_peak"}},
        {"get_subscriptions_report", kPeriod, Access::Key, "PERMISSION_DENIED:reports:view", {"reports:view"},
         {"reports:export", "dashboard:view", "members:view"}},
    };
    return t;
}

const std::string& kUnknownToken = matrix::UNKNOWN_TOKEN;
using matrix::blocked;
using matrix::is_denial;
using matrix::is_session_code;

// Callers may pass a temporary such as app.user_token({}): it lives until the full expression
// ends, so the pointer stays valid throughout with_token.
Json args_with(const Case& c, const std::string& token) { return matrix::with_token(c.args, &token); }

// Two suites share the parameter type because they take different rows. The per-key test loops
// over `pass` and `deny`, which are empty in a SessionOnly row, so there it would pass without
// checking anything.
class FinancePermissionMatrix : public ::testing::TestWithParam<Case> {};
class FinancePermissionMatrixKeys : public ::testing::TestWithParam<Case> {};

TEST(FinancePermissionMatrixTable, CoversEachFinanceCommandOnce) {
    // Eleven Key rows and one SessionOnly row. Adding or dropping a command means changing this
    // number too.
    EXPECT_EQ(matrix::expect_rows_once_token_first(cases()), 12u);
}

TEST_P(FinancePermissionMatrix, CallerWithoutKeyGetsExactCode) {
    const Case& c = GetParam();
    fx::TestApp app;
    // user_token({}) creates a live session for a user with no role, so the missing key is what a
    // Key row is refused for.
    matrix::expect_refusal(app.raw(c.name, args_with(c, app.user_token({}))), c.name,
                           c.access == Access::Key ? c.code : nullptr);
}

TEST_P(FinancePermissionMatrix, SuperAdministratorGetsThrough) {
    const Case& c = GetParam();
    fx::TestApp app;
    auto r = app.raw(c.name, args_with(c, app.admin_token()));
    EXPECT_FALSE(blocked(r)) << c.name << " refused a super administrator: " << r.text;
}

TEST_P(FinancePermissionMatrix, UnknownTokenIsSessionInvalid) {
    const Case& c = GetParam();
    fx::TestApp app;
    // Called for the rows it inserts; the token is dropped. With a real session stored, the
    // unknown token has to miss among existing rows instead of meeting a table this test left
    // empty.
    app.user_token({});
    auto r = app.raw(c.name, args_with(c, kUnknownToken));
    EXPECT_EQ(r.text, "SESSION_INVALID") << c.name;
}

TEST_P(FinancePermissionMatrixKeys, EachAcceptedKeyAloneGetsThroughAndNearMissesDoNot) {
    const Case& c = GetParam();
    fx::TestApp app;
    for (const auto& key : c.pass) {
        // A new user per key keeps grants from adding up: the second accepted key of get_expenses
        // is tried by someone who does not hold the first.
        auto r = app.raw(c.name, args_with(c, app.user_token({key})));
        EXPECT_FALSE(blocked(r)) << c.name << " refused a holder of " << key << ": " << r.text;
    }
    for (const auto& key : c.deny) {
        auto r = app.raw(c.name, args_with(c, app.user_token({key})));
        // The code does not depend on the key held: for delete_payment, a holder of cashbox:create
        // and a holder of expenses:delete both get PERMISSION_DENIED:cashbox:view_all.
        EXPECT_EQ(r.text, c.code) << c.name << " with only " << key;
    }
}

std::vector<Case> where(bool (*keep)(const Case&)) {
    std::vector<Case> out;
    std::copy_if(cases().begin(), cases().end(), std::back_inserter(out), keep);
    return out;
}
// GoogleTest needs parameter names that are unique and made of letters, digits or underscores.
// Command names fit, provided no command has two rows.
std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Finance, FinancePermissionMatrix, ::testing::ValuesIn(cases()), case_name);
// Leaves out get_open_shift_start, which has no key to try. The lambda captures nothing, so it
// converts to the plain function pointer where() takes.
INSTANTIATE_TEST_SUITE_P(Finance, FinancePermissionMatrixKeys,
                         ::testing::ValuesIn(where([](const Case& c) { return c.access == Access::Key; })), case_name);

// The whole-table check finds these rows here.
const matrix::Listed kListed("finance", cases());

}  // namespace
