#pragma once
// The auth module: sign-in, sessions, own account, users, roles and the audit-log
// reader. The access context itself is declared in ctx.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "auth/ctx.hpp"
#include "dispatch/json.hpp"

namespace auth {

// ---- records ----

struct LoginRequest {
    std::string email;
    std::string password;
};
GYM_RECORD(LoginRequest, email, password)

struct SetupRequest {
    std::string fullName;
    std::string email;
    std::string password;
};
GYM_RECORD(SetupRequest, fullName, email, password)

struct UserInfo {
    std::string id;
    std::string email;
    std::string fullName;
    std::vector<std::string> roles;
    bool isSuperAdmin = false;
    std::string genderScope;
};
GYM_RECORD(UserInfo, id, email, fullName, roles, isSuperAdmin, genderScope)

struct SessionInfo {
    std::string token;
    UserInfo user;
    std::vector<std::string> permissions;
    bool defaultPassword = false;
};
GYM_RECORD(SessionInfo, token, user, permissions, defaultPassword)

// The `user` argument of add_user / update_user. The two flags are optional so an
// absent key takes its default (isSuperAdmin false, active true).
struct UserInput {
    std::string email;
    std::string fullName;
    std::optional<std::string> phone;
    std::optional<std::string> password;
    std::vector<std::string> roleIds;
    std::optional<bool> isSuperAdmin;
    std::optional<bool> active;
    std::optional<std::string> genderScope;
};
GYM_RECORD(UserInput, email, fullName, phone, password, roleIds, isSuperAdmin, active, genderScope)

}  // namespace auth

namespace jrec {
// UserInput decodes as any record, except that its two flags may be left out but are
// never null: null is no boolean, as for every other boolean argument. The fields are
// checked in the record's order first, so the first fault is the one reported.
template <>
inline bool field_null_refused<auth::UserInput>(const char* key) {
    return std::string_view(key) == "isSuperAdmin" || std::string_view(key) == "active";
}

template <>
inline auth::UserInput decode<auth::UserInput>(const Json& v) {
    using R = auth::UserInput;
    auto fields = gym_record_fields((const R*)nullptr);
    constexpr size_t n = std::tuple_size_v<decltype(fields)>;
    size_t i = 0;
    std::apply([&](auto&... f) {
        ([&] {
            using M = std::remove_cvref_t<decltype(std::declval<R&>().*(f.ptr))>;
            size_t at = i++;
            const Json* x = nullptr;
            if (v.is_object()) {
                auto it = v.find(f.key);
                if (it == v.end()) {
                    if constexpr (!is_optional<M>::value) throw DecodeError{std::string("missing field `") + f.key + "`"};
                    return;
                }
                x = &*it;
            } else if (v.is_array() && v.size() == n) {
                x = &v[at];
            } else {
                return;  // the record decoder names the type or length fault
            }
            if constexpr (std::is_same_v<M, std::optional<bool>>)
                if (x->is_null()) type_error(*x, expected_name<bool>());
            (void)decode<M>(*x);
        }(), ...);
    }, fields);
    return decode_record<R>(v);
}
}  // namespace jrec

