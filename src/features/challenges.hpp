#pragma once
// Attendance challenges: the progress check-in reports for the challenge running today.
#include <cstdint>
#include <optional>
#include <string>

#include "db/db.hpp"
#include "dispatch/json.hpp"

namespace features {

struct ChallengeProgress {
    std::string title;
    int64_t progress = 0;
    int64_t target = 0;
    bool justCompleted = false;
};
GYM_RECORD(ChallengeProgress, title, progress, target, justCompleted)

// The member's distinct visit days (UTC+2) in the challenge running today, or none
// when no challenge runs or anything fails: a challenge problem never refuses a check-in.
std::optional<ChallengeProgress> active_challenge_progress(db::Conn* c, const std::string& member_id,
                                                           bool new_visit);

}  // namespace features
