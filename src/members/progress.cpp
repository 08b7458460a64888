// Body measurements of a member, one row per measuring.
#include "auth/ctx.hpp"
#include "members/frontdesk.hpp"
#include "state/app_state.hpp"

namespace members {

// Each measurement is optional, and an absent one is stored as NULL and not as 0, so "not
// measured" stays distinct from a real number.
void add_progress(AppState& st, const std::string& token, const ProgressRow& entry) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("progress", "create");
    // The permission above covers the action and this covers the member; both must pass before the
    // insert.
    ctx.guard_member(entry.memberId);
    // A missing, zero or negative time means now, while a positive one is kept, so an earlier
    // measuring can be entered afterwards: 0 gives the current time, 5000 stays 5000.
    int64_t at = entry.recordedAt && *entry.recordedAt > 0 ? *entry.recordedAt : db::now_ms();
    db::exec(ctx.conn(),
             "INSERT INTO member_progress (member_id, weight_kg, body_fat_pct, muscle_kg, chest_cm, waist_cm, "
             "hips_cm, arms_cm, thigh_cm, height_cm, note, user_id, recorded_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
             {entry.memberId, db::opt(entry.weightKg), db::opt(entry.bodyFatPct), db::opt(entry.muscleKg),
              db::opt(entry.chestCm), db::opt(entry.waistCm), db::opt(entry.hipsCm), db::opt(entry.armsCm),
              db::opt(entry.thighCm), db::opt(entry.heightCm), db::opt(entry.note), ctx.user_id, at});
    // The audit entry carries the member's id, not the id of the new row.
    db::log_audit(ctx.conn(), ctx.user_id, "add_progress", "progress", entry.memberId, std::nullopt);
}

std::vector<ProgressRow> get_progress(AppState& st, const std::string& token, const std::string& memberId) {
    auth::Ctx ctx = auth::ctx(st, token);
    // Either permission is enough: someone who may view members needs no separate progress right.
    ctx.require_any({{"progress", "view"}, {"members", "view"}});
    ctx.guard_member(memberId);
    // The LEFT JOIN keeps measurements whose user row is gone. Rows run from oldest to newest, and
    // the id settles equal times.
    return db::collect<ProgressRow>(
        ctx.conn(),
        "SELECT p.id, p.member_id, p.weight_kg, p.body_fat_pct, p.muscle_kg, p.chest_cm, p.waist_cm, p.hips_cm, "
        "p.arms_cm, p.thigh_cm, p.height_cm, p.note, u.full_name, p.recorded_at FROM member_progress p "
        "LEFT JOIN users u ON u.id = p.user_id WHERE p.member_id = ?1 ORDER BY p.recorded_at ASC, p.id ASC",
        {memberId}, [](db::Stmt& s) {
            // Column 12 is the user's full name, not the user_id that add_progress saved, and it
            // is empty when the join finds no user.
            return ProgressRow{s.i64(0),       s.text(1),      s.opt_f64(2),  s.opt_f64(3),  s.opt_f64(4),
                               s.opt_f64(5),   s.opt_f64(6),   s.opt_f64(7),  s.opt_f64(8),  s.opt_f64(9),
                               s.opt_f64(10),  s.opt_text(11), s.opt_text(12), s.i64(13)};
        });
}

void delete_progress(AppState& st, const std::string& token, int64_t id) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("progress", "delete");
    // Only the row id arrives, so the member it belongs to has to be looked up before access can
    // be checked.
    auto member = db::query_opt<std::string>(ctx.conn(), "SELECT member_id FROM member_progress WHERE id = ?1", {id},
                                             [](db::Stmt& s) { return s.text(0); });
    if (!member) return;  // nothing to delete is no error
    // Must come before the delete, because the row is what ties this id to a member.
    ctx.guard_member(*member);
    db::exec(ctx.conn(), "DELETE FROM member_progress WHERE id = ?1", {id});
}

}  // namespace members
