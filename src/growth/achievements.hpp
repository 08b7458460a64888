#pragma once
// Weekly visit streaks and the twelve fixed badges, recomputed from a member's
// visits on every request; nothing is stored.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "db/db.hpp"
#include "dispatch/json.hpp"

namespace growth {

struct Badge {
    std::string key;
    std::string title;
    std::string emoji;
    std::string description;
    bool earned = false;
    int64_t progress = 0;
    int64_t target = 0;
};
GYM_RECORD(Badge, key, title, emoji, description, earned, progress, target)

// A badge just earned, as check-in reports it.
struct BadgeLite {
    std::string title;
    std::string emoji;
};
GYM_RECORD(BadgeLite, title, emoji)

struct Achievements {
    int64_t totalVisits = 0;
    int64_t streakWeeks = 0;
    int64_t bestStreak = 0;
    int64_t minVisitsPerWeek = 0;
    int64_t thisWeekVisits = 0;
    std::vector<Badge> badges;
};
GYM_RECORD(Achievements, totalVisits, streakWeeks, bestStreak, minVisitsPerWeek, thisWeekVisits, badges)

// Pure computation over visit instants in ascending order. Weeks run Saturday to
// Friday in local time at offset_min minutes east of UTC.
Achievements compute_achievements(const std::vector<int64_t>& visits, int64_t joined_ms, int64_t now_ms,
                                  int64_t offset_min, int64_t min_visits);

// The member's picture from the database; throws CommandError with the database text.
Achievements member_achievements(db::Conn* c, const std::string& member_id, int64_t offset_min);

// Streak weeks and the badges the newest visit just earned (none unless new_visit).
// Never fails: any error gives (0, {}) or the streak already known.
std::pair<int64_t, std::vector<BadgeLite>> checkin_achievements(db::Conn* c, const std::string& member_id,
                                                                bool new_visit);

}  // namespace growth
