// Check-in: the one writer of member visits. The freeze end, the visit and the
// session count stand or fall together in one transaction; streak, badges and the
// challenge are asked for after the commit and never fail the check-in.
#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "members/frontdesk.hpp"
#include "state/app_state.hpp"

namespace members {

namespace {
// Takes a member through a visit in fixed stages. Permission, guard and the block are checked
// before anything is written; inside the transaction come the freeze, the session limit, the
// cooldown and the visit itself. The counts shown to the desk are read after the commit and so
// include a visit just stored. A repeat within the cooldown still returns a full result, marked as
// duplicate, but adds no visit and spends no session.
constexpr int64_t ROLLING_MONTH_MS = 2'592'000'000;

// Narrows a 128-bit result by saturating at the 64-bit limits, so extreme stored counts cannot
// wrap around.
int64_t clamp_i64(__int128 v) {
    if (v > INT64_MAX) return INT64_MAX;
    if (v < INT64_MIN) return INT64_MIN;
    return int64_t(v);
}
}  // namespace

CheckinResult log_checkin(AppState& st, const std::string& token, const std::string& memberId,
                          const std::string& method) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require_any({{"checkin", "create"}, {"attendance", "view"}});
    ctx.guard_member(memberId);
    db::Conn* c = ctx.conn();

    auto member = load_member(c, memberId);
    if (!member) throw CommandError(i18n::tr("العضو غير موجود", "Member not found"));
    // The text after the colon is the stored reason and may be empty, so a reader of this error
    // should match on the prefix.
    if (member->blocked == 1) throw CommandError("BLOCKED:" + member->blockReason.value_or(""));

    // One clock reading serves the whole check-in, so the visit's timestamp, today's date, the
    // cooldown and the month window cannot disagree around midnight.
    const int64_t now = db::now_ms();
    const std::string today = db::local_date_str(now, db::SERVICE_TZ_OFFSET_MIN);
    const int64_t total = member->sessionsTotal;
    const int64_t used = member->sessionsUsed;

    CheckinResult r;
    db::Tx tx(c);
    // A scheduled freeze counts too once today falls within its dates, both ends included. Coming
    // in is what ends it.
    auto freeze = db::query_opt<std::string>(c,
                                             "SELECT id FROM subscription_freezes WHERE member_id = ?1 "
                                             "AND status IN ('active', 'scheduled') AND start_date <= ?2 "
                                             "AND end_date >= ?2 LIMIT 1",
                                             {memberId, today}, [](db::Stmt& s) { return s.text(0); });
    if (freeze) {
        end_freeze(c, *freeze, today);
        r.unfrozen = true;
    }
    // Rolls back the freeze end above as well.
    if (total > 0 && used >= total) throw CommandError("NO_SESSIONS");

    // The default is 60 minutes; 0 or a negative setting turns the duplicate check off.
    int64_t minutes = db::get_setting_i64(c, "checkin_cooldown_min", 60);
    if (minutes < 1) minutes = 0;
    // A setting beyond any real length saturates instead of overflowing.
    const int64_t cooldown = minutes > INT64_MAX / 60'000 ? INT64_MAX : minutes * 60'000;

    // MAX over no rows still yields one row holding NULL, so a first visit gives an empty
    // lastVisit and not a missing row.
    r.lastVisit = db::query_row<std::optional<int64_t>>(
        c, "SELECT MAX(timestamp) FROM attendance_logs WHERE member_id = ?1", {memberId},
        [](db::Stmt& s) { return s.opt_i64(0); });
    // With 60 minutes the limit is 3,600,000 ms: a visit 20 minutes ago (1,200,000) makes this a
    // duplicate, one exactly 60 minutes ago does not. The subtraction is done in 128 bits so that
    // an extreme stored timestamp cannot overflow it.
    r.duplicate = cooldown > 0 && r.lastVisit && __int128(now) - *r.lastVisit < cooldown;

    if (!r.duplicate) {
        db::exec(c, "INSERT INTO attendance_logs (member_id, timestamp, method, user_id) VALUES (?1, ?2, ?3, ?4)",
                 {memberId, now, method, ctx.user_id});
        // Only members with a session total are counted; the others have no limit to use up.
        if (total > 0) db::exec(c, "UPDATE members SET sessions_used = sessions_used + 1 WHERE id = ?1", {memberId});
    }
    // A duplicate commits as well, so a freeze ended above stays ended even when no visit was
    // added.
    tx.commit();

    // Uses the count read before the update, so this visit is subtracted by hand: 12 sessions with
    // 4 used leave 7 after a new visit and 8 after a duplicate.
    if (total > 0) r.sessionsLeft = clamp_i64(__int128(total) - used - (r.duplicate ? 0 : 1));
    r.totalVisits = db::q_i64(c, "SELECT COUNT(*) FROM attendance_logs WHERE member_id = ?1", {memberId});
    // A sliding window of 30 days back from now, not the calendar month.
    r.visitsThisMonth = db::q_i64(c, "SELECT COUNT(*) FROM attendance_logs WHERE member_id = ?1 AND timestamp >= ?2",
                                  {memberId, now - ROLLING_MONTH_MS});
    auto [streak, badges] = growth::checkin_achievements(c, memberId, !r.duplicate);
    r.streakWeeks = streak;
    r.newBadges = std::move(badges);
    r.challenge = features::active_challenge_progress(c, memberId, !r.duplicate);
    return r;
}

}  // namespace members
