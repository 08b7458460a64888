// Session resolution, the permission test and the gender-scope rewriting.
#include "auth/ctx.hpp"

#include <array>

#include "auth/auth.hpp"
#include "auth/unicode.hpp"
#include "db/db.hpp"
#include "db/i18n.hpp"
#include "state/app_state.hpp"

namespace auth {

namespace {

// The only scope words that ever reach SQL text.
constexpr std::string_view MALE = "male";
constexpr std::string_view FEMALE = "female";

std::optional<std::string_view> whitelisted(std::string_view scope) {
    if (scope == MALE) return MALE;
    if (scope == FEMALE) return FEMALE;
    return std::nullopt;
}

void ignore_failure(db::Conn* c, std::string_view sql, const db::Params& ps) {
    try {
        db::exec(c, sql, ps);
    } catch (const CommandError&) {
    }
}

// Who the session belongs to, as one connection reads it.
struct Who {
    std::string user_id, full_name;
    std::optional<std::string> scope;
    std::set<std::string> perms;
    bool is_super = false;
};

struct SessionRow {
    std::string user_id;
    int64_t expires_at;
};

struct UserRow {
    std::string full_name;
    int64_t active, is_super_admin;
    std::string gender_scope;
};

std::optional<SessionRow> session_row(db::Conn* c, const std::string& token) {
    return db::query_opt<SessionRow>(c, "SELECT user_id, expires_at FROM sessions WHERE token = ?1", {token},
                                     [](db::Stmt& st) { return SessionRow{st.text(0), st.i64(1)}; });
}

std::optional<UserRow> user_row(db::Conn* c, const std::string& user_id) {
    return db::query_opt<UserRow>(
        c, "SELECT full_name, active, is_super_admin, gender_scope FROM users WHERE id = ?1", {user_id},
        [](db::Stmt& st) { return UserRow{st.text(0), st.i64(1), st.i64(2), st.opt_text(3).value_or("all")}; });
}

// The grants and the scope of an active user; a failed grant read is kept in `failed`.
Who who(db::Conn* c, const std::string& user_id, const UserRow& user, std::optional<CommandError>& failed) {
    Who w{user_id, user.full_name, std::nullopt, {}, user.is_super_admin == 1};
    if (!w.is_super) {
        try {
            w.perms = user_permissions(c, user_id);
        } catch (const CommandError& e) {
            failed = e;
        }
        if (auto s = whitelisted(user.gender_scope)) w.scope = std::string(*s);
    }
    return w;
}

// The session resolved on the writer, under its mutex, step by step: an expired session
// is deleted, a disabled account loses its sessions, a session due for renewal is renewed.
Who settle(db::Conn* conn, const std::string& token) {
    // The reads share one transaction, so the file lock is taken once per command; it
    // ends before any write (writes here are rare: expiry, disabling, renewal).
    db::Tx reads(conn);
    auto session = session_row(conn, token);
    if (!session) throw CommandError("SESSION_INVALID");
    const int64_t now = db::now_ms();
    if (session->expires_at < now) {
        reads.commit();
        ignore_failure(conn, "DELETE FROM sessions WHERE token = ?1", {token});
        throw CommandError("SESSION_EXPIRED");
    }
    auto user = user_row(conn, session->user_id);
    if (!user) throw CommandError("SESSION_INVALID");
    if (user->active == 0) {
        reads.commit();
        ignore_failure(conn, "DELETE FROM sessions WHERE user_id = ?1", {session->user_id});
        throw CommandError("ACCOUNT_DISABLED");
    }
    std::optional<CommandError> perms_failed;
    Who w = who(conn, session->user_id, *user, perms_failed);
    reads.commit();
    // expires_at >= now here, so the difference cannot overflow.
    if (session->expires_at - now < SESSION_RENEW_BELOW_MS)
        ignore_failure(conn, "UPDATE sessions SET expires_at = ?1 WHERE token = ?2",
                       {now + SESSION_LIFETIME_MS, token});
    if (perms_failed) throw *perms_failed;  // reported after the renewal, which comes first
    return w;
}

// What a read's snapshot says of the session, writing nothing: the session and its
// grants, or that the writer has to act first.
enum class Needs { Nothing, Renewal, Writer };

Who look(db::Conn* conn, const std::string& token, Needs& needs) {
    auto session = session_row(conn, token);
    if (!session) throw CommandError("SESSION_INVALID");
    const int64_t now = db::now_ms();
    needs = Needs::Writer;  // an expired session or a disabled account goes on the writer
    if (session->expires_at < now) return {};
    auto user = user_row(conn, session->user_id);
    if (!user) throw CommandError("SESSION_INVALID");
    if (user->active == 0) return {};
    std::optional<CommandError> perms_failed;
    Who w = who(conn, session->user_id, *user, perms_failed);
    needs = session->expires_at - now < SESSION_RENEW_BELOW_MS ? Needs::Renewal : Needs::Nothing;
    if (perms_failed) throw *perms_failed;
    return w;
}

Ctx make(std::optional<db::Lent> lent, db::Shared& shared, Who w) {
    return Ctx{std::move(lent), &shared, std::move(w.user_id), std::move(w.full_name), std::move(w.scope),
               std::move(w.perms), w.is_super};
}

}  // namespace

Ctx ctx(AppState& state, const std::string& token) {
    if (!state.db.reading()) {
        // A write keeps the writer from here to its end.
        db::Guard writer = state.db.lock();
        Who w = settle(writer.conn(), token);
        return make(db::Lent(std::move(writer)), state.db, std::move(w));
    }
    // A read resolves the session inside the snapshot it then reads from: a sign-out or a
    // change of grants committed before it is seen, one committed after is not, and it
    // never waits for a write in progress.
    db::Lent lent = state.db.lend();
    if (!lent.on_reader()) {
        // No reader to be had (the pool is closing): the writer, as a write has it.
        Who w = settle(lent.conn(), token);
        return make(std::move(lent), state.db, std::move(w));
    }
    db::CommandScope& scope = *db::CommandScope::current();
    for (int round = 0;; ++round) {
        Needs needs = Needs::Nothing;
        Who w = look(lent.conn(), token, needs);
        if (needs == Needs::Nothing || (needs == Needs::Renewal && round > 0))
            return make(std::move(lent), state.db, std::move(w));
        // A renewal is due about once a minute per session: only when the writer is free at
        // once; otherwise this read goes on and a later command renews.
        std::optional<db::Guard> writer = needs == Needs::Renewal ? state.db.try_lock() : std::nullopt;
        if (needs == Needs::Renewal && !writer) return make(std::move(lent), state.db, std::move(w));
        // The snapshot ends; the writer settles the session as a write would (deleting an
        // expired one, renewing a due one), and the read goes on in a new snapshot, which
        // sees what the writer did.
        scope.end_snapshot();
        if (!writer) writer.emplace(state.db.lock());
        if (round >= 2) {
            // Changes that keep undoing each other between the snapshot and the writer: the
            // rest of this command on the writer, as a write runs.
            Who settled = settle(writer->conn(), token);
            return make(db::Lent(std::move(*writer)), state.db, std::move(settled));
        }
        settle(writer->conn(), token);
    }
}

bool Ctx::can(std::string_view resource, std::string_view action) const {
    if (is_super) return true;
    std::string key;
    key.reserve(resource.size() + action.size() + 1);
    key.append(resource).append(":").append(action);
    return perms.count(key) > 0;
}

void Ctx::require(std::string_view resource, std::string_view action) const {
    if (!can(resource, action))
        throw CommandError("PERMISSION_DENIED:" + std::string(resource) + ":" + std::string(action));
}

void Ctx::require_any(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) const {
    for (const auto& [r, a] : pairs)
        if (can(r, a)) return;
    if (pairs.size() == 0) return;
    const auto& first = *pairs.begin();
    throw CommandError("PERMISSION_DENIED:" + std::string(first.first) + ":" + std::string(first.second));
}

void Ctx::guard_member(const std::string& member_id) const {
    if (!gender_scope) return;
    auto gender = db::query_opt<std::string>(conn(), "SELECT gender FROM members WHERE id = ?1", {member_id},
                                             [](db::Stmt& st) { return st.text(0); });
    if (!gender || *gender == *gender_scope) return;
    throw CommandError(i18n::tr("مش مسموح لك تشوف بيانات العضو ده", "You're not allowed to see this member's data"));
}

void Ctx::guard_member_of(std::string_view member_of, const db::Params& id) const {
    if (!gender_scope) return;
    auto member = db::query_opt<std::optional<std::string>>(conn(), member_of, id,
                                                            [](db::Stmt& s) { return s.opt_text(0); });
    if (member && *member) guard_member(**member);
}

std::string Ctx::gsql(std::string_view column) const {
    if (!gender_scope) return {};
    auto w = whitelisted(*gender_scope);
    if (!w) return {};
    std::string out = " AND ";
    out.append(column).append(" = '").append(*w).append("'");
    return out;
}

std::string Ctx::scoped(std::string_view query) const {
    if (!gender_scope) return std::string(query);
    return scope_members_sql(query, *gender_scope);
}

std::set<std::string> user_permissions(db::Conn* c, const std::string& user_id) {
    // The set removes duplicates; no DISTINCT keeps the engine from building a temp table.
    // From the user's roles outward, whatever the statistics say of these small tables
    // (taken before any role was given, they make a scan of every grant look cheaper).
    db::Stmt st(c,
                "SELECT p.resource, p.action FROM user_roles ur "
                "CROSS JOIN role_permissions rp ON rp.role_id = ur.role_id "
                "CROSS JOIN permissions p ON p.id = rp.permission_id WHERE ur.user_id = ?1");
    st.bind(1, user_id);
    std::set<std::string> out;
    while (st.step()) out.insert(st.text(0) + ":" + st.text(1));
    return out;
}

std::vector<std::pair<std::string, std::string>> role_names(db::Conn* c, const std::string& user_id) {
    return db::collect<std::pair<std::string, std::string>>(
        c,
        "SELECT r.id, r.name FROM user_roles ur JOIN roles r ON r.id = ur.role_id "
        "WHERE ur.user_id = ?1 ORDER BY r.name",
        {user_id}, [](db::Stmt& st) { return std::make_pair(st.text(0), st.text(1)); });
}

std::string clean_scope(const std::optional<std::string>& requested) {
    if (requested) {
        if (auto w = whitelisted(*requested)) return std::string(*w);
    }
    return "all";
}

std::string scope_members_sql(std::string_view query, std::string_view scope) {
    auto w = whitelisted(scope);
    if (!w) return std::string(query);
    static constexpr std::array<std::string_view, 10> CLAUSE_WORDS = {
        "ON", "LEFT", "JOIN", "WHERE", "ORDER", "GROUP", "LIMIT", "INNER", "UNION", "HAVING"};
    constexpr size_t OCC = 12;  // "FROM members" / "JOIN members"

    std::string out;
    out.reserve(query.size() + 64);
    size_t pos = 0;
    while (true) {
        size_t f = query.find("FROM members", pos);
        size_t j = query.find("JOIN members", pos);
        size_t occ = std::min(f, j);
        if (occ == std::string_view::npos) {
            out.append(query.substr(pos));
            break;
        }
        size_t after = occ + OCC;
        if (after < query.size()) {
            size_t k = after;
            char32_t next = uni::decode(query, k);
            if (next == '_' || uni::is_alnum(next)) {
                // A longer table name (members_archive, membership): leave it.
                out.append(query.substr(pos, after - pos));
                pos = after;
                continue;
            }
        }
        out.append(query.substr(pos, occ + 5 - pos));  // through "FROM " or "JOIN "
        out.append("(SELECT * FROM members WHERE gender = '").append(*w).append("')");

        // Keep the query's own alias; otherwise name the derived table like the table.
        size_t k = after;
        while (k < query.size()) {
            size_t n = k;
            if (!uni::is_space(uni::decode(query, n))) break;
            k = n;
        }
        std::string word;
        while (k < query.size()) {
            size_t n = k;
            char32_t ch = uni::decode(query, n);
            if (ch != '_' && !uni::is_alnum(ch)) break;
            for (size_t b = k; b < n; ++b) {
                char ch8 = query[b];
                word.push_back(ch8 >= 'a' && ch8 <= 'z' ? char(ch8 - 32) : ch8);
            }
            k = n;
        }
        bool keyword = false;
        for (auto kw : CLAUSE_WORDS)
            if (word == kw) keyword = true;
        if (word.empty() || keyword) out.append(" members");
        pos = after;
    }
    return out;
}

}  // namespace auth
