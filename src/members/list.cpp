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

    // One statement however many members, each figure a seek per member: the visit
    // figures on idx_attendance_member_ts (the 30-day count a range of it), the freeze
    // end on idx_freezes_member. Read in the order of idx_members_created, so nothing is
    // grouped or sorted; members registered at one instant (an imported batch) come
    // newest row first.
    std::string sql = "SELECT " + std::string(MEMBER_COLS) + ", " + std::string(MEMBER_FIGURES) + " FROM members m";
    db::Params ps{since, today};
    if (ctx.gender_scope) {
        // Not a term for an index to seek on: the end-date index holds the gender, and a
        // scan of it would then sort the whole list.
        sql += " WHERE +m.gender = ?3";
        ps.push_back(*ctx.gender_scope);
    }
    sql += " ORDER BY m.created_at DESC, m.rowid DESC";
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
