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

}  // namespace

Ctx ctx(AppState& state, const std::string& token) {
    const bool read = state.db.reading();
    std::optional<db::Guard> writer(state.db.lock());
    db::Conn* conn = writer->conn();

    // The reads share one transaction, so the file lock is taken once per command; it
    // ends before any write (writes here are rare: expiry, disabling, renewal).
    db::Tx reads(conn);

    struct Session {
        std::string user_id;
        int64_t expires_at;
    };
    auto session = db::query_opt<Session>(conn, "SELECT user_id, expires_at FROM sessions WHERE token = ?1", {token},
                                          [](db::Stmt& st) { return Session{st.text(0), st.i64(1)}; });
    if (!session) throw CommandError("SESSION_INVALID");
    const std::string& user_id = session->user_id;
    const int64_t expires_at = session->expires_at;

    const int64_t now = db::now_ms();
    if (expires_at < now) {
        reads.commit();
        ignore_failure(conn, "DELETE FROM sessions WHERE token = ?1", {token});
        throw CommandError("SESSION_EXPIRED");
    }

    struct User {
        std::string full_name;
        int64_t active, is_super_admin;
        std::string gender_scope;
    };
    auto user = db::query_opt<User>(
        conn, "SELECT full_name, active, is_super_admin, gender_scope FROM users WHERE id = ?1", {user_id},
        [](db::Stmt& st) { return User{st.text(0), st.i64(1), st.i64(2), st.opt_text(3).value_or("all")}; });
    if (!user) throw CommandError("SESSION_INVALID");

    if (user->active == 0) {
        reads.commit();
        ignore_failure(conn, "DELETE FROM sessions WHERE user_id = ?1", {user_id});
        throw CommandError("ACCOUNT_DISABLED");
    }

    std::optional<std::string> scope;
    std::set<std::string> perms;
    std::optional<CommandError> perms_failed;
    const bool is_super = user->is_super_admin == 1;
    if (!is_super) {
        try {
            perms = user_permissions(conn, user_id);
        } catch (const CommandError& e) {
            perms_failed = e;  // reported after the renewal, which comes first
        }
        if (auto w = whitelisted(user->gender_scope)) scope = std::string(*w);
    }
    reads.commit();

    // expires_at >= now here, so the difference cannot overflow.
    if (expires_at - now < SESSION_RENEW_BELOW_MS)
        ignore_failure(conn, "UPDATE sessions SET expires_at = ?1 WHERE token = ?2",
                       {now + SESSION_LIFETIME_MS, token});
    if (perms_failed) throw *perms_failed;
    if (!read)
        return Ctx{db::Lent(std::move(*writer)), &state.db, user_id, user->full_name, scope, std::move(perms), is_super};
    // The session is settled (its renewal is a write); the command's own reads go to a
    // reader, so they neither wait for nor hold up the writer.
    writer.reset();
    return Ctx{std::nullopt, &state.db, user_id, user->full_name, scope, std::move(perms), is_super};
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
