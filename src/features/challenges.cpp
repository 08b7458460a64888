// Challenge progress at check-in. Challenge days are always counted at UTC+2,
// whatever the interface's own offset.
#include "features/challenges.hpp"

namespace features {

std::optional<ChallengeProgress> active_challenge_progress(db::Conn* c, const std::string& member_id,
                                                           bool new_visit) {
    try {
        const std::string today = db::local_date_str(db::now_ms(), db::SERVICE_TZ_OFFSET_MIN);
        struct Running {
            std::string title;
            int64_t target;
            std::string start, end;
        };
        auto running = db::query_opt<Running>(
            c,
            "SELECT title, target, start_date, end_date FROM challenges "
            "WHERE start_date <= ?1 AND end_date >= ?1 ORDER BY start_date DESC LIMIT 1",
            {today}, [](db::Stmt& s) { return Running{s.text(0), s.i64(1), s.text(2), s.text(3)}; });
        if (!running) return std::nullopt;

        // Half-open period [midnight of the first day, midnight after the last day).
        int64_t from = db::parse_date_ms(running->start, db::SERVICE_TZ_OFFSET_MIN).value_or(0);
        int64_t to = INT64_MAX;
        if (auto e = db::parse_date_ms(running->end, db::SERVICE_TZ_OFFSET_MIN)) {
            int64_t r;
            if (!__builtin_add_overflow(*e, db::DAY_MS, &r)) to = r;
        }
        ChallengeProgress p;
        p.title = running->title;
        p.target = running->target;
        p.progress = db::q_i64(c,
                               "SELECT COUNT(DISTINCT date((timestamp / 1000) + 7200, 'unixepoch')) "
                               "FROM attendance_logs WHERE member_id = ?1 AND timestamp >= ?2 AND timestamp < ?3",
                               {member_id, from, to});
        int64_t today_visits = db::q_i64(c,
                                         "SELECT COUNT(*) FROM attendance_logs WHERE member_id = ?1 "
                                         "AND date((timestamp / 1000) + 7200, 'unixepoch') = ?2",
                                         {member_id, today});
        // Only the first visit of the day that reaches the target exactly completes it.
        p.justCompleted = new_visit && today_visits == 1 && p.progress == p.target;
        return p;
    } catch (const CommandError&) {
        return std::nullopt;
    }
}

}  // namespace features
