#pragma once
// Referrals: the reward registration grants to the member who brought a newcomer.
#include <cstdint>
#include <optional>
#include <string>

#include "db/db.hpp"
#include "dispatch/json.hpp"

namespace growth {

struct ReferralReward {
    std::string referrerId;
    std::string referrerName;
    std::string referrerPhone;
    int64_t days = 0;
    std::string newEndDate;
};
GYM_RECORD(ReferralReward, referrerId, referrerName, referrerPhone, days, newEndDate)

// Nothing for a self-referral or an unknown referrer (and then nothing changes).
// Otherwise stores the referrer on the new member, extends the referrer's end date by
// the setting referral_reward_days (counted from yesterday once it has passed), appends
// the referral row and returns the reward.
std::optional<ReferralReward> apply_referral(db::Conn* c, const std::string& referrer_id,
                                             const std::string& referred_id, const std::string& user_id);

}  // namespace growth
