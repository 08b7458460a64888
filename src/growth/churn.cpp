// Churn radar and the achievements command.
#include "growth/churn.hpp"

#include <algorithm>
#include <cmath>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "growth/achievements.hpp"
#include "members/photo.hpp"
#include "state/app_state.hpp"

namespace growth {
namespace {

// Scores members with a running subscription by how likely they are to leave, and returns the
// highest scores first. One query supplies the numbers for each candidate; churn_score adds up
// independent rules for absence, falling attendance, expiry, debt, newness and used-up sessions.
// The radar scores everyone without wording, keeps the best rows up to the limit, then scores
// those again to collect their reasons. The achievements command at the end checks access and
// passes on to the achievements code.
constexpr int64_t DAYS_4 = 345'600'000, DAYS_7 = 604'800'000, DAYS_14 = 1'209'600'000, DAYS_42 = 3'628'800'000;
// One millisecond short of 45 days, so the `<=` test on it means less than 45 full days.
constexpr int64_t UNDER_45_DAYS = 3'887'999'999;

std::string with_number(const char* ar, const char* en, int64_t n) {
    std::string t = i18n::tr(ar, en);
    auto at = t.find("{}");
    if (at != std::string::npos) t.replace(at, 2, std::to_string(n));
    return t;
}

int64_t clamp128(__int128 v) {
    return int64_t(std::clamp<__int128>(v, INT64_MIN, INT64_MAX));
}

}  // namespace

// The candidates: running subscription, not blocked, no freeze covering today.
const char* const CHURN_CANDIDATES =
    "SELECT m.id, m.full_name, m.phone_number, (typeof(m.photo) <> 'null'), m.subscription_end_date, "
    "COALESCE(m.remaining_amount, 0), COALESCE(m.created_at, 0), COALESCE(m.sessions_total, 0), "
    "COALESCE(m.sessions_used, 0), "
    "(SELECT MAX(a.timestamp) FROM attendance_logs a WHERE a.member_id = m.id), "
    "(SELECT COUNT(*) FROM attendance_logs a WHERE a.member_id = m.id AND a.timestamp >= ?2), "
    "(SELECT COUNT(*) FROM attendance_logs a WHERE a.member_id = m.id AND a.timestamp >= ?3 AND a.timestamp < ?2) "
    "FROM members m WHERE m.subscription_end_date >= ?1 AND COALESCE(m.blocked, 0) = 0 "
    "AND NOT EXISTS (SELECT 1 FROM subscription_freezes f WHERE f.member_id = m.id "
    "AND f.status IN ('active', 'scheduled') AND f.start_date <= ?1 AND f.end_date >= ?1)";

double churn_score(const ChurnInput& in, int64_t now, std::vector<std::string>& reasons) {
    return churn_score(in, now, &reasons);
}

double churn_score(const ChurnInput& in, int64_t now, std::vector<std::string>* out) {
    // Most candidates are dropped: their reasons are put into words only when asked.
    double s = 0;
    if (!in.lastVisit) {
        s = 35;
        if (out) out->push_back(i18n::tr("ما جاش ولا مرة من ساعة ما اشترك", "Hasn't come once since subscribing"));
    } else {
        // Subtracted in 128 bits, so an extreme stored timestamp can't overflow.
        __int128 gone = __int128(now) - *in.lastVisit;
        if (gone >= DAYS_4) {
            int64_t a = clamp128(gone / db::DAY_MS);
            // Three points per full day beyond the third, up to 40: 4 days give 3, 10 days give
            // 21, and 17 days would give 42 but stop at 40. Days 4 to 6 add points without a
            // reason in the list.
            s = double(std::min<__int128>((__int128(a) - 3) * 3, 40));
            if (gone >= DAYS_7 && out) out->push_back(with_number("غايب بقاله {} يوم", "Absent for {} days", a));
        }
    }
    // Both counts become visits per week: recent covers 14 days and previous the 28 days before
    // them. With 2 recent and 12 previous visits, r is 1 and p is 3, so the drop is about 0.67,
    // worth some 16.7 points and worded as 67%. Fewer than 4 previous visits are too few to
    // compare.
    double r = double(in.recentVisits) * 0.5, p = double(in.previousVisits) * 0.25;
    if (p >= 1 && r < p) {
        double drop = 1 - r / p;
        s += 25 * drop;
        if (drop >= 0.4 && out)
            out->push_back(with_number("حضوره قلّ {}% عن الشهر اللي فات", "Visits down {}% from last month",
                                          int64_t(std::round(drop * 100))));
    }
    // Two exclusive steps: 3 days or fewer add 20, 4 to 10 days add 12, and more add nothing.
    if (in.daysLeft < 4) {
        s += 20;
        if (out)
            out->push_back(in.daysLeft <= 0
                               ? i18n::tr("اشتراكه بيخلص النهارده", "Subscription ends today")
                               : with_number("اشتراكه بيخلص بعد {} يوم", "Subscription ends in {} days", in.daysLeft));
    } else if (in.daysLeft <= 10) {
        s += 12;
        if (out) out->push_back(with_number("فاضل {} يوم على التجديد", "{} days until renewal", in.daysLeft));
    }
    if (in.remaining > 0) {
        s += 10;
        if (out) out->push_back(i18n::tr("عليه مبلغ متبقي", "Has a balance due"));
    }
    if (in.createdAt > 0 && __int128(now) - in.createdAt <= UNDER_45_DAYS && in.recentVisits <= 1) {
        s += 10;
        if (out) out->push_back(i18n::tr("عضو جديد ولسه ما اتعودش", "New member, not in a routine yet"));
    }
    // A total of 0 skips this rule; otherwise it applies once fewer than two sessions are left.
    if (in.sessionsTotal > 0 && __int128(in.sessionsTotal) - in.sessionsUsed < 2) {
        s += 8;
        if (out) out->push_back(i18n::tr("حصصه خلصت تقريبًا", "Sessions almost used up"));
    }
    return s;
}

std::vector<ChurnRow> get_churn_radar(AppState& st, const std::string& token, const std::optional<int64_t>& tzOffset,
                                      const std::optional<int64_t>& limit) {
    auto ctx = auth::ctx(st, token);
    ctx.require_any({{"widget", "churn_radar"}, {"members", "view"}});
    db::Conn* c = ctx.conn();
    int64_t now = db::now_ms();
    int64_t tz = tzOffset.value_or(db::SERVICE_TZ_OFFSET_MIN);
    db::checked_add(now, db::offset_ms(tz));   // refuses offsets the date arithmetic cannot take
    std::string today = db::local_date_str(now, tz);
    size_t cap = size_t(std::clamp<int64_t>(limit.value_or(200), 1, 1000));
    // Today and each end date are both parsed with offset 0, so their difference is in whole days
    // and the time of day plays no part.
    int64_t today_mid = db::parse_date_ms(today, 0).value_or(now);

    // Score every candidate from its numbers; names, photos and reasons only for the
    // rows that are returned. Kept scores are whole numbers from 30 to 100, so one list
    // per score, each in query order, is the stable sort; a list never needs more than
    // the limit, since only the first rows of a score can be returned.
    struct Scored {
        std::string id, name, phone;
        bool has_photo;
        ChurnInput in;
        bool high;
    };
    // Indexed directly by score, 0 to 100; the lists below 30 stay empty.
    std::vector<std::vector<Scored>> by_score(101);
    // A gender-scoped caller sees its own gender only, as on the dashboard's lists.
    db::Params ps{today, now - DAYS_14, now - DAYS_42};
    std::string sql(CHURN_CANDIDATES);
    if (ctx.gender_scope) {
        sql += " AND m.gender = ?4";
        ps.push_back(*ctx.gender_scope);
    }
    db::Stmt q(c, sql);
    q.bind_all(ps);
    while (q.step()) {
        ChurnInput in;
        // Columns are read by position, so a change to the SELECT list in CHURN_CANDIDATES has to
        // be mirrored here.
        in.remaining = q.i64(5);
        in.createdAt = q.i64(6);
        in.sessionsTotal = q.i64(7);
        in.sessionsUsed = q.i64(8);
        in.lastVisit = q.opt_i64(9);
        in.recentVisits = q.i64(10);
        in.previousVisits = q.i64(11);
        // An end date that does not parse leaves daysLeft at 0, which scores the same as ending
        // today.
        if (auto e = db::parse_date_ms(q.text(4), 0)) in.daysLeft = clamp128((__int128(*e) - today_mid) / db::DAY_MS);
        double s = std::round(churn_score(in, now, nullptr));
        if (s < 30) continue;
        // The rules can add up to 113 (40 + 25 + 20 + 10 + 10 + 8), so the index has to be capped
        // at 100.
        auto& bucket = by_score[size_t(std::min(s, 100.0))];
        if (bucket.size() >= cap) continue;
        bucket.push_back({q.text(0), q.text(1), q.text(2), q.i64(3) != 0, in, s >= 60});
    }
    // Holds pointers into by_score, which must not grow or shrink from here on.
    std::vector<std::pair<int64_t, Scored*>> kept;
    for (int64_t score = 100; score >= 30 && kept.size() < cap; --score)
        for (auto& k : by_score[size_t(score)]) {
            // Leaves this score's list; the outer condition then ends the walk down the scores.
            if (kept.size() == cap) break;
            kept.push_back({score, &k});
        }
    std::vector<ChurnRow> out;
    out.reserve(kept.size());
    for (auto& [score, k] : kept) {
        ChurnRow r;
        // Has to come before the next line, which moves the id out of k.
        r.photo = members::photo_address(k->id, k->has_photo);
        r.memberId = std::move(k->id);
        r.name = std::move(k->name);
        r.phone = std::move(k->phone);
        r.score = score;
        r.level = k->high ? "high" : "medium";
        // Same inputs and same now as in the first scoring, so the reasons agree with the score
        // already kept.
        churn_score(k->in, now, &r.reasons);
        r.lastVisit = k->in.lastVisit;
        r.daysLeft = k->in.daysLeft;
        r.recentVisits = k->in.recentVisits;
        r.previousVisits = k->in.previousVisits;
        out.push_back(std::move(r));
    }
    return out;
}

Achievements get_member_achievements(AppState& st, const std::string& token, const std::string& memberId,
                                     const std::optional<int64_t>& tzOffset) {
    auto ctx = auth::ctx(st, token);
    ctx.require_any({{"members", "view"}, {"checkin", "view"}});
    // Runs before the visits are read, so a refused caller gets none of the member's data.
    ctx.guard_member(memberId);
    db::offset_ms(tzOffset);   // refuses offsets the week arithmetic cannot take
    return member_achievements(ctx.conn(), memberId, tzOffset.value_or(db::SERVICE_TZ_OFFSET_MIN));
}

}  // namespace growth
