#pragma once
// Referrals: the reward registration grants to the member who brought a newcomer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "dispatch/json.hpp"

struct AppState;

namespace growth {

struct ReferralReward {
    std::string referrerId;
    std::string referrerName;
    std::string referrerPhone;
    int64_t days = 0;
    std::string newEndDate;
};
GYM_RECORD(ReferralReward, referrerId, referrerName, referrerPhone, days, newEndDate)

struct ReferrerRow {
    std::string memberId;
    std::string name;
    std::string phone;
    std::optional<std::string> photo;   // the photo's address, never its bytes
    int64_t count = 0;
    int64_t days = 0;
    int64_t lastAt = 0;
};
GYM_RECORD(ReferrerRow, memberId, name, phone, photo, count, days, lastAt)

struct ReferralItem {
    std::string referrerId;
    std::string referrerName;
    std::string referredId;
    std::string referredName;
    int64_t days = 0;
    int64_t createdAt = 0;
};
GYM_RECORD(ReferralItem, referrerId, referrerName, referredId, referredName, days, createdAt)

struct ReferralSummary {
    std::vector<ReferrerRow> top;
    std::vector<ReferralItem> recent;
    int64_t total = 0;
    int64_t thisMonth = 0;
    int64_t rewardDays = 0;
};
GYM_RECORD(ReferralSummary, top, recent, total, thisMonth, rewardDays)

// Top 20 referrers, the latest 50 referrals (of one member when given), the totals and
// the configured reward. Gym-wide: the gender scope does not apply.
ReferralSummary get_referrals(AppState& st, const std::string& token, const std::optional<std::string>& memberId);

// Nothing for a self-referral or an unknown referrer (and then nothing changes).
// Otherwise stores the referrer on the new member, extends the referrer's end date by
// the setting referral_reward_days (counted from yesterday once it has passed), appends
// the referral row and returns the reward. The reward, the row and the caller's audit
// carry the days actually given: 0 when the end date cannot move (it does not parse).
std::optional<ReferralReward> apply_referral(db::Conn* c, const std::string& referrer_id,
                                             const std::string& referred_id, const std::string& user_id);

}  // namespace growth
