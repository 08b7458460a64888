// Staff accounts: who may create, edit, disable and delete whom.
#include "auth/ctx.hpp"
#include "db/db.hpp"
#include "db/i18n.hpp"
#include "fixture.hpp"

namespace {

// The helpers build on one another: input makes a complete user record, edit adapts it for
// updates, and add and upd send it, each with an _err twin that returns the error text. The token
// passed first decides who is acting, so a test sets up callers with different permissions or
// scopes and sends nearly the same record as each.
struct AuthUsers : ::testing::Test {
    fx::TestApp app;

    // Keys in extra replace the defaults, and a null value is sent as null rather than dropping
    // the key. Scope, phone, active and the super admin flag are absent unless a case adds them,
    // so plain calls also cover missing keys.
    static Json input(const std::string& email, Json extra = Json::object()) {
        Json u = {{"email", email}, {"fullName", "Staff"}, {"password", "secret1"}, {"roleIds", Json::array()}};
        for (auto it = extra.begin(); it != extra.end(); ++it) u[it.key()] = it.value();
        return u;
    }
    std::string add(const std::string& tok, const std::string& email, Json extra = Json::object()) {
        return app.call("add_user", {{"token", tok}, {"user", input(email, extra)}});
    }
    std::string add_err(const std::string& tok, const std::string& email, Json extra = Json::object()) {
        return app.err("add_user", {{"token", tok}, {"user", input(email, extra)}});
    }
    // Edits keep the password unless the case gives one.
    static Json edit(const std::string& email, Json extra) {
        // Without this, input would fill in "secret1" and each edit would become a password
        // change, which ends the account's sessions when someone else makes it.
        if (!extra.contains("password")) extra["password"] = nullptr;
        return input(email, extra);
    }
    std::string upd_err(const std::string& tok, const std::string& id, const std::string& email,
                        Json extra = Json::object()) {
        return app.err("update_user", {{"token", tok}, {"userId", id}, {"user", edit(email, extra)}});
    }
    void upd(const std::string& tok, const std::string& id, const std::string& email, Json extra = Json::object()) {
        app.call("update_user", {{"token", tok}, {"userId", id}, {"user", edit(email, extra)}});
    }
    std::string role_with(const std::vector<std::string>& keys) {
        std::string admin = app.admin_token();
        // Part of a fresh id goes into the name so that several roles in one test differ. The keys
        // are attached by a second command.
        std::string id = app.call("add_role", {{"token", admin}, {"name", "R " + db::new_id().substr(0, 8)}});
        app.call("update_role_permissions", {{"token", admin}, {"roleId", id}, {"keys", keys}});
        return id;
    }
    // Lets an edit send back the address an account already has, so the case changes nothing but
    // the field it is about.
    std::string email_of(const std::string& id) {
        return db::query_row<std::string>(app.conn(), "SELECT email FROM users WHERE id = ?1", {id},
                                          [](db::Stmt& st) { return st.text(0); });
    }
};

TEST_F(AuthUsers, AddValidatesNormalisesAndStores) {
    std::string admin = app.admin_token();
    struct Case {
        Json extra;
        std::string err;
    } refusals[] = {
        {{{"password", nullptr}}, "The password must be at least 6 characters"},
        {{{"password", ""}}, "The password must be at least 6 characters"},
        {{{"password", "12345"}}, "The password must be at least 6 characters"},
        {{{"fullName", "  "}}, "Name and email are required"},
    };
    // Each case spoils one field of an otherwise valid record. The same address is accepted
    // further down, which also shows that no refusal stored an account.
    for (const auto& c : refusals) EXPECT_EQ(add_err(admin, "new@gym.com", c.extra), c.err) << c.extra.dump();
    EXPECT_EQ(add_err(admin, "   "), "Name and email are required");

    std::string id = add(admin, "  New@GYM.com ", {{"password", "ابجدهو"}, {"genderScope", "Female"}, {"phone", " 010 "}});
    EXPECT_EQ(email_of(id), "new@gym.com");
    // Addresses are compared after normalising, so a different mix of capitals is still a
    // duplicate.
    EXPECT_EQ(add_err(admin, "NEW@gym.COM"), "This email is already in use");
    Json users = app.call("get_users", {{"token", admin}});
    Json row;
    for (auto& u : users)
        if (u["id"] == id) row = u;
    EXPECT_EQ(row["genderScope"], "all");  // "Female" is not a scope word
    // Unlike the e-mail, the phone is kept exactly as sent, spaces included.
    EXPECT_EQ(row["phone"], " 010 ");
    EXPECT_EQ(row["isSuperAdmin"], false);
    EXPECT_EQ(row["active"], true);
    EXPECT_EQ(row["lastLogin"], nullptr);
    EXPECT_EQ(users[0]["isSuperAdmin"], true);  // super administrators first
    // The audit row holds the normalised address, not the text that was typed.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'create_user' AND details = 'new@gym.com'"), 1);
    upd(admin, id, "New@gym.com");  // keeping its own e-mail is fine
}

TEST_F(AuthUsers, UnknownRoleLeavesNoHalfMadeAccount) {
    std::string admin = app.admin_token();
    std::string good = role_with({"members:view"});
    // The valid role comes first, so the failure can come after part of the work is done. The
    // account and its role links have to be undone together.
    EXPECT_NE(add_err(admin, "x@gym.com", {{"roleIds", {good, "no-such-role"}}}).find("FOREIGN KEY"), std::string::npos);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM users WHERE email = 'x@gym.com'"), 0);

    std::string id = add(admin, "y@gym.com", {{"roleIds", {good, good}}});
    // Naming the same role twice gives one link and no error.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM user_roles WHERE user_id = '" + id + "'"), 1);
    // The edit changes the address as well as the roles, so the two checks below show that both
    // the user row and the old link are kept when the roles fail.
    EXPECT_NE(upd_err(admin, id, "changed@gym.com", {{"roleIds", {"no-such-role"}}}).find("FOREIGN KEY"),
              std::string::npos);
    EXPECT_EQ(email_of(id), "y@gym.com");
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM user_roles WHERE user_id = '" + id + "'"), 1);

    EXPECT_EQ(upd_err(admin, "no-such-user", "z@gym.com"), "Query returned no rows");
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM users WHERE email = 'z@gym.com'"), 0);
}

TEST_F(AuthUsers, SuperAdministratorGuards) {
    std::string sid;
    std::string super = app.admin_token(&sid);
    // This caller holds all four user permissions, so the refusals below come from the super admin
    // rules and not from a missing permission.
    std::string editor = app.user_token({"users:create", "users:edit", "users:delete", "users:view"});
    std::string plain = add(super, "plain@gym.com");

    EXPECT_EQ(add_err(editor, "s2@gym.com", {{"isSuperAdmin", true}}), "Only a super admin can create another super admin");
    // The record asks for no new address, but the target being a super admin is enough to refuse a
    // caller who isn't one.
    EXPECT_EQ(upd_err(editor, sid, email_of(sid)), "You can't edit the super admin account");
    EXPECT_EQ(upd_err(editor, plain, "plain@gym.com", {{"isSuperAdmin", true}}),
              "Only a super admin can grant or remove super admin rights");

    // The last active super administrator keeps the flag and can never be disabled.
    EXPECT_EQ(upd_err(super, sid, email_of(sid), {{"isSuperAdmin", false}}), "At least one super admin must remain");
    // The flag is sent as true so that this case tests disabling alone and not removal of the
    // rights.
    EXPECT_EQ(upd_err(super, sid, email_of(sid), {{"isSuperAdmin", true}, {"active", false}}),
              "This account can't be disabled");
    {
        // Switched by hand here, so it must be set back to true before any later English text is
        // checked.
        i18n::ENGLISH = false;
        EXPECT_EQ(upd_err(super, sid, email_of(sid), {{"isSuperAdmin", false}}), "يجب أن يبقى مدير عام واحد على الأقل");
        i18n::ENGLISH = true;
    }
    // With a second super admin in place, the edit refused above goes through.
    add(super, "s2@gym.com", {{"isSuperAdmin", true}});
    upd(super, sid, email_of(sid), {{"isSuperAdmin", false}});  // another one remains
    EXPECT_EQ(app.count("SELECT is_super_admin FROM users WHERE id = '" + sid + "'"), 0);
}

TEST_F(AuthUsers, DisablingPasswordsAndSessions) {
    std::string me;
    std::string super = app.admin_token(&me);
    std::string other = add(super, "other@gym.com");
    std::string other_tok = app.call("login", {{"req", {{"email", "other@gym.com"}, {"password", "secret1"}}}})["token"];
    std::string editor_id;
    std::string editor = app.user_token({"users:edit"}, "all", false, &editor_id);

    // The caller is an ordinary user, so this refusal is about disabling one's own account, not
    // about super admins.
    EXPECT_EQ(upd_err(editor, editor_id, email_of(editor_id), {{"active", false}}), "This account can't be disabled");

    // An empty password keeps the password and the sessions.
    upd(super, other, "other@gym.com", {{"password", ""}});
    // On an edit, "" and null both mean no change, whereas add_user refuses both as too short.
    app.call("check_session", {{"token", other_tok}});
    // A new password set by someone else ends the account's sessions.
    upd(super, other, "other@gym.com", {{"password", "secret2"}});
    EXPECT_EQ(app.err("check_session", {{"token", other_tok}}), "SESSION_INVALID");
    // Only an empty password means no change; a short one is still held to the six-character rule.
    EXPECT_EQ(upd_err(super, other, "other@gym.com", {{"password", "12345"}}), "The password must be at least 6 characters");

    // Own new password keeps own sessions.
    upd(editor, editor_id, email_of(editor_id), {{"password", "mine123"}});
    // The outcome depends on who makes the change: the same kind of edit by another user ended the
    // session above.
    app.call("check_session", {{"token", editor}});

    // The earlier session is gone, so a new one is needed for the disabling step. Signing in with
    // "secret2" also proves the new password was stored.
    other_tok = app.call("login", {{"req", {{"email", "other@gym.com"}, {"password", "secret2"}}}})["token"];
    upd(super, other, "other@gym.com", {{"active", false}});
    // Read from the table before check_session runs, so the rows must have been removed by the
    // update itself.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM sessions WHERE user_id = '" + other + "'"), 0);
    EXPECT_EQ(app.err("check_session", {{"token", other_tok}}), "SESSION_INVALID");
}

TEST_F(AuthUsers, RolesReplacedAndGrantRule) {
    std::string super = app.admin_token();
    std::string viewer = role_with({"members:view"});
    std::string deleter = role_with({"members:view", "roles:delete"});
    // Holds members:view but not roles:delete, so this caller may hand out the first role and not
    // the second.
    std::string creator = app.user_token({"users:create", "users:edit", "members:view"});

    // One key the caller lacks refuses the whole request, even though the other role is allowed,
    // and the message names that key.
    EXPECT_EQ(add_err(creator, "a@gym.com", {{"roleIds", {viewer, deleter}}}),
              "You can't grant a permission you don't have (roles:delete)");
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM users WHERE email = 'a@gym.com'"), 0);
    std::string id = app.call("add_user", {{"token", creator}, {"user", input("a@gym.com", {{"roleIds", {viewer}}})}});
    // The grant rule covers edits too; otherwise a role refused at creation could be added
    // afterwards.
    EXPECT_EQ(upd_err(creator, id, "a@gym.com", {{"roleIds", {deleter}}}),
              "You can't grant a permission you don't have (roles:delete)");

    std::string tok = app.call("login", {{"req", {{"email", "a@gym.com"}, {"password", "secret1"}}}})["token"];
    EXPECT_EQ(app.call("get_my_permissions", {{"token", tok}}), Json::array({"members:view"}));
    upd(super, id, "a@gym.com", {{"roleIds", Json::array()}});
    // The same token now yields an empty list without a new sign-in, so permissions follow the
    // current roles rather than those held at login.
    EXPECT_EQ(app.call("get_my_permissions", {{"token", tok}}), Json::array());
}

TEST_F(AuthUsers, GenderScopedAdministrator) {
    std::string super = app.admin_token();
    std::string fem = app.user_token({"users:create", "users:edit", "users:delete"}, "female");
    std::string male_id, all_id;
    // These two accounts serve only as targets with other scopes; the last argument receives the
    // id.
    app.user_token({}, "male", false, &male_id);
    app.user_token({}, "all", false, &all_id);

    std::string own = add(fem, "f1@gym.com");  // no scope asked: takes the caller's
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM users WHERE id = '" + own + "' AND gender_scope = 'female'"), 1);
    const std::string wider = "You can't grant wider visibility than your own";
    EXPECT_EQ(add_err(fem, "f2@gym.com", {{"genderScope", "all"}}), wider);
    // "male" is no larger than "female", but it lies outside the caller's own scope and gets the
    // same refusal.
    EXPECT_EQ(add_err(fem, "f3@gym.com", {{"genderScope", "male"}}), wider);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM users WHERE email IN ('f2@gym.com', 'f3@gym.com')"), 0);

    // The target's present scope counts as well as the requested one, so accounts scoped "all" or
    // "male" can't be edited even without asking for a new scope.
    EXPECT_EQ(upd_err(fem, all_id, email_of(all_id)), wider);
    EXPECT_EQ(upd_err(fem, male_id, email_of(male_id)), wider);
    EXPECT_EQ(upd_err(fem, own, "f1@gym.com", {{"genderScope", "all"}}), wider);
    // A scoped caller gets the scope message for an unknown id, while the unscoped one in
    // UnknownRoleLeavesNoHalfMadeAccount gets "Query returned no rows".
    EXPECT_EQ(upd_err(fem, "no-such-user", "q@gym.com"), wider);
    // No scope is sent, and the account has to stay "female" rather than fall back to "all".
    upd(fem, own, "f1-new@gym.com");
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM users WHERE id = '" + own + "' AND gender_scope = 'female'"), 1);

    EXPECT_EQ(app.err("delete_user", {{"token", fem}, {"userId", male_id}}), wider);
    EXPECT_EQ(app.err("delete_user", {{"token", fem}, {"userId", all_id}}), wider);
    app.call("delete_user", {{"token", fem}, {"userId", own}});
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM users WHERE id IN ('" + male_id + "', '" + all_id + "')"), 2);

    // An unscoped administrator is not limited.
    app.call("delete_user", {{"token", super}, {"userId", male_id}});
}

TEST_F(AuthUsers, DeleteGuardsAndAuditRowsSurvive) {
    std::string sid;
    std::string super = app.admin_token(&sid);
    std::string s2;
    app.user_token({}, "all", true, &s2);
    // The target is both the caller and a super admin; the message shows that the own-account rule
    // is tested first.
    EXPECT_EQ(app.err("delete_user", {{"token", super}, {"userId", sid}}), "You can't delete your own account");
    EXPECT_EQ(app.err("delete_user", {{"token", super}, {"userId", s2}}), "The super admin can't be deleted");

    std::string id = add(super, "gone@gym.com");
    // Gives the account a session and a login audit row, so that the effect of deletion on both
    // can be seen.
    std::string tok = app.call("login", {{"req", {{"email", "gone@gym.com"}, {"password", "secret1"}}}})["token"];
    app.call("delete_user", {{"token", super}, {"userId", id}});
    EXPECT_EQ(app.err("check_session", {{"token", tok}}), "SESSION_INVALID");
    // The audit row outlives the account, with its user_id set to null.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'login' AND user_id IS NULL"), 1);
    app.call("delete_user", {{"token", super}, {"userId", "no-such-user"}});
    // One row for the real deletion and one for the unknown id, which is accepted and recorded
    // too. The two refused deletions add none.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'delete_user'"), 2);
}

TEST_F(AuthUsers, StaffListAndPermissionCodes) {
    std::string reports = app.user_token({"reports:view"});
    // Has no WHERE clause, so it relies on the reports user being the only account at this point;
    // the size check below confirms that.
    app.exec("UPDATE users SET full_name = 'Zed'");
    Json list = app.call("get_staff_list", {{"token", reports}});
    ASSERT_EQ(list.size(), 1u);
    // Entries are arrays, not objects, so a reader depends on position: the name is at index 1.
    EXPECT_TRUE(list[0].is_array());
    EXPECT_EQ(list[0][1], "Zed");

    std::string none = app.user_token({"members:view"});
    struct Case {
        const char* cmd;
        Json args;
        const char* code;
    } cases[] = {
        {"get_users", Json::object(), "PERMISSION_DENIED:users:view"},
        {"add_user", {{"user", input("n@gym.com")}}, "PERMISSION_DENIED:users:create"},
        {"update_user", {{"userId", "x"}, {"user", input("n@gym.com")}}, "PERMISSION_DENIED:users:edit"},
        {"delete_user", {{"userId", "x"}}, "PERMISSION_DENIED:users:delete"},
        {"get_staff_list", Json::object(), "PERMISSION_DENIED:cashbox:view_all"},
    };
    for (auto& c : cases) {
        // The loop variable is a non-const reference because the token is added to each case here.
        // The id "x" matches no account, yet the permission code comes back, so permission is
        // checked before the target is looked up. For get_staff_list the code names
        // cashbox:view_all, although reports:view was enough above.
        c.args["token"] = none;
        EXPECT_EQ(app.err(c.cmd, c.args), c.code) << c.cmd;
    }
}

}  // namespace
