// Access-control matrix over the member, package, code, front-desk and progress
// commands: the exact refusal of a caller without the key, every key that alone opens
// each command, the commands that need only a session, and a dead token. The keys are
// the ones each command is documented to check, so a handler that checks another key
// (or none) fails here.
#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "matrix_util.hpp"

namespace {

// Runs every row of one command table through three tests: a caller without keys, a holder of each
// accepted key followed by a super administrator, and an unknown token. args_with adds the
// caller's token to the row's arguments, and app.raw returns the reply for inspection without
// demanding success. Many arguments name records that don't exist, because what counts is whether
// the access check stopped the call, not whether the command then worked. The same table is
// checked for its shape and registered for the whole-table check.
struct Case {
    // Also used as the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    // Kept as text. matrix::with_token makes the Json from it and puts the token in.
    const char* args;                   // JSON arguments without `token`
    // The default lets a session-only row be written with just a name and arguments.
    const char* code = nullptr;         // refusal of a caller without keys; nullptr: any session
    // These are alternatives, not a set needed together: collect_member_payment opens with
    // members:edit or with cashbox:create.
    std::vector<std::string> pass = {}; // each key alone opens the command
};
// ctest shows the command, not an object dump.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Shared by add_member and update_member. The two raw strings join into one JSON text, so the
// comma at the end of the first is needed. In the accepted-key test the same app receives this id
// twice, from the key holder and from the administrator; a complaint about a duplicate would not
// count as a block.
const char* const kMember =
    R"({"member":{"id":"MX","fullName":"Matrix","gender":"male","phoneNumber":"01000000009","subscriptionPrice":0,)"
    R"("subscriptionStartDate":"2025-03-10","subscriptionEndDate":"2025-04-09"}})";

const std::vector<Case>& cases() {
    // Built on first use, which matters because kListed below asks for the table while
    // namespace-scope objects are still being set up. Where several keys open a command, the
    // refusal still names a single one: log_checkin answers with checkin:create although
    // attendance:view opens it too.
    static const std::vector<Case> t = {
        // members
        {"add_member", kMember, "PERMISSION_DENIED:members:create", {"members:create"}},
        {"update_member", kMember, "PERMISSION_DENIED:members:edit", {"members:edit"}},
        {"delete_member", R"({"id":"none"})", "PERMISSION_DENIED:members:delete", {"members:delete"}},
        {"get_members", "{}"},
        {"get_member_by_qr", R"({"code":"none"})"},
        {"set_member_block", R"({"memberId":"none","blocked":false})", "PERMISSION_DENIED:members:edit",
         {"members:edit"}},
        {"adjust_sessions", R"({"memberId":"none","delta":1})", "PERMISSION_DENIED:members:edit", {"members:edit"}},
        {"renew_member",
         R"({"req":{"memberId":"none","basePrice":0,"discount":0,"startDate":"2025-04-10","endDate":"2025-05-09","paidAmount":0}})",
         "PERMISSION_DENIED:members:edit", {"members:edit"}},
        {"collect_member_payment", R"({"memberId":"none","amount":1})", "PERMISSION_DENIED:members:edit",
         {"members:edit", "cashbox:create"}},
        {"get_member_timeline", R"({"memberId":"none"})", "PERMISSION_DENIED:members:view", {"members:view"}},
        {"import_members", R"({"rows":[],"recordPayments":false})", "PERMISSION_DENIED:members:create",
         {"members:create"}},
        // membership codes
        {"generate_qr_codes", R"({"count":1,"format":"qr"})", "PERMISSION_DENIED:qr:create", {"qr:create"}},
        {"get_qr_batches", "{}", "PERMISSION_DENIED:qr:view", {"qr:view"}},
        {"get_qr_codes_by_batch", R"({"batchId":"none"})", "PERMISSION_DENIED:qr:view", {"qr:view"}},
        {"delete_qr_batch", R"({"batchId":"none"})", "PERMISSION_DENIED:qr:delete", {"qr:delete"}},
        {"check_qr_stock", "{}"},
        {"generate_unique_qr_for_member", R"({"memberId":"none"})", "PERMISSION_DENIED:members:create",
         {"members:create", "members:edit"}},
        // packages and offers
        {"get_packages", "{}"},
        {"add_package", R"({"package":{"id":"PX","name":"P","price":1,"durationDays":1}})",
         "PERMISSION_DENIED:packages:create", {"packages:create"}},
        {"update_package", R"({"package":{"id":"PX","name":"P","price":1,"durationDays":1}})",
         "PERMISSION_DENIED:packages:edit", {"packages:edit"}},
        {"delete_package", R"({"id":"none"})", "PERMISSION_DENIED:packages:delete", {"packages:delete"}},
        {"get_offers", "{}"},
        {"add_offer", R"({"offer":{"id":"OX","name":"O","offerType":"fixed","value":1,"active":true}})",
         "PERMISSION_DENIED:offers:create", {"offers:create"}},
        {"update_offer", R"({"offer":{"id":"OX","name":"O","offerType":"fixed","value":1,"active":true}})",
         "PERMISSION_DENIED:offers:edit", {"offers:edit"}},
        {"delete_offer", R"({"id":"none"})", "PERMISSION_DENIED:offers:delete", {"offers:delete"}},
        // freezes
        {"freeze_member", R"({"memberId":"none","startDate":"2025-03-10","days":3})", "PERMISSION_DENIED:members:edit",
         {"members:edit"}},
        {"unfreeze_member", R"({"freezeId":"none"})", "PERMISSION_DENIED:members:edit", {"members:edit"}},
        {"get_active_freezes", "{}", "PERMISSION_DENIED:members:view", {"members:view"}},
        {"get_member_freezes", R"({"memberId":"none"})", "PERMISSION_DENIED:members:view", {"members:view"}},
        // check-in and attendance
        {"log_checkin", R"({"memberId":"none","method":"manual"})", "PERMISSION_DENIED:checkin:create",
         {"checkin:create", "attendance:view"}},
        {"get_daily_attendance", R"({"startTimestamp":0,"endTimestamp":86400000})",
         "PERMISSION_DENIED:attendance:view", {"attendance:view", "checkin:view"}},
        {"get_attendance_logs", R"({"memberId":"none"})", "PERMISSION_DENIED:attendance:view",
         {"attendance:view", "members:view"}},
        {"delete_attendance", R"({"id":0})", "PERMISSION_DENIED:attendance:delete", {"attendance:delete"}},
        {"get_leaderboard", R"({"from":0,"to":86400000,"tzOffset":120,"limit":5})",
         "PERMISSION_DENIED:dashboard:view", {"dashboard:view", "reports:view", "checkin:view", "members:view"}},
        // progress measurements
        {"add_progress", R"({"entry":{"memberId":"none","weightKg":80}})", "PERMISSION_DENIED:progress:create",
         {"progress:create"}},
        {"get_progress", R"({"memberId":"none"})", "PERMISSION_DENIED:progress:view",
         {"progress:view", "members:view"}},
        {"delete_progress", R"({"id":0})", "PERMISSION_DENIED:progress:delete", {"progress:delete"}},
    };
    return t;
}

using matrix::blocked;

// Between callers only the token differs, so a different outcome for the same row comes from who
// is calling.
Json args_with(const Case& c, const std::string& token) { return matrix::with_token(c.args, &token); }

// Holds no state. Each test body makes its own app, so a row that writes or deletes can't
// influence another row.
class MembersPermissionMatrix : public ::testing::TestWithParam<Case> {};

// Has a suite name of its own, because GoogleTest does not allow TEST and TEST_P to share one.
TEST(MembersPermissionMatrixTable, EveryRowIsACommandTakingTokenFirst) {
    matrix::expect_rows_once_token_first(cases());
}

TEST_P(MembersPermissionMatrix, CallerWithoutKeyGetsExactCode) {
    const Case& c = GetParam();
    fx::TestApp app;
    // The user is logged in but holds no keys, so a refusal here is about permission and not the
    // session. For session-only rows the code passed on is nullptr.
    matrix::expect_refusal(app.raw(c.name, args_with(c, app.user_token({}))), c.name, c.code);
}

TEST_P(MembersPermissionMatrix, EachAcceptedKeyAloneAndSuperAdministratorGetThrough) {
    const Case& c = GetParam();
    fx::TestApp app;
    // A new user for each key, holding nothing else, so one accepted key can't hide another that
    // is not accepted. Session-only rows have no keys and skip the loop.
    for (const auto& key : c.pass) {
        auto r = app.raw(c.name, args_with(c, app.user_token({key})));
        EXPECT_FALSE(blocked(r)) << c.name << " refused a holder of " << key << ": " << r.text;
    }
    // Uses the app the key holders have already worked on, so the command may meet their changes.
    // Only a block fails the test.
    auto r = app.raw(c.name, args_with(c, app.admin_token()));
    EXPECT_FALSE(blocked(r)) << c.name << " refused a super administrator: " << r.text;
}

TEST_P(MembersPermissionMatrix, UnknownTokenIsSessionInvalid) {
    const Case& c = GetParam();
    fx::TestApp app;
    // The returned token is dropped on purpose: a valid one exists, but the call below sends
    // another.
    app.user_token({});
    // Rows with a permission code must give this answer too, so the session is judged before the
    // keys.
    EXPECT_EQ(app.raw(c.name, args_with(c, matrix::UNKNOWN_TOKEN)).text, "SESSION_INVALID") << c.name;
}

// Uses the command as the last part of each test name, so a run can be filtered by command.
INSTANTIATE_TEST_SUITE_P(Members, MembersPermissionMatrix, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The whole-table check finds these rows here.
const matrix::Listed kListed("members", cases());

}  // namespace
