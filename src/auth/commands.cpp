// Command rows of the auth module.
#include "auth/auth.hpp"
#include "dispatch/modules.hpp"

// Appends the module's commands to the caller's table, each row tying a handler to its command
// name and the names of its arguments. Rows are marked short_read() or reads() where the command
// only looks something up; those that change accounts, roles or sessions carry no mark.
void auth::add_commands(std::vector<dispatch::Command>& t) {
    using dispatch::cmd;
    // Sign-in, sessions and first run.
    t.push_back(cmd<&auth::needs_setup>("needs_setup").short_read());
    t.push_back(cmd<&auth::create_first_admin>("create_first_admin", "req"));
    // Like create_first_admin, this takes a single "req" and no token, because the caller has no
    // session yet.
    t.push_back(cmd<&auth::login>("login", "req"));
    // A lookup can still lead to a write: for a read, ctx() passes an expired session to the
    // writer, which deletes it, and has one close to expiry renewed if the writer is free.
    t.push_back(cmd<&auth::check_session>("check_session", "token").short_read());
    t.push_back(cmd<&auth::logout>("logout", "token"));
    // Own account.
    t.push_back(cmd<&auth::change_my_password>("change_my_password", "token", "oldPassword", "newPassword"));
    t.push_back(cmd<&auth::verify_password>("verify_password", "token", "password").short_read());
    t.push_back(cmd<&auth::check_permission>("check_permission", "token", "resource", "action").short_read());
    t.push_back(cmd<&auth::get_my_permissions>("get_my_permissions", "token").short_read());
    // Users.
    t.push_back(cmd<&auth::get_users>("get_users", "token").reads());
    t.push_back(cmd<&auth::add_user>("add_user", "token", "user"));
    t.push_back(cmd<&auth::update_user>("update_user", "token", "userId", "user"));
    t.push_back(cmd<&auth::delete_user>("delete_user", "token", "userId"));
    t.push_back(cmd<&auth::get_staff_list>("get_staff_list", "token").reads());
    // Roles and the permission catalogue.
    t.push_back(cmd<&auth::get_roles>("get_roles", "token").reads());
    t.push_back(cmd<&auth::add_role>("add_role", "token", "name", "description", "copyFrom"));
    t.push_back(cmd<&auth::update_role>("update_role", "token", "roleId", "name", "description"));
    t.push_back(cmd<&auth::delete_role>("delete_role", "token", "roleId"));
    t.push_back(cmd<&auth::get_role_permissions>("get_role_permissions", "token", "roleId").short_read());
    t.push_back(cmd<&auth::update_role_permissions>("update_role_permissions", "token", "roleId", "keys"));
    t.push_back(cmd<&auth::get_permissions>("get_permissions", "token").short_read());
    // Audit log.
    t.push_back(cmd<&auth::get_audit_logs>("get_audit_logs", "token", "limit").reads());
}
