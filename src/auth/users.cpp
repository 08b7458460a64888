// Staff accounts: list, create, edit, delete, and the plain staff list.
#include "auth/auth.hpp"
#include "db/db.hpp"
#include "db/i18n.hpp"
#include "state/app_state.hpp"

namespace auth {

namespace {

[[noreturn]] void refuse(std::string_view ar, std::string_view en) { throw CommandError(i18n::tr(ar, en)); }

[[noreturn]] void refuse_wider() {
    refuse("مش مسموح تدي صلاحية رؤية أوسع من صلاحيتك", "You can't grant wider visibility than your own");
}

int64_t count(db::Conn* c, std::string_view sql, const db::Params& ps) {
    return db::query_row<int64_t>(c, sql, ps, [](db::Stmt& st) { return st.i64(0); });
}

// The address is compared as given with the lower-cased column, so callers pass it already
// normalized. except_id leaves one account out of the count, so that an edit which keeps its own
// address is not refused.
void refuse_if_email_taken(db::Conn* c, const std::string& email, const std::optional<std::string>& except_id) {
    int64_t n = except_id ? count(c, "SELECT COUNT(*) FROM users WHERE lower(email) = ?1 AND id <> ?2",
                                  {email, *except_id})
                          : count(c, "SELECT COUNT(*) FROM users WHERE lower(email) = ?1", {email});
    if (n > 0) refuse("هذا البريد الإلكتروني مستخدم بالفعل", "This email is already in use");
}

// The stored scope of an account; "all" when NULL or when there is no such account.
std::string stored_scope(db::Conn* c, const std::string& user_id) {
    auto s = db::query_opt<std::optional<std::string>>(c, "SELECT gender_scope FROM users WHERE id = ?1", {user_id},
                                                       [](db::Stmt& st) { return st.opt_text(0); });
    // Two levels of optional: the outer one is empty when there is no row, the inner one when the
    // column is NULL.
    return s && *s ? **s : std::string("all");
}

// A scoped administrator manages only the accounts of its own scope.
void guard_account_scope(const Ctx& c, const std::string& user_id) {
    // An unscoped caller skips the lookup. For a scoped one an unknown id reads as "all", which
    // differs from a narrower scope and is refused like a foreign account.
    if (c.gender_scope && stored_scope(c.conn(), user_id) != *c.gender_scope) refuse_wider();
}

void insert_roles(db::Conn* c, const std::string& user_id, const std::vector<std::string>& role_ids) {
    // OR IGNORE passes over a row that breaks a uniqueness rule, but not one that breaks a foreign
    // key: that still throws, and the caller's transaction rolls back.
    for (const auto& rid : role_ids)
        db::exec(c, "INSERT OR IGNORE INTO user_roles (user_id, role_id) VALUES (?1, ?2)", {user_id, rid});
}

}  // namespace

std::vector<UserRow> get_users(AppState& state, const std::string& token) {
    Ctx c = ctx(state, token);
    c.require("users", "view");
    // The comparison yields 1 or 0, so DESC puts the super admins first; within each group the
    // oldest account leads.
    auto rows = db::collect<UserRow>(
        c.conn(),
        "SELECT id, email, full_name, phone, is_super_admin, active, last_login, created_at, gender_scope "
        "FROM users ORDER BY (is_super_admin = 1) DESC, created_at ASC",
        {}, [](db::Stmt& st) {
            UserRow r;
            r.id = st.text(0);
            r.email = st.text(1);
            r.fullName = st.text(2);
            r.phone = st.opt_text(3);
            r.isSuperAdmin = st.i64(4) == 1;
            r.active = st.i64(5) == 1;
            r.lastLogin = st.opt_i64(6);
            r.createdAt = st.i64(7);
            // A NULL scope is shown as "all", the same reading as stored_scope.
            r.genderScope = st.opt_text(8).value_or("all");
            return r;
        });
    for (auto& r : rows) {
        // One lookup per account. Both lists are filled in step, so roleIds[i] and roles[i]
        // describe the same role.
        for (auto& [id, name] : role_names(c.conn(), r.id)) {
            r.roleIds.push_back(id);
            r.roles.push_back(name);
        }
    }
    return rows;
}

namespace {

// What add_user writes, once every check has passed.
struct NewAccount {
    std::string email, name, scope;
    bool super;
};

// Every check of add_user, in its order. It runs before the password is hashed and again
// afterwards: bcrypt runs without the lock, so what it decided may have changed meanwhile.
NewAccount check_new_account(const Ctx& c, const UserInput& user) {
    std::optional<std::string> requested = user.genderScope;
    // A scoped administrator who leaves the scope out gives the new account their own scope; a
    // scope that was sent is kept and compared further down.
    if (!requested && c.gender_scope) requested = c.gender_scope;
    c.require("users", "create");

    bool want_super = user.isSuperAdmin.value_or(false);
    if (want_super && !c.is_super)
        refuse("فقط المدير العام يمكنه إنشاء مدير عام آخر", "Only a super admin can create another super admin");
    std::string email = normalize_email(user.email);
    std::string name(db::trim(user.fullName));
    if (email.empty() || name.empty()) refuse("الاسم والبريد الإلكتروني مطلوبان", "Name and email are required");
    // A missing password is checked as an empty one, the same value add_user would hash.
    check_new_password(user.password.value_or(""));
    refuse_if_email_taken(c.conn(), email, std::nullopt);
    std::string scope = clean_scope(requested);
    // The cleaned scope is compared, not the raw input, because the cleaned one is what gets
    // stored.
    if (c.gender_scope && scope != *c.gender_scope) refuse_wider();
    require_grantable(c, user.roleIds);
    return {email, name, scope, want_super};
}

struct AccountEdit {
    std::string email, name;
    bool super, active;
};

// Every check of update_user, in its order; with a new password it runs before the
// password is hashed and again afterwards, as for add_user.
AccountEdit check_account_edit(const Ctx& c, const std::string& userId, const UserInput& user) {
    c.require("users", "edit");
    db::Conn* conn = c.conn();

    // Both ends are checked: the account must already be in the caller's scope, and the edit may
    // not move it out. An edit that sends no scope needs only the first check, since update_user
    // then leaves the column alone.
    if (c.gender_scope) {
        guard_account_scope(c, userId);
        if (user.genderScope && clean_scope(user.genderScope) != *c.gender_scope) refuse_wider();
    }

    int64_t target_super = db::query_row<int64_t>(conn, "SELECT is_super_admin FROM users WHERE id = ?1", {userId},
                                                  [](db::Stmt& st) { return st.i64(0); });
    // These flags describe the whole new state, not a change to it. An edit that omits
    // isSuperAdmin asks for an ordinary account, and one that omits active asks for an enabled
    // one.
    bool want_super = user.isSuperAdmin.value_or(false);
    bool want_active = user.active.value_or(true);
    if (target_super == 1) {
        if (!c.is_super) refuse("لا يمكنك تعديل حساب المدير العام", "You can't edit the super admin account");
        // Only taking the rights away is counted. With one active super admin the count is 1 and
        // the edit is refused; with two it goes through.
        if (!want_super &&
            count(conn, "SELECT COUNT(*) FROM users WHERE is_super_admin = 1 AND active = 1", {}) <= 1)
            refuse("يجب أن يبقى مدير عام واحد على الأقل", "At least one super admin must remain");
        // This holds even when the same edit also removes the super admin rights: such an account
        // has to be demoted in one edit and disabled in a later one.
        if (!want_active) refuse("لا يمكن إيقاف هذا الحساب", "This account can't be disabled");
    } else {
        if (want_super && !c.is_super)
            refuse("فقط المدير العام يمكنه منح أو سحب صلاحية المدير العام",
                   "Only a super admin can grant or remove super admin rights");
        // Disabling also deletes the account's sessions, so callers would sign themselves out.
        if (!want_active && userId == c.user_id) refuse("لا يمكن إيقاف هذا الحساب", "This account can't be disabled");
    }

    std::string email = normalize_email(user.email);
    refuse_if_email_taken(conn, email, userId);
    // An empty password means "leave it as it is", as in update_user, so it is not held to the
    // rules for new ones.
    if (user.password && !user.password->empty()) check_new_password(*user.password);
    require_grantable(c, user.roleIds);
    return {email, std::string(db::trim(user.fullName)), want_super, want_active};
}

}  // namespace

std::string add_user(AppState& state, const std::string& token, const UserInput& user) {
    {
        // The inner block ends this Ctx before the slow hashing starts. Its result is dropped:
        // this pass only stops a bad request before the bcrypt work.
        Ctx c = ctx(state, token);
        check_new_account(c, user);
    }
    std::string hash = hash_password(user.password.value_or(""));
    run_unlocked_hook_for_tests();
    Ctx c = ctx(state, token);
    // Only the values of this second check are written. If another request took the same email
    // during the hashing, it is refused here.
    NewAccount a = check_new_account(c, user);

    std::string id = db::new_id();
    {
        // One transaction: a refused role id leaves no half-made account behind.
        db::Tx tx(c.conn());
        db::exec(c.conn(),
                 "INSERT INTO users (id, email, full_name, phone, password_hash, active, created_at, is_super_admin, "
                 "gender_scope) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                 {id, a.email, a.name, db::opt(user.phone), hash, int64_t(user.active.value_or(true) ? 1 : 0),
                  db::now_ms(), int64_t(a.super ? 1 : 0), a.scope});
        insert_roles(c.conn(), id, user.roleIds);
        tx.commit();
    }
    // Logged after the commit, so an account that was rolled back leaves no audit row.
    db::log_audit(c.conn(), c.user_id, "create_user", "users", id, a.email);
    return id;
}

