// Roles and their permission keys.
#include "auth/auth.hpp"
#include "db/db.hpp"
#include "db/i18n.hpp"
#include "state/app_state.hpp"

namespace auth {

namespace {

[[noreturn]] void refuse(std::string_view ar, std::string_view en) { throw CommandError(i18n::tr(ar, en)); }

// Renaming, deletion and grant replacement judge a role by this stored name, looked up by id, and
// not by a name the client sends.
std::string role_name(db::Conn* c, const std::string& role_id) {
    return db::query_row<std::string>(c, "SELECT name FROM roles WHERE id = ?1", {role_id},
                                      [](db::Stmt& st) { return st.text(0); });
}

// With `except_id` the role itself is left out of the search, so saving a role under its unchanged
// name is not refused as a duplicate of itself.
bool name_taken(db::Conn* c, const std::string& name, const std::optional<std::string>& except_id) {
    auto sql = except_id ? "SELECT 1 FROM roles WHERE name = ?1 AND id <> ?2 LIMIT 1"
                         : "SELECT 1 FROM roles WHERE name = ?1 LIMIT 1";
    db::Params ps{name};
    // Only the first query text has a ?2, so this must follow the same condition that chose the
    // text.
    if (except_id) ps.push_back(*except_id);
    return db::query_opt<int64_t>(c, sql, ps, [](db::Stmt&) { return int64_t(1); }).has_value();
}

// Returns the grants as "resource:action", the form held in Ctx::perms, so callers can look each
// key up there directly.
std::vector<std::string> role_keys(db::Conn* c, const std::string& role_id) {
    return db::collect<std::string>(c,
                                    "SELECT p.resource || ':' || p.action FROM role_permissions rp "
                                    "JOIN permissions p ON p.id = rp.permission_id WHERE rp.role_id = ?1 "
                                    "ORDER BY p.resource, p.action",
                                    {role_id}, [](db::Stmt& st) { return st.text(0); });
}

}  // namespace

std::vector<RoleRow> get_roles(AppState& state, const std::string& token) {
    Ctx c = ctx(state, token);
    // Either permission is enough, since both kinds of caller need the role list. A refusal names
    // roles:view, the first pair.
    c.require_any({{"roles", "view"}, {"users", "view"}});
    return db::collect<RoleRow>(
        c.conn(),
        "SELECT r.id, r.name, r.description, r.created_at, "
        "(SELECT COUNT(*) FROM user_roles ur WHERE ur.role_id = r.id), "
        "(SELECT COUNT(*) FROM role_permissions rp WHERE rp.role_id = r.id) "
        "FROM roles r ORDER BY r.created_at ASC, r.name ASC",
        {}, [](db::Stmt& st) {
            // The indexes follow the SELECT list: 3 is created_at, 4 the number of holders, 5 the
            // number of grants. A column added in the middle shifts those after it.
            RoleRow r;
            r.id = st.text(0);
            r.name = st.text(1);
            r.description = st.opt_text(2);
            r.createdAt = st.i64(3);
            r.userCount = st.i64(4);
            r.permissionCount = st.i64(5);
            // Not stored but derived from the name, with the same test that blocks renaming and
            // deletion.
            r.isSystem = is_builtin_role(r.name);
            return r;
        });
}

std::string add_role(AppState& state, const std::string& token, const std::string& name,
                     const std::optional<std::string>& description, const std::optional<std::string>& copyFrom) {
    // A write command's Ctx keeps the writer's mutex until the function returns, so no other
    // command can take the name between the check and the insert.
    Ctx c = ctx(state, token);
    c.require("roles", "create");
    db::Conn* conn = c.conn();
    // Trimmed before both checks, so " Coach " is compared and stored as "Coach", and a name of
    // blanks counts as empty.
    std::string trimmed(db::trim(name));
    if (trimmed.empty()) refuse("اسم الدور مطلوب", "The role name is required");
    if (name_taken(conn, trimmed, std::nullopt)) refuse("يوجد دور بنفس الاسم", "A role with the same name exists");
    // An empty copyFrom means the same as an absent one: the role starts without grants.
    bool copy = copyFrom && !copyFrom->empty();
    // Copying is a way of granting, so a caller must hold each key of the source role. A super
    // administrator has to skip this: their `perms` is empty and every key would be refused.
    if (copy && !c.is_super) {
        for (const auto& key : role_keys(conn, *copyFrom))
            if (!c.perms.count(key)) refuse_grant(key);
    }

    std::string id = db::new_id();
    {
        // The role and its copied grants stand or fall together.
        db::Tx tx(conn);
        db::exec(conn, "INSERT INTO roles (id, name, description, created_at) VALUES (?1, ?2, ?3, ?4)",
                 {id, trimmed, db::opt(description), db::now_ms()});
        if (copy)
            db::exec(conn,
                     "INSERT OR IGNORE INTO role_permissions (role_id, permission_id) "
                     "SELECT ?1, permission_id FROM role_permissions WHERE role_id = ?2",
                     {id, *copyFrom});
        tx.commit();
    }
    // Reached only after the commit, so a creation that failed leaves no audit entry.
    db::log_audit(conn, c.user_id, "create_role", "roles", id, trimmed);
    return id;
}

void update_role(AppState& state, const std::string& token, const std::string& roleId, const std::string& name,
                 const std::optional<std::string>& description) {
    Ctx c = ctx(state, token);
    c.require("roles", "edit");
    db::Conn* conn = c.conn();
    std::string current = role_name(conn, roleId);
    std::string trimmed(db::trim(name));
    // Only the name of a built-in role is fixed; its description can still change. "Admin " passes
    // because it trims to "Admin", while "admin" is refused.
    if (is_builtin_role(current) && trimmed != current)
        refuse("لا يمكن تغيير اسم دور أساسي في النظام", "A built-in role can't be renamed");
    if (name_taken(conn, trimmed, roleId)) refuse("يوجد دور بنفس الاسم", "A role with the same name exists");
    db::exec(conn, "UPDATE roles SET name = ?1, description = ?2 WHERE id = ?3",
             {trimmed, db::opt(description), roleId});
    db::log_audit(conn, c.user_id, "update_role", "roles", roleId, trimmed);
}

void delete_role(AppState& state, const std::string& token, const std::string& roleId) {
    Ctx c = ctx(state, token);
    c.require("roles", "delete");
    db::Conn* conn = c.conn();
    // Read before the deletion: the built-in check needs it, and so does the audit entry, written
    // when the row is gone.
    std::string name = role_name(conn, roleId);
    if (is_builtin_role(name)) refuse("لا يمكن حذف دور أساسي في النظام", "A built-in role can't be deleted");
    {
        // All or nothing: a failure must not strip the role's holders and keep the role.
        db::Tx tx(conn);
        // Rows that refer to the role go first, then the role, so no step leaves a holder or a
        // grant pointing at a missing role.
        db::exec(conn, "DELETE FROM user_roles WHERE role_id = ?1", {roleId});
        db::exec(conn, "DELETE FROM role_permissions WHERE role_id = ?1", {roleId});
        db::exec(conn, "DELETE FROM roles WHERE id = ?1", {roleId});
        tx.commit();
    }
    db::log_audit(conn, c.user_id, "delete_role", "roles", roleId, name);
}

std::vector<PermissionRow> get_permissions(AppState& state, const std::string& token) {
    Ctx c = ctx(state, token);
    c.require_any({{"roles", "view"}, {"users", "view"}});
    // The whole catalogue of permissions that can be granted, not the caller's own.
    return db::collect<PermissionRow>(c.conn(), "SELECT id, resource, action FROM permissions ORDER BY resource, action",
                                      {}, [](db::Stmt& st) {
                                          return PermissionRow{st.text(0), st.text(1), st.text(2)};
                                      });
}

std::vector<std::string> get_role_permissions(AppState& state, const std::string& token,
                                              const std::string& roleId) {
    Ctx c = ctx(state, token);
    c.require_any({{"roles", "view"}, {"users", "view"}});
    // The role itself is not looked up, so an unknown id and a role without grants give the same
    // empty list.
    return role_keys(c.conn(), roleId);
}

void update_role_permissions(AppState& state, const std::string& token, const std::string& roleId,
                             const std::vector<std::string>& keys) {
    Ctx c = ctx(state, token);
    c.require("roles", "edit");
    db::Conn* conn = c.conn();
    // Compared with this one name and not through is_builtin_role(): the grants of the other
    // built-in roles can be edited.
    if (role_name(conn, roleId) == "Super Admin")
        refuse("دور المدير العام يملك كل الصلاحيات دائمًا", "The super admin role always has every permission");
    // The whole requested list is checked, including keys the role already has, so a caller who
    // lacks one of them can't save a list that keeps it.
    if (!c.is_super) {
        for (const auto& key : keys)
            if (!c.perms.count(key)) refuse_grant(key);
    }
    {
        db::Tx tx(conn);
        // The list replaces the old grants, so an empty one leaves the role with none. The
        // transaction brings the old grants back if an insert below fails.
        db::exec(conn, "DELETE FROM role_permissions WHERE role_id = ?1", {roleId});
        for (const auto& key : keys) {
            // Split at the first colon: "roles:edit" gives resource "roles" and action "edit". A
            // key without a colon is skipped, and a pair missing from `permissions` selects no row
            // and so adds nothing.
            auto colon = key.find(':');
            if (colon == std::string::npos) continue;
            db::exec(conn,
                     "INSERT OR IGNORE INTO role_permissions (role_id, permission_id) "
                     "SELECT ?1, id FROM permissions WHERE resource = ?2 AND action = ?3",
                     {roleId, key.substr(0, colon), key.substr(colon + 1)});
        }
        tx.commit();
    }
    db::log_audit(conn, c.user_id, "update_role_permissions", "roles", roleId,
                  std::to_string(keys.size()) + i18n::tr(" صلاحية", " permissions"));
}

}  // namespace auth
