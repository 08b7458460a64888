// Attendance lists: the visits of a time span, the raw log, and deleting a visit.
#include "auth/ctx.hpp"
#include "members/frontdesk.hpp"
#include "members/photo.hpp"
#include "state/app_state.hpp"

namespace members {

namespace {
// The whole-gym log is a safety net for exports, not a paging API.
constexpr int64_t ALL_LOGS_CAP = 5000;

// Reads columns by position, so both queries of get_attendance_logs must select id, member_id,
// timestamp and method in this order.
AttendanceLog map_log(db::Stmt& s) { return AttendanceLog{s.i64(0), s.text(1), s.i64(2), s.text(3)}; }
}  // namespace

// Both ends of the span are inclusive, so adjoining spans should not share a boundary or a visit
// on it appears in both. The join drops visits without a member row, while a visit whose user is
// gone stays with an empty user name.
std::vector<AttendanceWithMember> get_daily_attendance(AppState& st, const std::string& token,
                                                       int64_t startTimestamp, int64_t endTimestamp) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require_any({{"attendance", "view"}, {"checkin", "view"}});
    std::string sql =
        "SELECT a.id, a.member_id, a.timestamp, a.method, m.full_name, m.phone_number, (typeof(m.photo) <> 'null'), "
        "m.subscription_end_date, u.full_name FROM attendance_logs a "
        "JOIN members m ON m.id = a.member_id LEFT JOIN users u ON u.id = a.user_id "
        "WHERE a.timestamp >= ?1 AND a.timestamp <= ?2";
    db::Params ps{startTimestamp, endTimestamp};
    // The list covers many members, so a scoped user's limit is a filter in the query and not a
    // guard on one id. The condition and its value must be added together, because ?3 is bound
    // only here.
    if (ctx.gender_scope) {
        sql += " AND m.gender = ?3";
        ps.push_back(*ctx.gender_scope);
    }
    sql += " ORDER BY a.timestamp DESC";
    return db::collect<AttendanceWithMember>(ctx.conn(), sql, ps, [](db::Stmt& s) {
        std::string member = s.text(1);
        // Built before the id is moved into the record below; swapping the two would pass an
        // emptied string.
        auto photo = photo_address(member, s.i64(6) != 0);
        return AttendanceWithMember{s.i64(0),  std::move(member), s.i64(2),  s.text(3),     s.text(4),
                                    s.text(5), std::move(photo),  s.text(7), s.opt_text(8)};
    });
}

// With a member id it returns that member's full history, with no cap; without one it returns the
// newest visits of the whole gym up to ALL_LOGS_CAP.
std::vector<AttendanceLog> get_attendance_logs(AppState& st, const std::string& token,
                                               const std::optional<std::string>& memberId) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require_any({{"attendance", "view"}, {"members", "view"}});
    if (memberId) {
        // The guard stands in for the gender filter here, so this query needs no join to members.
        ctx.guard_member(*memberId);
        return db::collect<AttendanceLog>(ctx.conn(),
                                          "SELECT id, member_id, timestamp, method FROM attendance_logs "
                                          "WHERE member_id = ?1 ORDER BY timestamp DESC",
                                          {*memberId}, map_log);
    }
    std::string sql =
        "SELECT a.id, a.member_id, a.timestamp, a.method FROM attendance_logs a "
        "JOIN members m ON m.id = a.member_id";
    // The cap takes ?1 although LIMIT comes last in the text. Numbered parameters bind by number,
    // so the optional gender can follow as ?2 without moving the cap.
    db::Params ps{ALL_LOGS_CAP};
    if (ctx.gender_scope) {
        sql += " WHERE m.gender = ?2";
        ps.push_back(*ctx.gender_scope);
    }
    sql += " ORDER BY a.timestamp DESC LIMIT ?1";
    return db::collect<AttendanceLog>(ctx.conn(), sql, ps, map_log);
}

void delete_attendance(AppState& st, const std::string& token, int64_t id) {
    auth::Ctx ctx = auth::ctx(st, token);
    // The lookup below has to run before the DELETE, since the visit row is the only place here
    // that tells whose visit it is. An id with no visit skips the guard, and the DELETE then
    // matches nothing.
    ctx.require("attendance", "delete");
    // A scoped user touches only visits of members of their gender, like every other
    // command that acts on one member's records.
    if (auto member = db::query_opt<std::string>(ctx.conn(), "SELECT member_id FROM attendance_logs WHERE id = ?1",
                                                 {id}, [](db::Stmt& s) { return s.text(0); }))
        ctx.guard_member(*member);
    // The session spent on the visit is not given back.
    db::exec(ctx.conn(), "DELETE FROM attendance_logs WHERE id = ?1", {id});
    db::log_audit(ctx.conn(), ctx.user_id, "delete_attendance", "attendance", std::to_string(id), std::nullopt);
}

}  // namespace members
