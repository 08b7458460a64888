// Attendance challenges: the list with standings, saving and deleting, and the
// progress check-in reports. Challenge days are always counted at UTC+2,
// whatever the interface's own offset.
#include "features/challenges.hpp"

#include <algorithm>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "features/features.hpp"
#include "main/app_state.hpp"

namespace features {

std::pair<int64_t, int64_t> challenge_period(const std::string& start_date, const std::string& end_date) {
    int64_t from = db::parse_date_ms(start_date, db::SERVICE_TZ_OFFSET_MIN).value_or(0);
    int64_t to = INT64_MAX;
    if (auto e = db::parse_date_ms(end_date, db::SERVICE_TZ_OFFSET_MIN)) {
        int64_t r;
        if (!__builtin_add_overflow(*e, db::DAY_MS, &r)) to = r;
    }
    return {from, to};
}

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
        auto [from, to] = challenge_period(running->start, running->end);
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

std::vector<Challenge> get_challenges(AppState& st, const std::string& token) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("challenges", "view");
    db::Conn* c = ctx.conn();
    auto out = db::collect<Challenge>(
        c, "SELECT id, title, target, start_date, end_date, prize FROM challenges ORDER BY start_date DESC, title LIMIT 24",
        {}, [](db::Stmt& s) {
            Challenge ch;
            ch.id = s.text(0);
            ch.title = s.text(1);
            ch.target = s.i64(2);
            ch.startDate = s.text(3);
            ch.endDate = s.text(4);
            ch.prize = s.opt_text(5);
            return ch;
        });
    // Every member counts, whatever the caller's gender scope; a visit of a deleted member does not.
    // Grouping before the join looks each participant up once instead of once per visit,
    // and the leader board is ordered here: only 50 of tens of thousands of rows need an
    // order, and the engine's sort of them all was most of the time.
    db::Stmt by_visits(c,
                       "SELECT g.member_id, m.full_name, m.phone_number, g.days FROM "
                       "(SELECT member_id, COUNT(DISTINCT date((timestamp / 1000) + 7200, 'unixepoch')) AS days "
                       "FROM attendance_logs WHERE timestamp >= ?1 AND timestamp < ?2 GROUP BY member_id) g "
                       "JOIN members m ON m.id = g.member_id");
    // A period of a week or more holds visits of most members: walking the members and
    // seeking each one's visits of the period (already in member order) beats sorting
    // every visit of the period by member. The same groups either way.
    db::Stmt by_members(c,
                        "SELECT g.member_id, m.full_name, m.phone_number, g.days FROM "
                        "(SELECT x.id AS member_id, COUNT(DISTINCT date((a.timestamp / 1000) + 7200, 'unixepoch')) "
                        "AS days FROM members x CROSS JOIN attendance_logs a ON a.member_id = x.id "
                        "AND a.timestamp >= ?1 AND a.timestamp < ?2 GROUP BY x.id) g "
                        "JOIN members m ON m.id = g.member_id");
    // Most visit days first, then by name (byte order, as the engine compares text).
    auto before = [](const ChallengeRow& a, const ChallengeRow& b) {
        if (a.progress != b.progress) return a.progress > b.progress;
        if (a.name != b.name) return a.name < b.name;
        return a.memberId < b.memberId;
    };
    constexpr size_t LEADERS = 50;
    std::vector<ChallengeRow> top;  // a heap whose front is the lowest-ranked leader so far
    for (auto& ch : out) {
        auto [from, to] = challenge_period(ch.startDate, ch.endDate);
        db::Stmt& q = to > from && uint64_t(to) - uint64_t(from) >= uint64_t(7 * db::DAY_MS) ? by_members : by_visits;
        q.reset();
        q.bind_all({from, to});
        top.clear();
        while (q.step()) {
            const int64_t days = q.i64(3);
            ++ch.participants;
            if (days >= ch.target) ++ch.completed;
            // Most rows rank below a full board: skip them before reading their text.
            if (top.size() == LEADERS && days < top.front().progress) continue;
            ChallengeRow r{q.text(0), q.text(1), q.text(2), days};
            if (top.size() < LEADERS) {
                top.push_back(std::move(r));
                std::push_heap(top.begin(), top.end(), before);
            } else if (before(r, top.front())) {
                std::pop_heap(top.begin(), top.end(), before);
                top.back() = std::move(r);
                std::push_heap(top.begin(), top.end(), before);
            }
        }
        std::sort_heap(top.begin(), top.end(), before);
        ch.leaders = std::move(top);
        top = {};
    }
    return out;
}

void save_challenge(AppState& st, const std::string& token, const std::optional<std::string>& id,
                    const std::string& title, int64_t target, const std::string& startDate,
                    const std::string& endDate, const std::optional<std::string>& prize) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("challenges", "create");
    const std::string trimmed(db::trim(title));
    if (trimmed.empty() || target <= 0 || endDate < startDate)
        throw CommandError(i18n::tr("بيانات التحدي ناقصة", "The challenge details are incomplete"));
    db::Conn* c = ctx.conn();
    if (id && !id->empty()) {
        db::exec(c,
                 "UPDATE challenges SET title = ?2, target = ?3, start_date = ?4, end_date = ?5, prize = ?6 "
                 "WHERE id = ?1",
                 {*id, trimmed, target, startDate, endDate, db::opt(prize)});
        return;
    }
    db::exec(c,
             "INSERT INTO challenges (id, title, kind, target, start_date, end_date, prize, created_at) "
             "VALUES (?1, ?2, 'visits', ?3, ?4, ?5, ?6, ?7)",
             {db::new_id(), trimmed, target, startDate, endDate, db::opt(prize), db::now_ms()});
}

void delete_challenge(AppState& st, const std::string& token, const std::string& id) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("challenges", "create");
    db::exec(ctx.conn(), "DELETE FROM challenges WHERE id = ?1", {id});
}

}  // namespace features
