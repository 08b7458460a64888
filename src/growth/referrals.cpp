// The referral reward applied at registration.
#include "growth/referrals.hpp"

#include <algorithm>
#include <tuple>

namespace growth {

std::optional<ReferralReward> apply_referral(db::Conn* c, const std::string& referrer_id,
                                             const std::string& referred_id, const std::string& user_id) {
    if (referrer_id == referred_id) return std::nullopt;
    using Row = std::tuple<std::string, std::string, std::string>;
    auto ref = db::query_opt<Row>(
        c, "SELECT full_name, phone_number, subscription_end_date FROM members WHERE id = ?1", {referrer_id},
        [](const db::Stmt& st) { return Row{st.text(0), st.text(1), st.text(2)}; });
    if (!ref) return std::nullopt;
    auto& [name, phone, end_date] = *ref;

    db::exec(c, "UPDATE members SET referred_by = ?1 WHERE id = ?2", {referrer_id, referred_id});

    int64_t days = std::max<int64_t>(0, db::get_setting_i64(c, "referral_reward_days", 7));
    int64_t now = db::now_ms();
    std::string today = db::local_date_str(now, db::SERVICE_TZ_OFFSET_MIN);
    std::string new_end = end_date;
    if (days >= 1) {
        // A lapsed subscription restarts today: today is the first of the reward days.
        std::string base = end_date < today ? db::add_days_str(today, -1) : end_date;
        new_end = db::add_days_str(base, days);
        db::exec(c, "UPDATE members SET subscription_end_date = ?1 WHERE id = ?2", {new_end, referrer_id});
    }
    db::exec(c,
             "INSERT INTO referrals (id, referrer_id, referred_id, reward_days, user_id, created_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
             {db::new_id(), referrer_id, referred_id, days, user_id, now});
    return ReferralReward{referrer_id, name, phone, days, new_end};
}

}  // namespace growth
