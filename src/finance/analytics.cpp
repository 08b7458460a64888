// Attendance analytics of one period: totals, the weekday-by-hour grid, visits per day,
// the most frequent visitors and the busiest hour and weekday.
#include <cmath>
#include <map>

#include "auth/ctx.hpp"
#include "finance/finance.hpp"
#include "state/app_state.hpp"

namespace finance {

namespace {

constexpr int64_t DAY_S = 86'400;

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Local time of a visit: whole seconds of the instant (truncating, as the engine's
// integer division) plus the offset, read as UTC.
struct Visits {
    Heatmap grid = Heatmap(7, std::vector<int64_t>(24, 0));
    std::map<int64_t, int64_t> per_day;   // local day number -> visits
};

// One pass over the period's instants (an index-only read) does the grid and the days;
// grouping on strftime() in the engine cost several times as much.
Visits read_visits(db::Conn* c, int64_t from, int64_t to, int64_t tz_offset_min, bool with_days) {
    const int64_t off_s = db::offset_ms(tz_offset_min) / 1000;
    Visits v;
    db::Stmt st(c, "SELECT timestamp FROM attendance_logs WHERE timestamp >= ?1 AND timestamp < ?2");
    st.bind_all({from, to});
    int64_t last_day = INT64_MIN;
    std::map<int64_t, int64_t>::iterator last_it;
    while (st.step()) {
        int64_t secs = st.i64(0) / 1000 + off_s;   // |ts / 1000| and |off_s| are far from the limits
        int64_t day = floor_div(secs, DAY_S);
        int64_t hour = (secs - day * DAY_S) / 3600;
        int64_t weekday = ((day + 4) % 7 + 7) % 7;   // 1970-01-01 was a Thursday
        v.grid[size_t(weekday)][size_t(hour)] += 1;
        if (with_days) {
            if (day != last_day) {
                last_it = v.per_day.try_emplace(day, 0).first;
                last_day = day;
            }
            last_it->second += 1;
        }
    }
    return v;
}

}  // namespace

Heatmap visit_heatmap(db::Conn* c, int64_t from, int64_t to, int64_t tz_offset_min) {
    return read_visits(c, from, to, tz_offset_min, false).grid;
}

AttendanceAnalytics attendance_analytics(db::Conn* c, int64_t from, int64_t to, int64_t tz_offset_min) {
    Visits v = read_visits(c, from, to, tz_offset_min, true);
    AttendanceAnalytics a;
    a.heatmap = std::move(v.grid);

    int64_t hours[24] = {}, weekdays[7] = {};
    for (size_t w = 0; w < 7; ++w)
        for (size_t h = 0; h < 24; ++h) {
            hours[h] += a.heatmap[w][h];
            weekdays[w] += a.heatmap[w][h];
        }

    a.daily.reserve(v.per_day.size());
    for (const auto& [day, n] : v.per_day) {
        a.daily.emplace_back(db::local_date_str(day * db::DAY_MS, 0), n);
        a.total = db::checked_add(a.total, n);
    }

    a.topMembers = db::collect<TopMember>(
        c,
        "SELECT m.id, m.full_name, m.phone_number, COUNT(*) AS visits, MAX(a.timestamp) FROM attendance_logs a "
        "JOIN members m ON m.id = a.member_id WHERE a.timestamp >= ?1 AND a.timestamp < ?2 "
        "GROUP BY m.id ORDER BY visits DESC LIMIT 15",
        {from, to}, [](const db::Stmt& s) { return TopMember{s.text(0), s.text(1), s.text(2), s.i64(3), s.i64(4)}; });

    a.uniqueMembers = db::q_i64(
        c, "SELECT COUNT(DISTINCT member_id) FROM attendance_logs WHERE timestamp >= ?1 AND timestamp < ?2", {from, to});

    // Ties go to the later hour and the later weekday.
    auto busiest = [](const int64_t* totals, int n) -> std::optional<int64_t> {
        int best = 0;
        for (int i = 1; i < n; ++i)
            if (totals[i] >= totals[best]) best = i;
        if (totals[best] <= 0) return std::nullopt;
        return best;
    };
    a.busiestHour = busiest(hours, 24);
    a.busiestDay = busiest(weekdays, 7);

    double days = (double(to) - double(from)) / double(db::DAY_MS);
    if (days < 1) days = 1;
    a.avgPerDay = std::round(double(a.total) / days * 10.0) / 10.0;
    return a;
}

AttendanceAnalytics get_attendance_analytics(AppState& st, const std::string& token, int64_t from, int64_t to,
                                             int64_t tzOffset) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require_any({{"reports", "view"}, {"attendance", "view"}, {"dashboard", "view"}});
    return attendance_analytics(ctx.conn(), from, to, tzOffset);
}

}  // namespace finance
