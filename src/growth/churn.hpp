#pragma once
// Churn radar: members whose subscription still runs but who show signs of quitting,
// scored 0 to 100 on demand; nothing is stored.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/json.hpp"

struct AppState;

namespace growth {

struct ChurnRow {
    std::string memberId;
    std::string name;
    std::string phone;
    std::optional<std::string> photo;   // the photo's address, never its bytes
    int64_t score = 0;
    std::string level;
    std::vector<std::string> reasons;
    std::optional<int64_t> lastVisit;
    int64_t daysLeft = 0;
    int64_t recentVisits = 0;
    int64_t previousVisits = 0;
};
GYM_RECORD(ChurnRow, memberId, name, phone, photo, score, level, reasons, lastVisit, daysLeft, recentVisits,
           previousVisits)

// The candidate query: ?1 today "YYYY-MM-DD", ?2 now - 14 days, ?3 now - 42 days; for a
// gender-scoped caller the command appends " AND m.gender = ?4".
extern const char* const CHURN_CANDIDATES;

// The inputs of one member's score, as the candidate query reads them.
struct ChurnInput {
    std::optional<int64_t> lastVisit;
    int64_t recentVisits = 0;
    int64_t previousVisits = 0;
    int64_t daysLeft = 0;
    int64_t remaining = 0;
    int64_t createdAt = 0;
    int64_t sessionsTotal = 0;
    int64_t sessionsUsed = 0;
};
// The unrounded score and its reasons in the current message language.
double churn_score(const ChurnInput& in, int64_t now_ms, std::vector<std::string>& reasons);
// Same, without putting the reasons into words when `reasons` is null.
double churn_score(const ChurnInput& in, int64_t now_ms, std::vector<std::string>* reasons);

std::vector<ChurnRow> get_churn_radar(AppState& st, const std::string& token, const std::optional<int64_t>& tzOffset,
                                      const std::optional<int64_t>& limit);

// The member's streaks and badges; open to checkin:view as well as members:view.
struct Achievements;
Achievements get_member_achievements(AppState& st, const std::string& token, const std::string& memberId,
                                     const std::optional<int64_t>& tzOffset);

}  // namespace growth