void update_user(AppState& state, const std::string& token, const std::string& userId, const UserInput& user) {
    // Stays empty when no new password was sent; the checks then run once, and the stored hash is
    // not touched.
    std::optional<std::string> hash;
    if (user.password && !user.password->empty()) {
        {
            Ctx c = ctx(state, token);
            check_account_edit(c, userId, user);
        }
        hash = hash_password(*user.password);
        run_unlocked_hook_for_tests();
    }
    Ctx c = ctx(state, token);
    db::Conn* conn = c.conn();
    AccountEdit e = check_account_edit(c, userId, user);
    {
        // One transaction: a refused role id must not leave the account without its roles.
        db::Tx tx(conn);
        db::exec(conn,
                 "UPDATE users SET email = ?1, full_name = ?2, phone = ?3, active = ?4, is_super_admin = ?5 "
                 "WHERE id = ?6",
                 {e.email, e.name, db::opt(user.phone), int64_t(e.active ? 1 : 0), int64_t(e.super ? 1 : 0), userId});
        if (hash) {
            db::exec(conn, "UPDATE users SET password_hash = ?1 WHERE id = ?2", {*hash, userId});
            // A new password signs the account out everywhere, except when callers change their
            // own: their sessions stay, the current one included.
            if (userId != c.user_id) db::exec(conn, "DELETE FROM sessions WHERE user_id = ?1", {userId});
        }
        // The roles are replaced as a whole, so an empty roleIds leaves the account with none.
        db::exec(conn, "DELETE FROM user_roles WHERE user_id = ?1", {userId});
        insert_roles(conn, userId, user.roleIds);
        // Without this a disabled account would keep its session rows; it also covers callers who
        // sent no new password.
        if (!e.active) db::exec(conn, "DELETE FROM sessions WHERE user_id = ?1", {userId});
        if (user.genderScope)
            db::exec(conn, "UPDATE users SET gender_scope = ?1 WHERE id = ?2", {clean_scope(user.genderScope), userId});
        tx.commit();
    }
    db::log_audit(conn, c.user_id, "update_user", "users", userId, e.email);
}

