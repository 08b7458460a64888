// Sign-in, sign-out, first run and the session reply.
#include <algorithm>

#include "auth/auth.hpp"
#include "db/db.hpp"
#include "db/i18n.hpp"
#include "state/app_state.hpp"

namespace auth {

namespace {

// A count that fails reads as "an administrator exists", so a database error can
// never reopen first run.
bool active_super_admin_exists(db::Conn* c) {
    try {
        db::Stmt st(c, "SELECT COUNT(*) FROM users WHERE is_super_admin = 1 AND active = 1");
        if (!st.step()) return true;
        return st.i64(0) > 0;
    } catch (const CommandError&) {
        return true;
    }
}

std::string make_token() {
    // Two random v4 UUIDs without their hyphens: 64 lower-case hex digits.
    std::string raw = db::new_id() + db::new_id();
    std::string out;
    out.reserve(64);
    for (char ch : raw)
        if (ch != '-') out.push_back(ch);
    return out;
}

}  // namespace

SessionInfo session_info(db::Conn* c, const std::string& token, const std::string& user_id) {
    struct Row {
        std::string email, full_name;
        int64_t is_super;
        std::string scope;
    };
    auto row = db::query_row<Row>(
        c, "SELECT email, full_name, is_super_admin, gender_scope FROM users WHERE id = ?1", {user_id},
        [](db::Stmt& st) { return Row{st.text(0), st.text(1), st.i64(2), st.opt_text(3).value_or("all")}; });
    SessionInfo info;
    info.token = token;
    info.user.id = user_id;
    info.user.email = row.email;
    info.user.fullName = row.full_name;
    for (auto& [id, name] : role_names(c, user_id)) info.user.roles.push_back(name);
    if (row.is_super == 1) {
        info.permissions = {"all:all"};
        info.user.genderScope = "all";
        info.user.isSuperAdmin = true;
    } else {
        auto perms = user_permissions(c, user_id);
        info.permissions.assign(perms.begin(), perms.end());  // std::set: already byte-ordered
        info.user.genderScope = row.scope;
        info.user.isSuperAdmin = false;
    }
    info.defaultPassword = false;
    return info;
}

SessionInfo start_session(db::Conn* c, const std::string& user_id) {
    int64_t now = db::now_ms();
    std::string token = make_token();
    db::exec(c, "INSERT INTO sessions (token, user_id, expires_at, created_at) VALUES (?1, ?2, ?3, ?4)",
             {token, user_id, now + SESSION_LIFETIME_MS, now});
    db::exec(c, "UPDATE users SET last_login = ?1 WHERE id = ?2", {now, user_id});
    return session_info(c, token, user_id);
}

bool needs_setup(AppState& state) {
    auto lock = state.db.lend();
    return !active_super_admin_exists(lock.conn());
}

SessionInfo create_first_admin_conn(db::Conn* c, const SetupRequest& req) {
    if (active_super_admin_exists(c))
        throw CommandError(i18n::tr("حساب المدير متعمل بالفعل، سجّل دخولك",
                                    "The manager account already exists, sign in instead"));
    std::string email = normalize_email(req.email);
    std::string name(db::trim(req.fullName));
    if (name.empty() || email.find('@') == std::string::npos)
        throw CommandError(i18n::tr("الاسم والبريد الإلكتروني مطلوبان", "Name and email are required"));
    check_new_password(req.password);
    std::string def = default_password(c);
    if (!def.empty() && req.password == def)
        throw CommandError(i18n::tr("اختار كلمة مرور غير ", "Choose a password other than ") + def);

    std::string hash = hash_password(req.password);
    auto existing = db::query_opt<std::string>(c, "SELECT id FROM users WHERE lower(email) = ?1 LIMIT 1", {email},
                                               [](db::Stmt& st) { return st.text(0); });
    std::string uid;
    if (existing) {
        uid = *existing;
        db::exec(c,
                 "UPDATE users SET full_name = ?1, password_hash = ?2, active = 1, is_super_admin = 1 WHERE id = ?3",
                 {name, hash, uid});
    } else {
        uid = db::new_id();
        db::exec(c,
                 "INSERT INTO users (id, email, full_name, password_hash, active, created_at, is_super_admin) "
                 "VALUES (?1, ?2, ?3, ?4, 1, ?5, 1)",
                 {uid, email, name, hash, db::now_ms()});
    }
    db::log_audit(c, uid, "create_first_admin", "users", uid, std::nullopt);
    return start_session(c, uid);
}

SessionInfo create_first_admin(AppState& state, const SetupRequest& req) {
    auto lock = state.db.lock();
    return create_first_admin_conn(lock.conn(), req);
}

SessionInfo login(AppState& state, const LoginRequest& req) {
    std::string email = normalize_email(req.email);
    // A slot is taken before the lock and before bcrypt: a locked address costs nothing,
    // and guesses arriving together are never checked beyond the limit. The text is the
    // same whether or not the address has an account.
    if (!state.signin_throttle.reserve(email, db::now_ms()))
        throw CommandError(i18n::tr("محاولات دخول غلط كتير، استنى 5 دقايق وحاول تاني",
                                    "Too many failed sign-in attempts, wait 5 minutes and try again"));
    // Any end without a verdict on the password (a database error) gives the slot back.
    struct Slot {
        SignInThrottle& throttle;
        const std::string& email;
        bool settled = false;
        ~Slot() {
            if (!settled) throttle.release(email);
        }
    } slot{state.signin_throttle, email};

    struct Row {
        std::string id, hash;
        int64_t active;
    };
    std::optional<Row> row;
    std::string def;
    {
        auto lock = state.db.lock();
        row = db::query_opt<Row>(lock.conn(),
                                 "SELECT id, password_hash, active FROM users WHERE lower(email) = ?1 LIMIT 1", {email},
                                 [](db::Stmt& st) { return Row{st.text(0), st.text(1), st.i64(2)}; });
        def = default_password(lock.conn());
    }
    // bcrypt holds nothing: the other commands go on meanwhile.
    run_unlocked_hook_for_tests();
    const std::string wrong = i18n::tr("البريد الإلكتروني أو كلمة المرور غير صحيحة", "Incorrect email or password");
    if (!row) {
        // Same work as for a known address, so the answer time does not tell them apart.
        verify_hash(req.password, dummy_hash());
        slot.settled = true;
        state.signin_throttle.failed(email, db::now_ms());
        throw CommandError(wrong);
    }
    const bool match = verify_hash(req.password, row->hash);

    auto lock = state.db.lock();
    db::Conn* c = lock.conn();
    if (!match) {
        slot.settled = true;
        state.signin_throttle.failed(email, db::now_ms());
        db::log_audit(c, row->id, "login_failed", "auth", std::nullopt, std::nullopt);
        throw CommandError(wrong);
    }
    // The account as it is now: a password changed meanwhile is no longer the one that
    // was checked, and a deactivation made meanwhile holds.
    struct Now {
        std::string hash;
        int64_t active;
    };
    auto now = db::query_opt<Now>(c, "SELECT password_hash, active FROM users WHERE id = ?1", {row->id},
                                  [](db::Stmt& st) { return Now{st.text(0), st.i64(1)}; });
    if (!now || now->hash != row->hash) throw CommandError(wrong);
    if (now->active == 0)
        throw CommandError(i18n::tr("هذا الحساب موقوف، تواصل مع الإدارة", "This account is disabled, contact management"));
    SessionInfo info = start_session(c, row->id);
    slot.settled = true;
    state.signin_throttle.succeeded(email);
    db::log_audit(c, row->id, "login", "auth", std::nullopt, std::nullopt);
    info.defaultPassword = !def.empty() && req.password == def;
    return info;
}

SessionInfo check_session(AppState& state, const std::string& token) {
    Ctx c = ctx(state, token);
    return session_info(c.conn(), token, c.user_id);
}

void logout(AppState& state, const std::string& token) {
    auto lock = state.db.lock();
    db::exec(lock.conn(), "DELETE FROM sessions WHERE token = ?1", {token});
}

// ---- own account ----

static std::string own_hash(const Ctx& c) {
    return db::query_row<std::string>(c.conn(), "SELECT password_hash FROM users WHERE id = ?1", {c.user_id},
                                      [](db::Stmt& st) { return st.text(0); });
}

bool verify_password(AppState& state, const std::string& token, const std::string& password) {
    std::string stored;
    {
        Ctx c = ctx(state, token);
        stored = own_hash(c);
    }
    // The check holds no connection.
    return verify_hash(password, stored);
}

void change_my_password(AppState& state, const std::string& token, const std::string& oldPassword,
                        const std::string& newPassword) {
    const std::string wrong = i18n::tr("كلمة المرور الحالية غير صحيحة", "The current password is incorrect");
    std::string user_id, stored;
    {
        Ctx c = ctx(state, token);
        check_new_password(newPassword);
        stored = own_hash(c);
        user_id = c.user_id;
    }
    // Both bcrypt runs hold nothing: the other commands go on meanwhile.
    run_unlocked_hook_for_tests();
    if (!verify_hash(oldPassword, stored)) throw CommandError(wrong);
    std::string hash = hash_password(newPassword);
    // Written only while the session still stands (resolved again) and the password is
    // still the one checked: a change made meanwhile wins, and this one answers as for a
    // wrong current password.
    Ctx c = ctx(state, token);
    if (c.user_id != user_id ||
        db::exec(c.conn(), "UPDATE users SET password_hash = ?1 WHERE id = ?2 AND password_hash = ?3",
                 {hash, user_id, stored}) == 0)
        throw CommandError(wrong);
    db::log_audit(c.conn(), c.user_id, "change_password", "users", c.user_id, std::nullopt);
}

std::vector<std::string> get_my_permissions(AppState& state, const std::string& token) {
    Ctx c = ctx(state, token);
    if (c.is_super) return {"all:all"};
    return std::vector<std::string>(c.perms.begin(), c.perms.end());
}

bool check_permission(AppState& state, const std::string& token, const std::string& resource,
                      const std::string& action) {
    Ctx c = ctx(state, token);
    return c.can(resource, action);
}

}  // namespace auth
