// Access-control matrix over every sign-in, administration and system command: who is
// turned away with which code, who gets through, and which commands need no session.
// The expected key of each row is the one the command is documented to check, so a
// handler that checks a different key (or none) fails here.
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

// How a command treats its caller.
enum class Access {
    TokenFree,    // no token at all; answers before anyone signs in
    SessionOnly,  // any valid session, no permission key
    Key,          // `code` names the first accepted key; `pass` lists every accepted key
    SuperOnly,    // super administrators only; no role key opens it
    Unresolved,   // takes a token but never resolves it (sign-out of a dead session is fine)
};

struct Case {
    const char* name;
    const char* args;  // JSON arguments without `token`
    Access access;
    const char* code = "";               // exact denial text for a caller without the key
    std::vector<std::string> pass = {};  // keys each of which alone opens the command
};

// Test listings and failures show the command's name, not a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const char* const kSetup = R"({"req":{"fullName":"Owner","email":"owner@gym.test","password":"owner-pass-1"}})";

const std::vector<Case>& cases() {
    static const std::vector<Case> t = {
        // sign-in, sessions, first run
        {"needs_setup", "{}", Access::TokenFree},
        {"create_first_admin", kSetup, Access::TokenFree},
        {"login", R"({"req":{"email":"owner@gym.test","password":"owner-pass-1"}})", Access::TokenFree},
        {"check_session", "{}", Access::SessionOnly},
        {"logout", "{}", Access::Unresolved},
        // own account
        {"change_my_password", R"({"oldPassword":"whatever-1","newPassword":"brand-new-1"})", Access::SessionOnly},
        {"verify_password", R"({"password":"whatever-1"})", Access::SessionOnly},
        {"check_permission", R"({"resource":"members","action":"view"})", Access::SessionOnly},
        {"get_my_permissions", "{}", Access::SessionOnly},
        // users
        {"get_users", "{}", Access::Key, "PERMISSION_DENIED:users:view", {"users:view"}},
        {"add_user", R"({"user":{"email":"new.user@gym.test","fullName":"New User","password":"secret-1","roleIds":[]}})",
         Access::Key, "PERMISSION_DENIED:users:create", {"users:create"}},
        {"update_user",
         R"({"userId":"no-such-user","user":{"email":"edited@gym.test","fullName":"Edited","roleIds":[]}})",
         Access::Key, "PERMISSION_DENIED:users:edit", {"users:edit"}},
        {"delete_user", R"({"userId":"no-such-user"})", Access::Key, "PERMISSION_DENIED:users:delete", {"users:delete"}},
        {"get_staff_list", "{}", Access::Key, "PERMISSION_DENIED:cashbox:view_all",
         {"cashbox:view_all", "users:view", "reports:view"}},
        // roles and the catalogue
        {"get_roles", "{}", Access::Key, "PERMISSION_DENIED:roles:view", {"roles:view", "users:view"}},
        {"add_role", R"({"name":"Matrix role"})", Access::Key, "PERMISSION_DENIED:roles:create", {"roles:create"}},
        {"update_role", R"({"roleId":"no-such-role","name":"Renamed"})", Access::Key, "PERMISSION_DENIED:roles:edit",
         {"roles:edit"}},
        {"delete_role", R"({"roleId":"no-such-role"})", Access::Key, "PERMISSION_DENIED:roles:delete", {"roles:delete"}},
        {"get_role_permissions", R"({"roleId":"no-such-role"})", Access::Key, "PERMISSION_DENIED:roles:view",
         {"roles:view", "users:view"}},
        {"update_role_permissions", R"({"roleId":"no-such-role","keys":[]})", Access::Key,
         "PERMISSION_DENIED:roles:edit", {"roles:edit"}},
        {"get_permissions", "{}", Access::Key, "PERMISSION_DENIED:roles:view", {"roles:view", "users:view"}},
        // audit log
        {"get_audit_logs", "{}", Access::Key, "PERMISSION_DENIED:audit:view", {"audit:view"}},
        // settings and the card fee
        {"get_settings", "{}", Access::SessionOnly},
        {"save_settings", R"({"values":{"gym_name":"Matrix Gym"}})", Access::Key, "PERMISSION_DENIED:settings:edit",
         {"settings:edit"}},
        {"get_qr_card_fee", "{}", Access::SessionOnly},
        {"set_qr_card_fee", R"({"fee":50})", Access::Key, "PERMISSION_DENIED:settings:edit",
         {"settings:edit", "qr:create"}},
        // branding
        {"get_branding", "{}", Access::TokenFree},
        {"save_branding", R"({"values":{"brand_tagline":"Matrix"}})", Access::SuperOnly, "PERMISSION_DENIED:settings"},
        // language ("en" is the start-up language, so switching to it leaves the process as it was)
        {"get_language", "{}", Access::TokenFree},
        {"set_language", R"({"lang":"en"})", Access::TokenFree},
        {"language_chosen", "{}", Access::TokenFree},
        // backups
        {"backup_now", "{}", Access::Key, "PERMISSION_DENIED:settings:edit", {"settings:edit"}},
        // WhatsApp settings, links, system information
        {"get_wa_config", "{}", Access::Key, "PERMISSION_DENIED:messages:create", {"messages:create"}},
        {"save_wa_config",
         R"({"config":{"phoneNumberId":"123","token":"wa-secret","templateName":"notice","templateLang":"en"}})",
         Access::Key, "PERMISSION_DENIED:settings:edit", {"settings:edit"}},
        {"open_external", R"({"url":"https://example.com/"})", Access::SessionOnly},
        {"get_system_info", "{}", Access::SessionOnly},
    };
    return t;
}

// Never issued by the fixture or by sign-in (those are random).
const std::string& kUnknownToken = matrix::UNKNOWN_TOKEN;
using matrix::blocked;
using matrix::is_denial;
using matrix::is_session_code;

Json args_with(const Case& c, const std::string* token) { return matrix::with_token(c.args, token); }

std::vector<Case> where(bool (*keep)(const Case&)) {
    std::vector<Case> out;
    std::copy_if(cases().begin(), cases().end(), std::back_inserter(out), keep);
    return out;
}

// Rows that take a token, rows gated by a key (or the super flag), and token-free rows.
class PermissionMatrixSession : public ::testing::TestWithParam<Case> {};
class PermissionMatrixKeys : public ::testing::TestWithParam<Case> {};
class PermissionMatrixTokenFree : public ::testing::TestWithParam<Case> {};

// Every row names a command of the product's table, once; token-free rows carry no
// `token` key and all others take `token` first.
TEST(PermissionMatrixTable, CoversEachAdministrationCommandOnce) {
    std::set<std::string> seen;
    for (const auto& c : cases()) {
        EXPECT_TRUE(seen.insert(c.name).second) << "listed twice: " << c.name;
        const auto& table = dispatch::table();
        auto row = std::find_if(table.begin(), table.end(), [&](const dispatch::Command& d) { return d.name == c.name; });
        if (row == table.end()) {
            ADD_FAILURE() << "command missing from the core: " << c.name;
            continue;
        }
        bool has_token = std::find(row->keys.begin(), row->keys.end(), "token") != row->keys.end();
        if (c.access == Access::TokenFree)
            EXPECT_FALSE(has_token) << c.name << " should take no token";
        else
            EXPECT_TRUE(!row->keys.empty() && row->keys.front() == "token") << c.name << " should take token first";
    }
    EXPECT_EQ(seen.size(), 36u);
}

TEST_P(PermissionMatrixSession, CallerWithoutKeyGetsExactCode) {
    const Case& c = GetParam();
    fx::TestApp app;
    std::string token = app.user_token({});
    matrix::expect_refusal(app.raw(c.name, args_with(c, &token)), c.name,
                           c.access == Access::Key || c.access == Access::SuperOnly ? c.code : nullptr);
}

TEST_P(PermissionMatrixKeys, EachAcceptedKeyAloneGetsThrough) {
    const Case& c = GetParam();
    if (c.access == Access::SuperOnly) {
        // Role keys do not count here, not even the settings key.
        fx::TestApp app;
        std::string token = app.user_token({"settings:edit"});
        EXPECT_EQ(app.raw(c.name, args_with(c, &token)).text, c.code) << c.name;
        return;
    }
    matrix::expect_each_key_opens(c.name, c.pass, [&](const std::string& t) { return args_with(c, &t); });
}

TEST_P(PermissionMatrixSession, SuperAdministratorGetsThrough) {
    const Case& c = GetParam();
    fx::TestApp app;
    std::string token = app.admin_token();
    auto r = app.raw(c.name, args_with(c, &token));
    EXPECT_FALSE(blocked(r)) << c.name << " refused a super administrator: " << r.text;
}

TEST_P(PermissionMatrixSession, UnknownTokenIsSessionInvalid) {
    const Case& c = GetParam();
    fx::TestApp app;
    app.user_token({});  // a live session exists, just not this one
    auto r = app.raw(c.name, args_with(c, &kUnknownToken));
    if (c.access == Access::Unresolved) {
        EXPECT_TRUE(r.ok) << c.name << " with a dead token: " << r.text;
    } else {
        EXPECT_FALSE(r.ok) << c.name << " ran without a session: " << r.text;
        EXPECT_EQ(r.text, "SESSION_INVALID") << c.name;
    }
}

// Token-free commands succeed with nobody signed in, and a stray token key changes nothing.
TEST_P(PermissionMatrixTokenFree, AnswersWithoutSession) {
    const Case& c = GetParam();
    for (bool stray_token : {false, true}) {
        fx::TestApp app;
        // Sign-in needs an account; first run itself needs none.
        if (std::string(c.name) != "create_first_admin") app.call("create_first_admin", Json::parse(kSetup));
        auto r = app.raw(c.name, args_with(c, stray_token ? &kUnknownToken : nullptr));
        EXPECT_TRUE(r.ok) << c.name << (stray_token ? " with a stray token" : "") << ": " << r.text;
    }
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(PermissionMatrix, PermissionMatrixSession,
                         ::testing::ValuesIn(where([](const Case& c) { return c.access != Access::TokenFree; })),
                         case_name);
INSTANTIATE_TEST_SUITE_P(PermissionMatrix, PermissionMatrixKeys,
                         ::testing::ValuesIn(where([](const Case& c) {
                             return c.access == Access::Key || c.access == Access::SuperOnly;
                         })),
                         case_name);
INSTANTIATE_TEST_SUITE_P(PermissionMatrix, PermissionMatrixTokenFree,
                         ::testing::ValuesIn(where([](const Case& c) { return c.access == Access::TokenFree; })),
                         case_name);

// The whole-table check finds these rows here.
const matrix::Listed kListed("auth", cases());

}  // namespace