void delete_user(AppState& state, const std::string& token, const std::string& userId) {
    Ctx c = ctx(state, token);
    c.require("users", "delete");
    if (userId == c.user_id) refuse("لا يمكنك حذف حسابك الحالي", "You can't delete your own account");
    guard_account_scope(c, userId);
    // An unknown id gives no flag and passes this check; the DELETE then matches no row, and the
    // audit entry is still written.
    auto flag = db::query_opt<int64_t>(c.conn(), "SELECT is_super_admin FROM users WHERE id = ?1", {userId},
                                       [](db::Stmt& st) { return st.i64(0); });
    if (flag && *flag == 1) refuse("لا يمكن حذف المدير العام", "The super admin can't be deleted");
    db::exec(c.conn(), "DELETE FROM users WHERE id = ?1", {userId});
    db::log_audit(c.conn(), c.user_id, "delete_user", "users", userId, std::nullopt);
}

// Any one of the three permissions is enough, because cashbox and report users need names to pick
// from without the right to see accounts. Hence only the id and the name are returned.
std::vector<std::pair<std::string, std::string>> get_staff_list(AppState& state, const std::string& token) {
    Ctx c = ctx(state, token);
    c.require_any({{"cashbox", "view_all"}, {"users", "view"}, {"reports", "view"}});
    return db::collect<std::pair<std::string, std::string>>(
        c.conn(), "SELECT id, full_name FROM users ORDER BY full_name", {},
        [](db::Stmt& st) { return std::make_pair(st.text(0), st.text(1)); });
}

}  // namespace auth
