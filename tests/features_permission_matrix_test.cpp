// Access-control matrix over the gym-operations commands: the exact refusal of a
// caller without the key, every key (or pair of keys) that opens each command, and
// the commands that need only a session.
#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "matrix_util.hpp"

namespace {

using Keys = std::vector<std::string>;

// The defaults keep rows short: one for a session-only command stops after the third value,
// leaving the code and both key lists empty.
struct Case {
    const char* name;
    // The ids in these arguments mostly match nothing. An opened command may therefore still fail
    // later, as assign_locker does for an unknown locker, so the tests ask only whether access was
    // refused.
    const char* args;                // JSON arguments without `token`
    bool session_only = false;       // any valid session, no key
    // This is the complete refusal text, including the key it names. Where several keys would do,
    // it names just one of them: book_class reports classes:create although classes:edit also
    // opens it.
    const char* code = "";           // refusal of a caller without any key
    // The outer list holds alternatives and the inner list holds keys needed together. For
    // create_gift, packages:view must be joined by members:create or cashbox:create, which makes
    // two sets of two keys.
    std::vector<Keys> pass = {};     // each set alone opens the command
    // These rows pin the order of checks. A caller with members:create and cashbox:create is told
    // that packages:view is missing, while one with packages:view alone is told members:create.
    std::vector<std::pair<Keys, const char*>> partial = {};  // sets that still fall short, with the code
};
// ctest shows the command, not an object dump.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The table is a local static, built on the first call. That makes it ready for kListed at the
// end, which is initialised before main starts, whatever the order of other globals. A row's
// position decides nothing, but its command name must be unique.
const std::vector<Case>& cases() {
    static const std::vector<Case> t = {
        // lockers
        {"get_lockers", "{}", false, "PERMISSION_DENIED:lockers:view", {{"lockers:view"}}},
        {"add_lockers", R"({"from":1,"to":2,"size":"small","priceMonth":0})", false, "PERMISSION_DENIED:lockers:create",
         {{"lockers:create"}}},
        {"assign_locker", R"({"id":"none","memberId":"m","months":1,"amount":0})", false,
         "PERMISSION_DENIED:lockers:create", {{"lockers:create"}}},
        {"release_locker", R"({"id":"none"})", false, "PERMISSION_DENIED:lockers:create", {{"lockers:create"}}},
        {"update_locker", R"({"id":"none","size":"small","priceMonth":0})", false, "PERMISSION_DENIED:lockers:create",
         {{"lockers:create"}}},
        {"delete_locker", R"({"id":"none"})", false, "PERMISSION_DENIED:lockers:delete", {{"lockers:delete"}}},
        // classes
        {"get_classes", R"({"from":0,"to":1})", false, "PERMISSION_DENIED:classes:view", {{"classes:view"}}},
        {"save_class", R"({"class":{"title":"T","startTs":1,"durationMin":60,"capacity":2}})", false,
         "PERMISSION_DENIED:classes:create", {{"classes:create"}}, {{{"classes:edit"}, "PERMISSION_DENIED:classes:create"}}},
        {"delete_class", R"({"id":"none"})", false, "PERMISSION_DENIED:classes:delete", {{"classes:delete"}}},
        {"book_class", R"({"classId":"none","memberId":"m"})", false, "PERMISSION_DENIED:classes:create",
         {{"classes:create"}, {"classes:edit"}}},
        {"cancel_class_booking", R"({"classId":"none","memberId":"m"})", false, "PERMISSION_DENIED:classes:create",
         {{"classes:create"}, {"classes:edit"}}},
        {"mark_class_attended", R"({"classId":"none","memberId":"m","attended":true})", false,
         "PERMISSION_DENIED:classes:create", {{"classes:create"}, {"classes:edit"}}},
        // gifts
        {"create_gift", R"({"gift":{"amount":0,"buyerName":"b","recipientName":"r"}})", false,
         "PERMISSION_DENIED:packages:view", {{"packages:view", "members:create"}, {"packages:view", "cashbox:create"}},
         {{{"packages:view"}, "PERMISSION_DENIED:members:create"},
          {{"members:create", "cashbox:create"}, "PERMISSION_DENIED:packages:view"}}},
        {"check_gift", R"({"code":"GIFT-NONE-NONE"})", true},
        {"get_gifts", "{}", false, "PERMISSION_DENIED:packages:view", {{"packages:view"}}},
        // families
        {"get_families", "{}", false, "PERMISSION_DENIED:members:view", {{"members:view"}}},
        {"save_family", R"({"name":"F","discountPct":0,"memberIds":[]})", false, "PERMISSION_DENIED:members:edit",
         {{"members:edit"}}},
        {"delete_family", R"({"id":"none"})", false, "PERMISSION_DENIED:members:edit", {{"members:edit"}}},
        {"get_member_family_discount", R"({"memberId":"m"})", true},
        // contracts
        {"sign_contract", R"({"memberId":"m","signature":"data:image/png;base64,AA","terms":""})", false,
         "PERMISSION_DENIED:members:create", {{"members:create"}, {"members:edit"}}},
        {"get_member_contract", R"({"memberId":"m"})", false, "PERMISSION_DENIED:members:view", {{"members:view"}}},
        // trainer pay
        {"record_pt_session", R"({"trainerId":"none","amount":0})", false, "PERMISSION_DENIED:trainers:edit",
         {{"trainers:edit"}, {"cashbox:create"}}},
        {"set_trainer_pay", R"({"trainerId":"none","commissionPct":0,"ptRate":0,"salary":0})", false,
         "PERMISSION_DENIED:trainers:edit", {{"trainers:edit"}}},
        {"get_trainer_payouts", R"({"from":0,"to":1})", false, "PERMISSION_DENIED:trainers:view",
         {{"trainers:view"}, {"reports:view"}}},
        // face prints
        {"set_face_descriptor", R"({"memberId":"m","descriptor":null})", false, "PERMISSION_DENIED:members:edit",
         {{"members:edit"}}},
        {"get_face_descriptors", "{}", false, "PERMISSION_DENIED:checkin:create", {{"checkin:create"}, {"members:view"}}},
        {"get_face_descriptors_version", "{}", false, "PERMISSION_DENIED:checkin:create",
         {{"checkin:create"}, {"members:view"}}},
        // staff attendance
        {"clock_in_out", "{}", true},
        {"my_clock_state", R"({"tzOffset":120})", true},
        {"get_staff_attendance", R"({"fromDate":"2025-01-01","toDate":"2025-01-31"})", false,
         "PERMISSION_DENIED:users:view", {{"users:view"}}},
        {"set_user_shift", R"({"userId":"none","shiftStart":"09:00"})", false, "PERMISSION_DENIED:users:edit",
         {{"users:edit"}}},
        {"get_user_shifts", "{}", false, "PERMISSION_DENIED:users:view", {{"users:view"}}},
        // challenges and the crowd meter
        {"get_challenges", "{}", false, "PERMISSION_DENIED:challenges:view", {{"challenges:view"}}},
        {"save_challenge", R"({"title":"T","target":1,"startDate":"2025-01-01","endDate":"2025-01-31"})", false,
         "PERMISSION_DENIED:challenges:create", {{"challenges:create"}}},
        {"delete_challenge", R"({"id":"none"})", false, "PERMISSION_DENIED:challenges:create", {{"challenges:create"}}},
        {"get_crowd", "{}", true},
    };
    return t;
}

// A reference, so these tests use the same unknown token as the other users of the matrix helpers
// and hold no second copy.
const std::string& kUnknownToken = matrix::UNKNOWN_TOKEN;
using matrix::blocked;
using matrix::is_denial;
using matrix::is_session_code;

// The token is passed on by address. Callers hand in temporaries such as app.user_token({}), which
// live until the end of the full expression, so the pointer is valid during this call.
Json args_with(const Case& c, const std::string& token) { return matrix::with_token(c.args, &token); }

// The class holds no state: each test builds its own TestApp, and the row arrives through
// GetParam().
class FeaturesPermissionMatrix : public ::testing::TestWithParam<Case> {};

TEST(FeaturesPermissionMatrixTable, CoversEachFeaturesCommandOnceWithTokenFirst) {
    // The number must change together with the table. Today's rows are 6 for lockers, 6 for
    // classes, 3 for gifts, 4 for families, 2 for contracts, 3 for trainer pay, 3 for face prints,
    // 5 for attendance and 4 for challenges and crowd: 36.
    EXPECT_EQ(matrix::expect_rows_once_token_first(cases()), 36u);
}

TEST_P(FeaturesPermissionMatrix, CallerWithoutKeyGetsExactCode) {
    const Case& c = GetParam();
    fx::TestApp app;
    // The user has a valid session but no keys at all. Session-only rows pass nullptr because they
    // have no refusal code to compare.
    matrix::expect_refusal(app.raw(c.name, args_with(c, app.user_token({}))), c.name, c.session_only ? nullptr : c.code);
    for (const auto& [keys, code] : c.partial) {
        // Each key set gets an app of its own, so users and data from an earlier attempt can't
        // influence the answer.
        fx::TestApp other;
        // The whole text is compared, so a refusal that names another missing key fails the test
        // even though access was denied.
        EXPECT_EQ(other.raw(c.name, args_with(c, other.user_token(keys))).text, code) << c.name;
    }
}

TEST_P(FeaturesPermissionMatrix, EachAcceptedKeySetGetsThrough) {
    const Case& c = GetParam();
    // Session-only rows have no key sets, so this loop does nothing for them and only the
    // administrator's call below is checked.
    for (const auto& keys : c.pass) {
        fx::TestApp app;
        auto r = app.raw(c.name, args_with(c, app.user_token(keys)));
        // front() needs a non-empty set, so a row must not list an empty one among its accepted
        // sets. The message names just the first key, even where the set holds two.
        EXPECT_FALSE(blocked(r)) << c.name << " refused a holder of " << keys.front() << ": " << r.text;
    }
    fx::TestApp app;
    // The administrator must get through each command without being given its keys one by one.
    auto r = app.raw(c.name, args_with(c, app.admin_token()));
    EXPECT_FALSE(blocked(r)) << c.name << " refused a super administrator: " << r.text;
}

TEST_P(FeaturesPermissionMatrix, UnknownTokenIsSessionInvalid) {
    const Case& c = GetParam();
    fx::TestApp app;
    // This holds for session-only commands as well. For the others it also shows that the session
    // is checked before the keys, since the answer is not the row's permission code.
    EXPECT_EQ(app.raw(c.name, args_with(c, kUnknownToken)).text, "SESSION_INVALID") << c.name;
}

// The command name becomes part of the test name. GoogleTest accepts only letters, digits and
// underscores there and needs each name to be unique, so a duplicated row breaks the registration
// too.
INSTANTIATE_TEST_SUITE_P(Features, FeaturesPermissionMatrix, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The whole-table check finds these rows here.
const matrix::Listed kListed("features", cases());

}  // namespace
