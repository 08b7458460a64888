// The referral reward applied at registration.
#include "growth/referrals.hpp"

#include <algorithm>
#include <tuple>

#include "auth/ctx.hpp"
#include "members/photo.hpp"
#include "state/app_state.hpp"

namespace growth {

// Grants a referrer extra subscription days when a newcomer registers, and reports on past
// referrals. apply_referral reads the referrer, links the newcomer, moves the end date and appends
// a referrals row; get_referrals later builds its figures from those rows. apply_referral opens no
// transaction of its own, so its writes stand or fall together only if the caller has one open.
// The newcomer's member row must already exist, because the link is an UPDATE that would otherwise
// match nothing.
std::optional<ReferralReward> apply_referral(db::Conn* c, const std::string& referrer_id,
                                             const std::string& referred_id, const std::string& user_id) {
    if (referrer_id == referred_id) return std::nullopt;
    using Row = std::tuple<std::string, std::string, std::string>;
    // Read before the first write, so an unknown referrer leaves the database untouched. The name
    // and phone go into the returned reward.
    auto ref = db::query_opt<Row>(
        c, "SELECT full_name, phone_number, subscription_end_date FROM members WHERE id = ?1", {referrer_id},
        [](const db::Stmt& st) { return Row{st.text(0), st.text(1), st.text(2)}; });
    if (!ref) return std::nullopt;
    auto& [name, phone, end_date] = *ref;

    db::exec(c, "UPDATE members SET referred_by = ?1 WHERE id = ?2", {referrer_id, referred_id});

    // A negative setting counts as 0. With 0 days the end date stays, yet the link and the
    // referrals row are still written, so the referral counts in the statistics.
    int64_t days = std::max<int64_t>(0, db::get_setting_i64(c, "referral_reward_days", 7));
    int64_t now = db::now_ms();
    std::string today = db::local_date_str(now, db::SERVICE_TZ_OFFSET_MIN);
    std::string new_end = end_date;
    if (days >= 1) {
        // A lapsed subscription restarts today: today is the first of the reward days.
        // An end date that does not read as a date (and is not earlier than today as text)
        // stays as it is; the days are still the setting's.
        std::string base = end_date < today ? db::add_days_str(today, -1) : end_date;
        // With 7 days on 2024-03-05, an end date of 2024-01-10 counts from 2024-03-04 and becomes
        // 2024-03-11, while 2024-03-20 becomes 2024-03-27. An end date equal to today has not
        // lapsed and is extended from today.
        new_end = db::add_days_str(base, days);
        db::exec(c, "UPDATE members SET subscription_end_date = ?1 WHERE id = ?2", {new_end, referrer_id});
    }
    db::exec(c,
             "INSERT INTO referrals (id, referrer_id, referred_id, reward_days, user_id, created_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
             {db::new_id(), referrer_id, referred_id, days, user_id, now});
    return ReferralReward{referrer_id, name, phone, days, new_end};
}

ReferralSummary get_referrals(AppState& st, const std::string& token, const std::optional<std::string>& memberId) {
    auto ctx = auth::ctx(st, token);
    ctx.require("members", "view");
    if (memberId) ctx.guard_member(*memberId);
    db::Conn* c = ctx.conn();
    ReferralSummary r;
    // The inner join leaves out referrers who no longer have a member row, though their referrals
    // still count in the total. Equal counts are ordered by the most recent referral.
    r.top = db::collect<ReferrerRow>(
        c,
        "SELECT r.referrer_id, m.full_name, m.phone_number, (typeof(m.photo) <> 'null'), COUNT(*), SUM(r.reward_days), "
        "MAX(r.created_at) FROM referrals r JOIN members m ON m.id = r.referrer_id GROUP BY r.referrer_id "
        "ORDER BY COUNT(*) DESC, MAX(r.created_at) DESC LIMIT 20",
        {}, [](const db::Stmt& s) {
            std::string id = s.text(0);
            // The query returns only whether a photo is stored, so no image data is loaded for the
            // list.
            auto photo = members::photo_address(id, s.i64(3) != 0);
            return ReferrerRow{id, s.text(1), s.text(2), std::move(photo), s.i64(4), s.i64(5), s.i64(6)};
        });
    // An empty id means no filter, the same as no id. The flag bound as ?1 switches the WHERE
    // clause off when it is 0, so one statement serves both cases; a given member matches as
    // referrer or as newcomer.
    bool one = memberId && !memberId->empty();
    r.recent = db::collect<ReferralItem>(
        c,
        "SELECT r.referrer_id, COALESCE(a.full_name, '—'), r.referred_id, COALESCE(b.full_name, '—'), r.reward_days, "
        "r.created_at FROM referrals r LEFT JOIN members a ON a.id = r.referrer_id "
        "LEFT JOIN members b ON b.id = r.referred_id "
        "WHERE ?1 = 0 OR r.referrer_id = ?2 OR r.referred_id = ?2 ORDER BY r.created_at DESC LIMIT 50",
        {int64_t(one ? 1 : 0), one ? db::Param(*memberId) : db::Param(nullptr)}, [](const db::Stmt& s) {
            return ReferralItem{s.text(0), s.text(1), s.text(2), s.text(3), s.i64(4), s.i64(5)};
        });
    r.total = db::q_i64(c, "SELECT COUNT(*) FROM referrals");
    // The month starts at midnight UTC+2 of the first day of today's month (UTC+2).
    std::string first = db::today_str().substr(0, 8) + "01";
    // On 2024-05-17 the first eight characters give 2024-05- and the month starts at 2024-05-01
    // 00:00 UTC+2, which is 22:00 UTC on 30 April. The fallback 0 would count from the epoch.
    int64_t month_start = db::parse_date_ms(first, db::SERVICE_TZ_OFFSET_MIN).value_or(0);
    r.thisMonth = db::q_i64(c, "SELECT COUNT(*) FROM referrals WHERE created_at >= ?1", {month_start});
    r.rewardDays = db::get_setting_i64(c, "referral_reward_days", 7);
    return r;
}

}  // namespace growth
