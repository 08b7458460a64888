// Streaks and badges. Everything is derived from attendance_logs, the member's
// created_at and the setting streak_min_visits.
#include "growth/achievements.hpp"

#include <algorithm>
#include <map>

#include "db/i18n.hpp"

namespace growth {
namespace {

// Turns a member's visit instants into weekly streaks and badge progress. Each instant is shifted
// to local time and reduced to a week number and a minute of the day; visits counted per week give
// the streaks, and the minutes give the early and night counts. The badge table is then walked
// once, each entry comparing one of those measures with its target. The database functions only
// gather visits, join instant and minimum, then hand them to compute_achievements. Check-in runs
// it twice, with and without the newest visit, and reports the difference.
enum class Measure { Visits, BestStreak, Early, Night, Loyal };

struct BadgeDef {
    const char* key;
    const char* title_ar;
    const char* title_en;
    const char* desc_ar;
    const char* desc_en;
    const char* emoji;
    Measure measure;
    int64_t target;
};

// Badges come out in this order, and check-in compares two results by position, so both must be
// built from this one table.
const BadgeDef CATALOGUE[] = {
    {"v10", "البداية القوية", "Strong start", "10 زيارات", "10 visits", "🥉", Measure::Visits, 10},
    {"v25", "منتظم", "Regular", "25 زيارة", "25 visits", "🥈", Measure::Visits, 25},
    {"v50", "مقاتل", "Fighter", "50 زيارة", "50 visits", "🥇", Measure::Visits, 50},
    {"v100", "نادي المية", "The 100 club", "100 زيارة", "100 visits", "💯", Measure::Visits, 100},
    {"v250", "أسطورة", "Legend", "250 زيارة", "250 visits", "🏆", Measure::Visits, 250},
    {"v500", "أيقونة الجيم", "Gym icon", "500 زيارة", "500 visits", "👑", Measure::Visits, 500},
    {"s4", "شهر نار", "Month on fire", "4 أسابيع ورا بعض من غير ما يقطع", "4 weeks in a row without a break",
     "🔥", Measure::BestStreak, 4},
    {"s12", "3 شهور التزام", "3 months committed", "12 أسبوع ورا بعض", "12 weeks in a row", "⚡",
     Measure::BestStreak, 12},
    {"s26", "نص سنة حديد", "Half a year of iron", "26 أسبوع ورا بعض", "26 weeks in a row", "💎",
     Measure::BestStreak, 26},
    {"early", "صاحي بدري", "Early riser", "20 تمرينة قبل 8 الصبح", "20 workouts before 8 AM", "🌅",
     Measure::Early, 20},
    {"night", "بومة الجيم", "Gym night owl", "20 تمرينة بعد 9 بالليل", "20 workouts after 9 PM", "🦉",
     Measure::Night, 20},
    {"loyal", "عِشرة سنة", "A year together", "سنة كاملة معانا", "A full year with us",
     "\xF0\x9F\x8E\x96\xEF\xB8\x8F", Measure::Loyal, 365},
};

// Rounds down where C++ division rounds toward zero: -2 / 7 is 0, but here it gives -1. Without
// this, days before the first Saturday would share week 0 with the days after it.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

struct LocalTime {
    int64_t week;
    int64_t minute_of_day;
};

LocalTime local_time(int64_t t_ms, int64_t offset_min) {
    // Offsets reach here from the caller's tzOffset: do the sum wide, then clamp.
    __int128 m = __int128(t_ms / 60000) + offset_min;
    // Half the 64-bit range leaves room for the day and week arithmetic below to run without
    // overflow.
    if (m > INT64_MAX / 2) m = INT64_MAX / 2;
    if (m < INT64_MIN / 2) m = INT64_MIN / 2;
    int64_t mm = int64_t(m);
    // Flooring keeps the minute within 0 to 1439 even for negative times: minute -1 is day -1,
    // minute 1439. For the week, day 2 gives 0, day 9 gives 1 and day 0 gives -1.
    int64_t day = floor_div(mm, 1440);
    int64_t mod = mm - day * 1440;
    // Day 0 is Thursday 1970-01-01; weeks start on Saturday (day 2).
    return {floor_div(day - 2, 7), mod};
}

struct Picture {
    std::vector<int64_t> visits;
    int64_t joined = 0;
    int64_t min_visits = 2;
};

int64_t min_visits_setting(db::Conn* c) {
    // The lower bound of 1 matters: with a minimum of 0, empty weeks would qualify and the streak
    // loop in compute_achievements would not stop.
    return std::clamp<int64_t>(db::get_setting_i64(c, "streak_min_visits", 2), 1, 7);
}

std::vector<int64_t> load_visits(db::Conn* c, const std::string& member_id) {
    return db::collect<int64_t>(c, "SELECT timestamp FROM attendance_logs WHERE member_id = ?1 ORDER BY timestamp",
                                {member_id}, [](db::Stmt& s) { return s.i64(0); });
}

// Join instant: created_at when above 0, else the earliest visit, else now.
// strict: database errors other than "no row" are thrown.
int64_t join_instant(db::Conn* c, const std::string& member_id, const std::vector<int64_t>& visits,
                     int64_t now, bool strict) {
    std::optional<int64_t> created;
    try {
        created = db::query_opt<int64_t>(c, "SELECT COALESCE(created_at, 0) FROM members WHERE id = ?1",
                                         {member_id}, [](db::Stmt& s) { return s.i64(0); });
    } catch (const CommandError&) {
        if (strict) throw;
    }
    if (created && *created > 0) return *created;
    // Relies on the visits being in ascending order, so that the front one is the earliest.
    return visits.empty() ? now : visits.front();
}

}  // namespace

Achievements compute_achievements(const std::vector<int64_t>& visits, int64_t joined_ms, int64_t now_ms,
                                  int64_t offset_min, int64_t min_visits) {
    std::map<int64_t, int64_t> weeks;
    int64_t early = 0, night = 0;
    for (int64_t t : visits) {
        LocalTime lt = local_time(t, offset_min);
        ++weeks[lt.week];
        // Minute 480 is 08:00 and 1260 is 21:00; a visit at exactly 08:00 is not early, while one
        // at exactly 21:00 counts as night.
        if (lt.minute_of_day < 480) ++early;
        if (lt.minute_of_day >= 1260) ++night;
    }
    auto count_of = [&](int64_t w) {
        auto it = weeks.find(w);
        return it == weeks.end() ? int64_t(0) : it->second;
    };

    Achievements a;
    int64_t cw = local_time(now_ms, offset_min).week;
    a.thisWeekVisits = count_of(cw);

    // Counts back week by week from the current one, or from the week before while the current one
    // is short. With a minimum of 2 and counts of 2, 3 and now 1, the streak is 2; a second visit
    // this week makes it 3.
    int64_t streak = 0;
    if (!visits.empty()) {
        // An unfinished week still below the minimum does not break the streak yet.
        int64_t w = count_of(cw) >= min_visits ? cw : cw - 1;
        while (count_of(w) >= min_visits) {
            ++streak;
            --w;
        }
    }
    // Longest run of adjacent qualifying weeks. Weeks 5, 6 and 8 give runs of 1, 2 and 1, so the
    // best is 2. A week below the minimum leaves prev alone, and the gap in numbers then restarts
    // the run.
    int64_t best = 0, run = 0;
    std::optional<int64_t> prev;
    for (const auto& [w, n] : weeks) {  // ascending week numbers
        if (n < min_visits) continue;
        run = (prev && *prev == w - 1) ? run + 1 : 1;
        prev = w;
        best = std::max(best, run);
    }
    a.streakWeeks = streak;
    a.bestStreak = std::max(best, streak);
    a.totalVisits = int64_t(visits.size());
    a.minVisitsPerWeek = min_visits;

    __int128 age = __int128(now_ms) - joined_ms;
    for (const BadgeDef& d : CATALOGUE) {
        Badge b;
        b.key = d.key;
        b.title = i18n::tr(d.title_ar, d.title_en);
        b.emoji = d.emoji;
        b.description = i18n::tr(d.desc_ar, d.desc_en);
        b.target = d.target;
        if (d.measure == Measure::Loyal) {
            // One millisecond short of 365 days of 86,400,000 ms, so the badge is earned at the
            // very moment the day count below reaches its target of 365.
            b.earned = age > 31'535'999'999;
            __int128 days = age / db::DAY_MS;
            b.progress = int64_t(std::clamp<__int128>(days, 0, d.target));
        } else {
            int64_t m = d.measure == Measure::Visits       ? a.totalVisits
                        : d.measure == Measure::BestStreak ? a.bestStreak
                        : d.measure == Measure::Early      ? early
                                                           : night;
            b.earned = m >= d.target;
            b.progress = std::clamp<int64_t>(m, 0, d.target);
        }
        a.badges.push_back(std::move(b));
    }
    return a;
}

Achievements member_achievements(db::Conn* c, const std::string& member_id, int64_t offset_min) {
    std::vector<int64_t> visits = load_visits(c, member_id);
    int64_t now = db::now_ms();
    // Needs the visits already loaded, since the first of them stands in for a missing join date.
    int64_t joined = join_instant(c, member_id, visits, now, true);
    return compute_achievements(visits, joined, now, offset_min, min_visits_setting(c));
}

std::pair<int64_t, std::vector<BadgeLite>> checkin_achievements(db::Conn* c, const std::string& member_id,
                                                                bool new_visit) {
    // One read of the visits serves both pictures: with and without the newest visit.
    Picture p;
    int64_t now = 0;
    try {
        p.visits = load_visits(c, member_id);
        now = db::now_ms();
        p.joined = join_instant(c, member_id, p.visits, now, true);
        p.min_visits = min_visits_setting(c);
    } catch (const CommandError&) {
        // Check-in goes on without streak or badges when one of these reads fails.
        return {0, {}};
    }
    const int64_t off = db::SERVICE_TZ_OFFSET_MIN;
    Achievements after = compute_achievements(p.visits, p.joined, now, off, p.min_visits);
    if (!new_visit || p.visits.empty()) return {after.streakWeeks, {}};

    // The last element is the newest visit because the query sorts by timestamp.
    std::vector<int64_t> earlier(p.visits.begin(), p.visits.end() - 1);
    // Same join instant and same now as in the first picture, so the loyalty badge is equal in
    // both and is never reported here. Visit badges do differ: with 10 visits, v10 is earned after
    // and not before.
    Achievements before = compute_achievements(earlier, p.joined, now, off, p.min_visits);
    std::vector<BadgeLite> fresh;
    for (size_t i = 0; i < after.badges.size(); ++i) {
        if (after.badges[i].earned && !before.badges[i].earned)
            fresh.push_back({after.badges[i].title, after.badges[i].emoji});
    }
    return {after.streakWeeks, std::move(fresh)};
}

}  // namespace growth
