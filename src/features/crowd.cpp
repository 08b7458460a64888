// Crowd meter: people inside estimated as the members who checked in within one
// average stay, and today's hours predicted from the same weekday of the last 8 weeks.
#include <algorithm>
#include <cmath>

#include "auth/ctx.hpp"
#include "features/features.hpp"
#include "state/app_state.hpp"

namespace features {

namespace {

constexpr int64_t WINDOW_MS = 56 * db::DAY_MS;  // 4,838,400,000: eight of each weekday
constexpr int64_t OPEN_FROM = 7, OPEN_TO = 23;

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t floor_mod(int64_t a, int64_t b) { return a - floor_div(a, b) * b; }

}  // namespace

Crowd get_crowd(AppState& st, const std::string& token, const std::optional<int64_t>& tzOffset) {
    auth::Ctx ctx = auth::ctx(st, token);
    db::Conn* c = ctx.conn();
    db::offset_ms(tzOffset);  // refuses an offset that would overflow
    const int64_t tz = tzOffset.value_or(db::SERVICE_TZ_OFFSET_MIN);
    const int64_t now = db::now_ms();

    const int64_t stay = std::clamp<int64_t>(db::get_setting_i64(c, "avg_stay_min", 90), 30, 240);
    Crowd r;
    // The time index by name: on a large gym's statistics the planner walks every member's
    // visits instead, a few hundred times slower.
    r.inside = db::q_i64(c, "SELECT COUNT(DISTINCT member_id) FROM attendance_logs INDEXED BY idx_attendance_ts_member "
                            "WHERE timestamp >= ?1",
                         {now - stay * 60'000});
    int64_t cap = db::get_setting_i64(c, "gym_capacity", 60);
    r.capacity = cap < 2 ? 1 : cap;
    const int64_t raw = db::checked_mul(r.inside, 100) / r.capacity;
    r.pct = std::min<int64_t>(raw, 100);
    r.level = raw >= 80 ? "packed" : raw >= 50 ? "busy" : raw >= 20 ? "normal" : "quiet";

    const int64_t m = now / 60'000 + tz;
    const int64_t d = floor_div(m, 1440);
    const int64_t weekday = floor_mod(d + 4, 7);  // day 0 was a Thursday
    const int64_t hour_now = (m - d * 1440) / 60;

    int64_t counter[24] = {};
    db::Stmt s(c, "SELECT timestamp FROM attendance_logs WHERE timestamp >= ?1");
    s.bind_all({now - WINDOW_MS});
    while (s.step()) {
        const int64_t w = s.i64(0) / 60'000 + tz;
        if (floor_mod(floor_div(w, 1440) + 4, 7) == weekday) ++counter[floor_mod(w, 1440) / 60];
    }
    for (int64_t h = 0; h < 24; ++h)
        r.today.push_back(HourPoint{h, std::round(double(counter[h]) / 8.0 * 10.0) / 10.0});

    std::vector<HourPoint> open(r.today.begin() + OPEN_FROM, r.today.begin() + OPEN_TO + 1);
    const HourPoint* peak = &open.front();
    for (const auto& p : open)
        if (p.expected >= peak->expected) peak = &p;  // the later hour wins a tie
    if (peak->expected > 0) r.peakHour = peak->hour;
    std::stable_sort(open.begin(), open.end(),
                     [](const HourPoint& a, const HourPoint& b) { return a.expected < b.expected; });
    for (const auto& p : open) {
        if (r.bestHours.size() == 3) break;
        if (p.hour > hour_now) r.bestHours.push_back(p.hour);
    }
    return r;
}

}  // namespace features
