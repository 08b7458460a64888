// Access-control matrix over the training, growth and messaging commands: the exact
// refusal code for a caller without any key, and every key that alone opens each one.
#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "matrix_util.hpp"

namespace {

// Checks who may run each command in one table, then by running it. The rows from `cases()` feed
// three parameterised tests, the whole-table check and the `kListed` entry, so adding a row
// extends all of them. For each command, `args_with` joins the row's JSON with a session token;
// the tests differ in whose token that is: a user without keys, users holding one listed key, a
// super administrator, or an unknown one. The string pointers refer to literals, so copies of a
// row stay valid for the whole run.
struct Case {
    const char* name;
    const char* args;                    // JSON arguments without `token`
    const char* code;                    // "" : any valid session is enough
    std::vector<std::string> pass = {};  // keys each of which alone opens the command
};
// ctest shows the command, not an object dump.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The inner `data` is a string that holds JSON text, not a nested object, so the quotes around the
// braces are part of the argument.
const char* const PROGRAM = R"({"program":{"title":"P","weeks":4,"data":"{}"}})";

// The table is a function-local static, built on the first call, because the suite instantiation
// and `kListed` below can read it while globals are still being initialised. A refusal code names
// one key even where several open the command: `toggle_program_check` reports `workouts:edit`, yet
// `workouts:create` or `progress:create` alone is enough. When a command gains an alternative key,
// extend `pass` and leave `code` alone unless the reported key changes too.
const std::vector<Case>& cases() {
    static const std::vector<Case> t = {
        // training: programs and checks
        {"get_programs", "{}", "PERMISSION_DENIED:workouts:view", {"workouts:view", "members:view"}},
        {"get_program", R"({"id":"none"})", "PERMISSION_DENIED:workouts:view", {"workouts:view", "members:view"}},
        {"save_program", PROGRAM, "PERMISSION_DENIED:workouts:create", {"workouts:create"}},
        {"set_program_status", R"({"id":"none","status":"paused"})", "PERMISSION_DENIED:workouts:edit",
         {"workouts:edit"}},
        {"toggle_program_check", R"({"programId":"none","week":1,"day":0,"ex":0,"done":false})",
         "PERMISSION_DENIED:workouts:edit", {"workouts:edit", "workouts:create", "progress:create"}},
        {"delete_program", R"({"id":"none"})", "PERMISSION_DENIED:workouts:delete", {"workouts:delete"}},
        // trainers
        {"get_trainers", "{}", ""},
        {"add_trainer", R"({"trainer":{"id":"TRN-1","fullName":"T"}})", "PERMISSION_DENIED:trainers:create",
         {"trainers:create"}},
        {"update_trainer", R"({"trainer":{"id":"TRN-1","fullName":"T"}})", "PERMISSION_DENIED:trainers:edit",
         {"trainers:edit"}},
        {"delete_trainer", R"({"id":"TRN-1"})", "PERMISSION_DENIED:trainers:delete", {"trainers:delete"}},
        // workout plans
        {"get_workout_plans", R"({"memberId":"none"})", "PERMISSION_DENIED:workouts:view",
         {"workouts:view", "members:view"}},
        {"add_workout_plan", R"({"plan":{"id":"WKT-1","memberId":"none","name":"Q","exercises":[]}})",
         "PERMISSION_DENIED:workouts:create", {"workouts:create"}},
        {"delete_workout_plan", R"({"id":"none"})", "PERMISSION_DENIED:workouts:delete", {"workouts:delete"}},
        // bookings
        {"get_bookings", "{}", "PERMISSION_DENIED:booking:view", {"booking:view"}},
        {"add_booking",
         R"({"booking":{"id":"B","memberId":"none","bookingType":"PT","startTime":1,"endTime":2,"status":"confirmed"}})",
         "PERMISSION_DENIED:booking:create", {"booking:create"}},
        {"update_booking_status", R"({"id":"none","status":"cancelled"})", "PERMISSION_DENIED:booking:edit",
         {"booking:edit"}},
        {"delete_booking", R"({"id":"none"})", "PERMISSION_DENIED:booking:delete", {"booking:delete"}},
        // growth
        {"get_leads", "{}", "PERMISSION_DENIED:leads:view", {"leads:view"}},
        {"save_lead", R"({"lead":{"name":"Ann","phone":"0100"}})", "PERMISSION_DENIED:leads:create", {"leads:create"}},
        {"touch_lead", R"({"id":"none"})", "PERMISSION_DENIED:leads:edit", {"leads:edit", "leads:create"}},
        {"delete_lead", R"({"id":"none"})", "PERMISSION_DENIED:leads:delete", {"leads:delete"}},
        {"get_referrals", "{}", "PERMISSION_DENIED:members:view", {"members:view"}},
        {"get_churn_radar", "{}", "PERMISSION_DENIED:widget:churn_radar", {"widget:churn_radar", "members:view"}},
        {"get_member_achievements", R"({"memberId":"none"})", "PERMISSION_DENIED:members:view",
         {"members:view", "checkin:view"}},
        // messaging
        {"get_templates", "{}", "PERMISSION_DENIED:messages:view", {"messages:view"}},
        {"save_template", R"({"template":{"id":"","category":"offers","title":"T","body":"B"}})",
         "PERMISSION_DENIED:messages:edit", {"messages:edit", "messages:create"}},
        {"delete_template", R"({"id":"none"})", "PERMISSION_DENIED:messages:delete", {"messages:delete"}},
        {"log_messages", R"({"entries":[{"body":"hi"}]})", "PERMISSION_DENIED:messages:create", {"messages:create"}},
        {"get_message_logs", "{}", "PERMISSION_DENIED:messages:view", {"messages:view"}},
        {"get_messaged_today", R"({"tzOffset":120})", "PERMISSION_DENIED:messages:view", {"messages:view"}},
    };
    return t;
}


// Takes the token separately from the row, so the same arguments can be sent again under a
// different session.
Json args_with(const Case& c, const std::string& token) { return matrix::with_token(c.args, &token); }

// Holds no state of its own: the first test builds its own app and the other two leave the setup
// to the matrix helpers, so commands can run in any order.
class EngagementMatrix : public ::testing::TestWithParam<Case> {};

TEST(EngagementMatrixTable, CoversEveryEngagementCommandOnce) {
    // The 30 is written by hand: 6 program rows, 4 trainer, 3 workout plan, 4 booking, 7 growth
    // and 6 messaging. Adding or dropping a row must change it here too, so that a lost row fails
    // instead of silently shrinking the coverage.
    EXPECT_EQ(matrix::expect_rows_once_token_first(cases()), 30u);
}

TEST_P(EngagementMatrix, CallerWithoutKeyGetsExactCode) {
    const Case& c = GetParam();
    fx::TestApp app;
    // The token belongs to a real session with an empty key list, so the refusal expected here is
    // about the missing permission and not about the session.
    matrix::expect_refusal(app.raw(c.name, args_with(c, app.user_token({}))), c.name, c.code);
}

TEST_P(EngagementMatrix, EachAcceptedKeyAloneGetsThrough) {
    const Case& c = GetParam();
    // The helper picks the token for each key, so it gets a function that builds the arguments
    // rather than finished JSON. Capturing `c` by reference is fine because the parameter outlives
    // the test body.
    matrix::expect_each_key_opens(c.name, c.pass, [&](const std::string& t) { return args_with(c, t); });
}

TEST_P(EngagementMatrix, SuperAdministratorAndUnknownToken) {
    const Case& c = GetParam();
    matrix::expect_super_through_and_dead_token_refused(c.name, [&](const std::string& t) { return args_with(c, t); });
}

// The command name becomes the last part of the test name, as in
// `Engagement/EngagementMatrix.CallerWithoutKeyGetsExactCode/get_leads`. GoogleTest accepts only
// letters, digits and underscores there and wants each name once, so two rows for one command
// would already clash at registration.
INSTANTIATE_TEST_SUITE_P(Engagement, EngagementMatrix, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The whole-table check finds these rows here.
const matrix::Listed kListed("engagement", cases());

}  // namespace
