// Roles: names, built-in protection, copying and replacing permission keys.
#include <algorithm>

#include "db/db.hpp"
#include "fixture.hpp"

namespace {

// Runs the role commands by name with JSON arguments, then checks the replies and the rows they
// leave in the database. Each test gets its own fixture object; app must stay declared before
// admin, because members initialise in declaration order and the token comes from that app. Roles
// are created and their keys read back through the commands themselves, while built-in roles are
// found by name with SQL. Refusals are compared as exact texts, so rewording a message in the core
// breaks these tests.
struct AuthRoles : ::testing::Test {
    fx::TestApp app;
    std::string admin = app.admin_token();

    std::string role_id(const std::string& name) {
        return db::query_row<std::string>(app.conn(), "SELECT id FROM roles WHERE name = ?1", {name},
                                          [](db::Stmt& st) { return st.text(0); });
    }
    // Sorts the reply so that comparisons don't depend on the order the command returns. Expected
    // arrays must therefore be written in ascending order, for example "cashbox:view_all" before
    // "members:view".
    Json keys_of(const std::string& id) {
        Json k = app.call("get_role_permissions", {{"token", admin}, {"roleId", id}});
        std::sort(k.begin(), k.end());
        return k;
    }
    // Takes extra by value, so the token and name are written into a private copy and replace any
    // such entries the caller passed. It acts as the administrator in every case; a test of a
    // limited caller has to send add_role itself. The reply is the new role's id.
    std::string add(const std::string& name, Json extra = Json::object()) {
        extra["token"] = admin;
        extra["name"] = name;
        return app.call("add_role", extra);
    }
};

TEST_F(AuthRoles, NamesAreTrimmedUniqueAndCaseSensitive) {
    // The name is stored trimmed but the description keeps its spaces, as the checks on this id
    // further down show.
    std::string id = add("  Cashier  ", {{"description", " Front desk "}});
    EXPECT_EQ(app.err("add_role", {{"token", admin}, {"name", "Cashier"}}), "A role with the same name exists");
    // Differs from the first role only in case, so it is accepted. The explicit nulls must behave
    // like absent optional arguments.
    add("cashier", {{"description", nullptr}, {"copyFrom", nullptr}});
    EXPECT_EQ(app.err("add_role", {{"token", admin}, {"name", " \t "}}), "The role name is required");

    Json roles = app.call("get_roles", {{"token", admin}});
    std::vector<std::string> names;
    for (auto& r : roles) names.push_back(r["name"]);
    // Four built-in roles plus "Cashier" and "cashier" make six. The fatal assertion also keeps
    // begin() + 4 below from running past the end.
    ASSERT_GE(names.size(), 6u);
    // Built-in roles come first, in alphabetical order among themselves; in a plain sort by name
    // "Cashier" would land between Admin and Reception.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"Admin", "Reception", "Super Admin", "Trainer"}));
    for (auto& r : roles) {
        EXPECT_EQ(r["isSystem"], r["name"] == "Admin" || r["name"] == "Reception" || r["name"] == "Super Admin" ||
                                     r["name"] == "Trainer");
        if (r["id"] == id) {
            EXPECT_EQ(r["name"], "Cashier");
            EXPECT_EQ(r["description"], " Front desk ");
            EXPECT_EQ(r["permissionCount"], 0);
        }
    }
    // The audit entry holds the trimmed name. Neither the refused duplicate nor the lower-case
    // role adds to this count.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'create_role' AND details = 'Cashier'"), 1);
}

TEST_F(AuthRoles, BuiltInRolesAreProtected) {
    std::string adm = role_id("Admin");
    // The padded name equals the stored one once trimmed, so this is no rename and the description
    // of a built-in role can still be edited.
    app.call("update_role", {{"token", admin}, {"roleId", adm}, {"name", " Admin "}, {"description", "Managers"}});
    EXPECT_EQ(app.err("update_role", {{"token", admin}, {"roleId", adm}, {"name", "Boss"}}),
              "A built-in role can't be renamed");
    std::string custom = add("Custom");
    EXPECT_EQ(app.err("update_role", {{"token", admin}, {"roleId", custom}, {"name", "Reception"}}),
              "A role with the same name exists");
    EXPECT_EQ(app.err("delete_role", {{"token", admin}, {"roleId", role_id("Trainer")}}),
              "A built-in role can't be deleted");
    EXPECT_EQ(app.err("update_role_permissions",
                      {{"token", admin}, {"roleId", role_id("Super Admin")}, {"keys", Json::array()}}),
              "The super admin role always has every permission");
    for (const char* cmd : {"update_role", "delete_role", "update_role_permissions"}) {
        // One argument set serves all three commands, so each also receives entries it has no use
        // for, such as keys for delete_role.
        Json args = {{"token", admin}, {"roleId", "no-such-role"}, {"name", "X"}, {"keys", Json::array()}};
        EXPECT_EQ(app.err(cmd, args), "Query returned no rows") << cmd;
    }
    // Reading an unknown role gives an empty list, unlike the three changing commands above, which
    // fail on it.
    EXPECT_EQ(app.call("get_role_permissions", {{"token", admin}, {"roleId", "no-such-role"}}), Json::array());
}

TEST_F(AuthRoles, CopyAndGrantBeyondOwnRefused) {
    std::string src = add("Source");
    app.call("update_role_permissions",
             {{"token", admin}, {"roleId", src}, {"keys", {"members:view", "cashbox:view_all"}}});
    std::string copy = add("Copy", {{"copyFrom", src}});
    EXPECT_EQ(keys_of(copy), Json::array({"cashbox:view_all", "members:view"}));
    // An unknown copy source is no error: the role is created without keys.
    std::string none = add("From nothing", {{"copyFrom", "no-such-role"}});
    EXPECT_EQ(keys_of(none), Json::array());

    // Holds the role keys, so it passes the PERMISSION_DENIED checks and reaches the rule under
    // test: nobody hands out a key they lack. Here the missing key is cashbox:view_all.
    std::string limited = app.user_token({"roles:create", "roles:edit", "roles:view", "members:view"});
    EXPECT_EQ(app.err("add_role", {{"token", limited}, {"name", "Sneaky"}, {"copyFrom", src}}),
              "You can't grant a permission you don't have (cashbox:view_all)");
    // The refusal must leave no half-made role behind.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM roles WHERE name = 'Sneaky'"), 0);
    EXPECT_EQ(app.err("update_role_permissions",
                      {{"token", limited}, {"roleId", none}, {"keys", {"members:view", "cashbox:view_all"}}}),
              "You can't grant a permission you don't have (cashbox:view_all)");
    // Keys the role already held count too: resaving the copy as it is gets refused.
    EXPECT_EQ(app.err("update_role_permissions",
                      {{"token", limited}, {"roleId", copy}, {"keys", {"cashbox:view_all", "members:view"}}}),
              "You can't grant a permission you don't have (cashbox:view_all)");
    // A malformed key is refused for a limited caller, because the caller doesn't hold it. An
    // administrator's request with the same key succeeds and the key is dropped, as the next test
    // shows.
    EXPECT_EQ(app.err("update_role_permissions",
                      {{"token", limited}, {"roleId", none}, {"keys", {"members:view", "members"}}}),
              "You can't grant a permission you don't have (members)");
    app.call("update_role_permissions", {{"token", limited}, {"roleId", none}, {"keys", {"members:view"}}});
    EXPECT_EQ(keys_of(none), Json::array({"members:view"}));
}

TEST_F(AuthRoles, ReplacingKeysIsAllOrNothing) {
    std::string id = add("Desk");
    app.call("update_role_permissions",
             {{"token", admin}, {"roleId", id}, {"keys", {"members:view", "members", "nosuch:key"}}});
    // Of the three keys sent only the known one is stored, yet the audit text counts the keys
    // requested: 3, not 1.
    EXPECT_EQ(keys_of(id), Json::array({"members:view"}));
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'update_role_permissions' AND "
                        "details = '3 permissions'"),
              1);

    // A failure midway rolls back: the role keeps its previous keys.
    app.exec(
        "CREATE TRIGGER fail_second AFTER INSERT ON role_permissions "
        "WHEN (SELECT COUNT(*) FROM role_permissions WHERE role_id = NEW.role_id) > 1 "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // The trigger fires when an insert brings the role to more than one row, so a two-key list
    // can't be completed. The error is the trigger's own text, passed through unchanged.
    EXPECT_EQ(app.err("update_role_permissions",
                      {{"token", admin}, {"roleId", id}, {"keys", {"members:create", "members:edit"}}}),
              "disk full");
    EXPECT_EQ(keys_of(id), Json::array({"members:view"}));
    app.exec("DROP TRIGGER fail_second");

    // An empty list is a valid replacement and clears the role.
    app.call("update_role_permissions", {{"token", admin}, {"roleId", id}, {"keys", Json::array()}});
    EXPECT_EQ(keys_of(id), Json::array());
}

