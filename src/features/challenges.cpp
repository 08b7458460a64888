// Attendance challenges: the list with standings, saving and deleting, and the
// progress check-in reports. Challenge days are always counted at UTC+2,
// whatever the interface's own offset.
#include "features/challenges.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <string_view>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "features/features.hpp"
#include "finance/visit_members.hpp"
#include "state/app_state.hpp"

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

namespace {

constexpr size_t LEADERS = 50;
constexpr int64_t SERVICE_OFFSET_MS = 7'200'000;   // UTC+2, as every challenge day
// The last second date() still names a day (9999-12-31 23:59:59).
constexpr int64_t LAST_DATE_S = 253'402'300'799;

// The first 50 of one leader board: most visit days first, then by name (byte order, as
// the engine compares text), then by member id; with the counts of participants and of
// those who reached the target. The challenge is filled only when the board is closed.
class Board {
public:
    explicit Board(Challenge& ch) : ch_(ch) {}
    // `row()` makes the member's row; it is called only for a member that may lead.
    template <class Row>
    void offer(int64_t days, Row&& row) {
        ++participants_;
        if (days >= ch_.target) ++completed_;
        // Most members rank below a full board: skip them before making their row.
        if (top_.size() == LEADERS && days < top_.front().progress) return;
        ChallengeRow r = row();
        if (top_.size() < LEADERS) {
            top_.push_back(std::move(r));
            std::push_heap(top_.begin(), top_.end(), before);
        } else if (before(r, top_.front())) {
            std::pop_heap(top_.begin(), top_.end(), before);
            top_.back() = std::move(r);
            std::push_heap(top_.begin(), top_.end(), before);
        }
    }
    void close() {
        std::sort_heap(top_.begin(), top_.end(), before);
        ch_.participants = participants_;
        ch_.completed = completed_;
        ch_.leaders = std::move(top_);
    }

private:
    static bool before(const ChallengeRow& a, const ChallengeRow& b) {
        if (a.progress != b.progress) return a.progress > b.progress;
        if (a.name != b.name) return a.name < b.name;
        return a.memberId < b.memberId;
    }
    Challenge& ch_;
    int64_t participants_ = 0, completed_ = 0;
    std::vector<ChallengeRow> top_;   // a heap whose front is the lowest-ranked leader so far
};

// The UTC+2 day number of a challenge's period bound; nullopt unless it is a midnight
// there. The end of a period whose end date does not parse is open.
std::optional<int64_t> bound_day(int64_t bound, bool is_end) {
    if (is_end && bound == INT64_MAX) return INT64_MAX;
    __int128 local = __int128(bound) + SERVICE_OFFSET_MS;
    if (local < 0 || local % db::DAY_MS != 0) return std::nullopt;
    return int64_t(local / db::DAY_MS);
}

// Every challenge's standings from one pass over the union of their periods: the visits
// are read in time order from idx_attendance_ts_member, each member's visit days counted
// once per day into the challenges running that day. The members, names included, are
// numbered once, so a removed member's visits count nowhere.
// False, with nothing filled, where the data is not what this reading assumes (a period
// that does not start at a midnight, a visit before 1970 or past the last date the engine
// names, a value of an odd type): the grouped statement answers those.
bool standings_in_one_pass(db::Conn* c, std::vector<Challenge>& list) {
    struct Period {
        int64_t first_day, end_day;
    };
    std::vector<Period> periods;
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (const auto& ch : list) {
        auto [from, to] = challenge_period(ch.startDate, ch.endDate);
        auto first = bound_day(from, false), end = bound_day(to, true);
        if (!first || !end) return false;
        periods.push_back({*first, *end});
        if (from < to) {
            lo = std::min(lo, from);
            hi = std::max(hi, to);
        }
    }
    finance::VisitMembers members;
    const size_t stride = periods.size() + 1;
    // Per member: the day after its latest visit day counted, then its visit days per challenge.
    std::vector<uint32_t> rows;
    if (lo < hi) {
        if (!members.load(c, true)) return false;
        rows.assign(members.size() * stride, 0);
        db::Stmt walk(c, "SELECT member_id, timestamp FROM attendance_logs WHERE timestamp >= ?1 AND timestamp < ?2");
        walk.bind_all({lo, hi});
        int64_t today = INT64_MIN;
        std::vector<size_t> running;   // the challenges whose period holds `today`, each + 1
        auto ahead = [&](size_t n) {
            __builtin_prefetch(rows.data() + n * stride, 1);
            __builtin_prefetch(rows.data() + n * stride + stride - 1, 1);
        };
        const bool read = members.walk(walk, ahead, [&](size_t n, std::string_view, int64_t ts) {
            const int64_t local = ts / 1000 + SERVICE_OFFSET_MS / 1000;
            if (ts < 0 || local > LAST_DATE_S) return false;
            const int64_t day = local / 86'400;   // below 2^32 for every date the engine names
            if (day != today) {
                if (day < today) return false;   // not in time order after all
                today = day;
                running.clear();
                for (size_t k = 0; k < periods.size(); ++k)
                    if (periods[k].first_day <= day && day < periods[k].end_day) running.push_back(k + 1);
            }
            if (n == finance::VisitMembers::NONE) return true;
            uint32_t* row = rows.data() + n * stride;
            if (row[0] == uint32_t(day) + 1) return true;
            row[0] = uint32_t(day) + 1;
            for (size_t k : running) ++row[k];
            return true;
        });
        if (!read) return false;
    }
    for (size_t k = 0; k < list.size(); ++k) {
        Board board(list[k]);
        for (size_t i = 0; i < members.size(); ++i) {
            const int64_t n = rows[i * stride + k + 1];
            if (n == 0) continue;
            board.offer(n, [&] { return ChallengeRow{std::string(members.id(i)), members.name(i), members.phone(i), n}; });
        }
        board.close();
    }
    return true;
}

}  // namespace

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
    if (standings_in_one_pass(c, out)) return out;
    // Grouping before the join looks each participant up once instead of once per visit.
    db::Stmt by_visits(c,
                       "SELECT g.member_id, m.full_name, m.phone_number, g.days FROM "
                       "(SELECT member_id, COUNT(DISTINCT date((timestamp / 1000) + 7200, 'unixepoch')) AS days "
                       "FROM attendance_logs WHERE timestamp >= ?1 AND timestamp < ?2 GROUP BY member_id) g "
                       "JOIN members m ON m.id = g.member_id");
    for (auto& ch : out) {
        auto [from, to] = challenge_period(ch.startDate, ch.endDate);
        by_visits.reset();
        by_visits.bind_all({from, to});
        Board board(ch);
        while (by_visits.step()) {
            const int64_t days = by_visits.i64(3);
            board.offer(days, [&] { return ChallengeRow{by_visits.text(0), by_visits.text(1), by_visits.text(2), days}; });
        }
        board.close();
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