namespace auth {

struct UserRow {
    std::string id;
    std::string email;
    std::string fullName;
    std::optional<std::string> phone;
    std::vector<std::string> roles;
    std::vector<std::string> roleIds;
    bool isSuperAdmin = false;
    bool active = false;
    std::optional<int64_t> lastLogin;
    int64_t createdAt = 0;
    std::string genderScope;
};
GYM_RECORD(UserRow, id, email, fullName, phone, roles, roleIds, isSuperAdmin, active, lastLogin, createdAt,
           genderScope)

struct RoleRow {
    std::string id;
    std::string name;
    std::optional<std::string> description;
    int64_t createdAt = 0;
    int64_t userCount = 0;
    int64_t permissionCount = 0;
    bool isSystem = false;
};
GYM_RECORD(RoleRow, id, name, description, createdAt, userCount, permissionCount, isSystem)

struct PermissionRow {
    std::string id;
    std::string resource;
    std::string action;
};
GYM_RECORD(PermissionRow, id, resource, action)

struct AuditRow {
    int64_t id = 0;
    std::optional<std::string> userId;
    std::optional<std::string> userName;
    std::string action;
    std::string resourceType;
    std::optional<std::string> resourceId;
    std::optional<std::string> details;
    int64_t timestamp = 0;
};
GYM_RECORD(AuditRow, id, userId, userName, action, resourceType, resourceId, details, timestamp)

// ---- timing ----

inline constexpr int64_t SESSION_LIFETIME_MS = 604'800'000;   // 7 days
inline constexpr int64_t SESSION_RENEW_BELOW_MS = 604'740'000;  // 7 days minus 60 s

// ---- shared helpers (password.cpp, text.cpp) ----

// bcrypt $2b$ at the configured cost (12), salt from the secure random source.
std::string hash_password(const std::string& password);
// Standard bcrypt check; false for a mismatch, a password holding a NUL or a stored
// text that is no bcrypt hash.
bool verify_hash(const std::string& password, const std::string& stored);
// A fixed hash of the current cost that no password matches: an unknown e-mail is
// checked against it, so it takes as long to answer as a known one.
const std::string& dummy_hash();
// Refuses a password to be set: shorter than 6 characters, holding a NUL, or longer
// than the 72 bytes bcrypt reads.
void check_new_password(const std::string& password);
// Test seam: how many bcrypt checks have run in this process.
int64_t bcrypt_verifications_for_tests();
// Runs the hook of set_unlocked_hook_for_tests, if any.
void run_unlocked_hook_for_tests();

// Trim Unicode white space, then Unicode lower-casing.
std::string normalize_email(std::string_view email);
// Length in Unicode scalar values.
size_t char_count(std::string_view s);
// The default password from the settings store; empty when none is configured.
std::string default_password(db::Conn* c);
// True when the text is one of the four built-in role names.
bool is_builtin_role(std::string_view name);
// Keys granted by the given roles that the caller lacks; throws the granting message
// naming the first one. No-op for a super administrator.
void require_grantable(const Ctx& c, const std::vector<std::string>& role_ids);
[[noreturn]] void refuse_grant(const std::string& key);

// ---- sign-in, sessions, first run ----

bool needs_setup(AppState& state);
SessionInfo create_first_admin(AppState& state, const SetupRequest& req);
SessionInfo create_first_admin_conn(db::Conn* c, const SetupRequest& req);
SessionInfo login(AppState& state, const LoginRequest& req);
SessionInfo check_session(AppState& state, const std::string& token);
void logout(AppState& state, const std::string& token);
SessionInfo start_session(db::Conn* c, const std::string& user_id);
SessionInfo session_info(db::Conn* c, const std::string& token, const std::string& user_id);

// ---- own account ----

bool verify_password(AppState& state, const std::string& token, const std::string& password);
void change_my_password(AppState& state, const std::string& token, const std::string& oldPassword,
                        const std::string& newPassword);
std::vector<std::string> get_my_permissions(AppState& state, const std::string& token);
bool check_permission(AppState& state, const std::string& token, const std::string& resource,
                      const std::string& action);

// ---- users ----

std::vector<UserRow> get_users(AppState& state, const std::string& token);
std::string add_user(AppState& state, const std::string& token, const UserInput& user);
void update_user(AppState& state, const std::string& token, const std::string& userId, const UserInput& user);
void delete_user(AppState& state, const std::string& token, const std::string& userId);
std::vector<std::pair<std::string, std::string>> get_staff_list(AppState& state, const std::string& token);

// ---- roles ----

std::vector<RoleRow> get_roles(AppState& state, const std::string& token);
std::string add_role(AppState& state, const std::string& token, const std::string& name,
                     const std::optional<std::string>& description, const std::optional<std::string>& copyFrom);
void update_role(AppState& state, const std::string& token, const std::string& roleId, const std::string& name,
                 const std::optional<std::string>& description);
void delete_role(AppState& state, const std::string& token, const std::string& roleId);
std::vector<PermissionRow> get_permissions(AppState& state, const std::string& token);
std::vector<std::string> get_role_permissions(AppState& state, const std::string& token,
                                              const std::string& roleId);
void update_role_permissions(AppState& state, const std::string& token, const std::string& roleId,
                             const std::vector<std::string>& keys);

// ---- audit log ----

std::vector<AuditRow> get_audit_logs(AppState& state, const std::string& token,
                                     const std::optional<int64_t>& limit);

}  // namespace auth
