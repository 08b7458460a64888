// The member list with its visit and freeze figures, and the lookup by card code.
#include "auth/ctx.hpp"
#include "main/app_state.hpp"
#include "members/members.hpp"

namespace members {

std::vector<Member> get_members(AppState& st, const std::string& token) {
    auto ctx = auth::ctx(st, token);
    int64_t now = db::now_ms();
    int64_t since = now - 30 * db::DAY_MS;
    std::string today = db::local_date_str(now, db::SERVICE_TZ_OFFSET_MIN);

    // One statement however many members: visits aggregated once per member, the freeze
    // end as a correlated sub-query.
    std::string sql = "SELECT " + std::string(MEMBER_COLS) +
                      ", v.last_visit, COALESCE(v.recent, 0), COALESCE(v.total, 0), "
                      "(SELECT MAX(f.end_date) FROM subscription_freezes f WHERE f.member_id = m.id "
                      "AND f.status IN ('active', 'scheduled') AND f.end_date >= ?2) "
                      "FROM members m LEFT JOIN (SELECT member_id, MAX(timestamp) AS last_visit, "
                      "SUM(timestamp >= ?1) AS recent, COUNT(*) AS total FROM attendance_logs "
                      "GROUP BY member_id) v ON v.member_id = m.id";
    db::Params ps{since, today};
    if (ctx.gender_scope) {
        sql += " WHERE m.gender = ?3";
        ps.push_back(*ctx.gender_scope);
    }
    sql += " ORDER BY m.created_at DESC";
    return db::collect<Member>(ctx.conn(), sql, ps, [](const db::Stmt& s) {
        Member m = map_member(s);
        m.lastVisit = s.opt_i64(MEMBER_COL_COUNT);
        m.visits30d = s.i64(MEMBER_COL_COUNT + 1);
        m.totalVisits = s.i64(MEMBER_COL_COUNT + 2);
        m.frozenUntil = s.opt_text(MEMBER_COL_COUNT + 3);
        return m;
    });
}

std::optional<Member> get_member_by_qr(AppState& st, const std::string& token, const std::string& code) {
    auto ctx = auth::ctx(st, token);
    std::string text(db::trim(code));
    // Code, then id, then number: each branch on its own index, stopping at the first hit.
    std::string scope = ctx.gender_scope ? " AND m.gender = ?2" : "";
    std::string head = "SELECT " + std::string(MEMBER_COLS) + " FROM members m WHERE ";
    std::string sql = head + "m.qr_code = ?1" + scope + " UNION ALL " + head + "m.id = ?1" + scope + " UNION ALL " +
                      head + "m.phone_number = ?1" + scope + " LIMIT 1";
    db::Params ps{text};
    if (ctx.gender_scope) ps.push_back(*ctx.gender_scope);
    return db::query_opt<Member>(ctx.conn(), sql, ps, map_member);
}

}  // namespace members