TEST_F(AuthRoles, DeletingARoleTakesItsKeysFromHolders) {
    std::string id = add("Temp");
    app.call("update_role_permissions", {{"token", admin}, {"roleId", id}, {"keys", {"members:view"}}});
    std::string holder_id;
    std::string holder = app.user_token({}, "all", false, &holder_id);
    // The role is attached after the holder's session was opened. The same token gains and later
    // loses the key without a new sign-in, so permissions can't be fixed at sign-in.
    app.exec("INSERT INTO user_roles VALUES ('" + holder_id + "', '" + id + "')");
    EXPECT_EQ(app.call("check_permission", {{"token", holder}, {"resource", "members"}, {"action", "view"}}), true);
    app.call("delete_role", {{"token", admin}, {"roleId", id}});
    EXPECT_EQ(app.call("check_permission", {{"token", holder}, {"resource", "members"}, {"action", "view"}}), false);
    // No key rows may be left pointing at the deleted role.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM role_permissions WHERE role_id = '" + id + "'"), 0);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'delete_role' AND details = 'Temp'"), 1);
}

TEST_F(AuthRoles, PermissionCodes) {
    std::string none = app.user_token({"members:view"});
    struct Case {
        const char* cmd;
        const char* code;
    } cases[] = {
        {"get_roles", "PERMISSION_DENIED:roles:view"},           {"get_permissions", "PERMISSION_DENIED:roles:view"},
        {"get_role_permissions", "PERMISSION_DENIED:roles:view"}, {"add_role", "PERMISSION_DENIED:roles:create"},
        {"update_role", "PERMISSION_DENIED:roles:edit"},          {"delete_role", "PERMISSION_DENIED:roles:delete"},
        {"update_role_permissions", "PERMISSION_DENIED:roles:edit"},
    };
    // No role has the id "x", so the permission check has to come before the role lookup;
    // otherwise some commands would answer "Query returned no rows" instead of the code.
    Json args = {{"token", none}, {"roleId", "x"}, {"name", "X"}, {"keys", Json::array()}};
    for (const auto& c : cases) EXPECT_EQ(app.err(c.cmd, args), c.code) << c.cmd;

    // users:view alone is enough to read the catalogue, although the refusal names roles:view.
    std::string users_viewer = app.user_token({"users:view"});
    Json perms = app.call("get_permissions", {{"token", users_viewer}});
    ASSERT_FALSE(perms.empty());
    EXPECT_EQ(perms[0].size(), 3u);
    // Pairs compare by resource first and by action only on a tie.
    EXPECT_TRUE(std::is_sorted(perms.begin(), perms.end(), [](const Json& a, const Json& b) {
        return std::make_pair(a["resource"].get<std::string>(), a["action"].get<std::string>()) <
               std::make_pair(b["resource"].get<std::string>(), b["action"].get<std::string>());
    }));
}

}  // namespace
