// Subscription freezes. Creating a freeze pushes the member's end date (and the
// latest subscription row's) by its days at once; ending early pulls the unused
// days back, which also returns them to the allowance.
#include <algorithm>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "members/frontdesk.hpp"
#include "state/app_state.hpp"

namespace members {

// The column order is a contract with map_freeze, which reads by position. The LEFT JOINs keep a
// freeze whose member or user row is gone, with a null name. Callers append their own WHERE and
// may use the aliases f and m.
const char* const FREEZE_SELECT =
    "SELECT f.id, f.member_id, m.full_name, f.start_date, f.end_date, f.days, f.reason, f.status, "
    "u.full_name, f.created_at FROM subscription_freezes f "
    "LEFT JOIN members m ON m.id = f.member_id LEFT JOIN users u ON u.id = f.user_id";

// Columns 2 and 8 are the joined names and column 6 is the reason; these three can be null and so
// are read with opt_text. The values fill FreezeRow in declaration order, so the SELECT, this list
// and the struct must change together.
FreezeRow map_freeze(db::Stmt& s) {
    return FreezeRow{s.text(0), s.text(1), s.opt_text(2), s.text(3), s.text(4), s.i64(5),
                     s.opt_text(6), s.text(7), s.opt_text(8), s.i64(9)};
}

namespace {

std::string not_found_text() { return i18n::tr("العضو غير موجود", "Member not found"); }

// A real calendar date written exactly "YYYY-MM-DD"; the shared parser accepts
// months and days out of range, which would store a freeze that never ends.
bool valid_calendar_date(std::string_view s) {
    // Checked first because the fixed indexes below are only in bounds for exactly ten characters.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
    int y = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
    int m = (s[5] - '0') * 10 + (s[6] - '0');
    int d = (s[8] - '0') * 10 + (s[9] - '0');
    if (m < 1 || m > 12 || d < 1) return false;
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap only when divisible by 400: 2000 and 2024 have a 29 February, 1900
    // does not.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    int max_d = len[m - 1] + (m == 2 && leap ? 1 : 0);
    return d <= max_d;
}

// Turns a date into a whole day number, so that subtracting two of them counts calendar days. A
// date that can't be parsed counts as day 0 instead of raising an error.
int64_t day_number(const std::string& date) {
    int64_t ms = db::parse_date_ms(date, 0).value_or(0);
    int64_t q = ms / db::DAY_MS;
    // Integer division rounds toward zero, so dates before the epoch need one step down: -1 ms
    // divides to 0 and must become day -1.
    if (ms % db::DAY_MS != 0 && ms < 0) --q;
    return q;
}

}  // namespace

// Returns the limit first and the days used second; the second may exceed the first if the limit
// was lowered later, so callers clamp the difference.
std::pair<int64_t, int64_t> freeze_quota(db::Conn* c, const std::string& member_id) {
    int64_t max_days = db::q_i64(c,
                                 "SELECT p.max_freeze_days FROM members m JOIN packages p ON p.id = m.package_id "
                                 "WHERE m.id = ?1",
                                 {member_id});
    // A package limit of 0 means "use the general setting", not "no freezes allowed".
    if (max_days <= 0) max_days = db::get_setting_i64(c, "max_freeze_days", 30);
    // Only freezes of the current period count: a renewal starts a fresh allowance.
    int64_t window = db::q_i64(c, "SELECT MAX(created_at) FROM subscriptions WHERE member_id = ?1", {member_id});
    // Completed freezes still count, but with the days end_freeze left in the row: a 10-day freeze
    // ended after 4 days uses 4. COALESCE covers a member with no freezes, where SUM gives NULL.
    int64_t used = db::q_i64(c,
                             "SELECT COALESCE(SUM(days), 0) FROM subscription_freezes WHERE member_id = ?1 "
                             "AND status <> 'cancelled' AND created_at >= ?2",
                             {member_id, window});
    return {max_days, used};
}

// Opens no transaction of its own; freeze_member and end_freeze call it inside theirs, together
// with the write to the freeze row. Negative days pull the date back.
void shift_member_end(db::Conn* c, const std::string& member_id, int64_t days) {
    // Reached when a freeze is ended after running its full length: nothing is unused, so no date
    // changes.
    if (days == 0) return;
    std::string end = db::query_row<std::string>(c, "SELECT subscription_end_date FROM members WHERE id = ?1",
                                                 {member_id}, [](db::Stmt& s) { return s.text(0); });
    std::string moved = db::add_days_str(end, days);
    db::exec(c, "UPDATE members SET subscription_end_date = ?1 WHERE id = ?2", {moved, member_id});
    // The subscription gets the date computed from the member's row, not its own date shifted, so
    // both end up equal. The helper is given the placeholder text, which lets both statements bind
    // the same two values.
    db::exec(c, "UPDATE subscriptions SET end_date = ?1 WHERE id = " + latest_subscription_id("?2"),
             {moved, member_id});
}

// as_of is the first day that is no longer frozen. A 10-day freeze from 10 March ended as of 14
// March has used 4 days (10 to 13), so the end date moves by -6 and the freeze's last day becomes
// 13 March.
void end_freeze(db::Conn* c, const std::string& freeze_id, const std::string& as_of) {
    struct F {
        std::string member, start;
        int64_t days;
    };
    // The status filter makes a second call for the same freeze throw, so its unused days are
    // given back only once.
    auto f = db::query_opt<F>(c,
                              "SELECT member_id, start_date, days FROM subscription_freezes "
                              "WHERE id = ?1 AND status IN ('active', 'scheduled')",
                              {freeze_id}, [](db::Stmt& s) { return F{s.text(0), s.text(1), s.i64(2)}; });
    if (!f)
        throw CommandError(i18n::tr("التجميد غير موجود أو انتهى بالفعل", "The freeze doesn't exist or has already ended"));
    int64_t elapsed = day_number(as_of) - day_number(f->start);
    // A freeze that hasn't begun gives a negative elapsed and counts as 0; one past its length is
    // capped at its days. The shift below therefore can't lengthen the subscription.
    int64_t used = std::max<int64_t>(0, std::min(elapsed, f->days));
    db::Tx tx(c);
    shift_member_end(c, f->member, used - f->days);
    if (used > 0) {
        // days is overwritten with the used part because freeze_quota sums this column.
        db::exec(c,
                 "UPDATE subscription_freezes SET status = 'completed', days = ?1, end_date = ?2, ended_at = ?3 "
                 "WHERE id = ?4",
                 {used, db::add_days_str(as_of, -1), db::now_ms(), freeze_id});
    } else {
        // No day was used, so the freeze is cancelled and freeze_quota ignores it.
        db::exec(c, "UPDATE subscription_freezes SET status = 'cancelled', days = 0, ended_at = ?1 WHERE id = ?2",
                 {db::now_ms(), freeze_id});
    }
    tx.commit();
}

// Checks access first, then the input, then the allowance, and writes only after all of them pass.
// A refusal is thrown as a CommandError before the transaction opens.
Member freeze_member(AppState& st, const std::string& token, const std::string& memberId,
                     const std::string& startDate, int64_t days, const std::optional<std::string>& reason) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("members", "edit");
    ctx.guard_member(memberId);
    db::Conn* c = ctx.conn();

    // The inclusive end date below is computed from days - 1 and needs at least one day.
    if (days <= 0) throw CommandError(i18n::tr("عدد الأيام غير صحيح", "Invalid number of days"));
    auto member = load_member(c, memberId);
    if (!member) throw CommandError(not_found_text());
    const std::string today = db::today_str();
    // ISO dates order correctly as plain strings. A subscription that ends today can still be
    // frozen.
    if (member->subscriptionEndDate < today)
        throw CommandError(i18n::tr("لا يمكن تجميد اشتراك منتهي", "An expired subscription can't be frozen"));
    // Must come before the comparisons with today, which hold only for the fixed-width format.
    if (!valid_calendar_date(startDate))
        throw CommandError(i18n::tr("تاريخ بداية التجميد غير صحيح", "The freeze start date is not a valid date"));
    if (startDate < today)
        throw CommandError(i18n::tr("تاريخ بداية التجميد لا يمكن أن يكون في الماضي",
                                    "The freeze start date can't be in the past"));
    // Allows one open freeze at a time. A row still marked active whose end date has passed does
    // not block a new one.
    if (db::q_i64(c,
                  "SELECT COUNT(*) FROM subscription_freezes WHERE member_id = ?1 "
                  "AND status IN ('active', 'scheduled') AND end_date >= ?2",
                  {memberId, today}) > 0)
        throw CommandError(i18n::tr("العضو عنده تجميد شغال بالفعل", "The member already has an active freeze"));

    auto [max_days, used] = freeze_quota(c, memberId);
    // Compared wide: days comes from outside and may be huge.
    if (__int128(days) + used > max_days) {
        std::string mx = std::to_string(max_days);
        std::string left = std::to_string(std::max<int64_t>(0, max_days - used));
        throw CommandError(i18n::ENGLISH
                               ? "The maximum freeze is " + mx + " days; the member has " + left + " days left"
                               : "الحد الأقصى للتجميد " + mx + " يوم، المتبقي للعضو " + left + " يوم");
    }
    // The first day counts: 5 days from 10 March end on 14 March.
    const std::string end = db::add_days_str(startDate, days - 1);
    const char* status = startDate > today ? "scheduled" : "active";

    // The freeze row and the moved end date stand or fall together.
    db::Tx tx(c);
    db::exec(c,
             "INSERT INTO subscription_freezes (id, member_id, start_date, end_date, reason, status, days, user_id, "
             "created_at, ended_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, NULL)",
             {db::new_id(), memberId, startDate, end, db::opt(reason), std::string(status), days, ctx.user_id,
              db::now_ms()});
    shift_member_end(c, memberId, days);
    tx.commit();

    db::log_audit(c, ctx.user_id, "freeze_member", "members", memberId,
                  std::to_string(days) + i18n::tr(" يوم من ", " days from ") + startDate);
    // Loaded again because the earlier copy still holds the end date from before the shift.
    auto after = load_member(c, memberId);
    if (!after) throw CommandError(not_found_text());
    return *after;
}

void unfreeze_member(AppState& st, const std::string& token, const std::string& freezeId) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("members", "edit");
    db::Conn* c = ctx.conn();
    // Looked up only to check the caller's access to that member. For an unknown id the check is
    // skipped and end_freeze throws.
    auto member = db::query_opt<std::string>(c, "SELECT member_id FROM subscription_freezes WHERE id = ?1",
                                             {freezeId}, [](db::Stmt& s) { return s.text(0); });
    if (member) ctx.guard_member(*member);
    // Today isn't counted as frozen, so a freeze that started today is cancelled and all its days
    // come back.
    end_freeze(c, freezeId, db::today_str());
    db::log_audit(c, ctx.user_id, "unfreeze_member", "members", freezeId, std::nullopt);
}

FreezeQuota get_member_freezes(AppState& st, const std::string& token, const std::string& memberId) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("members", "view");
    ctx.guard_member(memberId);
    db::Conn* c = ctx.conn();
    auto [max_days, used] = freeze_quota(c, memberId);
    FreezeQuota q;
    q.maxDays = max_days;
    q.usedDays = used;
    q.remainingDays = std::max<int64_t>(0, max_days - used);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// GCC 12 misreads libstdc++'s string + literal as copying past the string's inline buffer.
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    // Lists freezes of every period and status, so their days can add up to more than usedDays,
    // which covers the current period only.
    q.freezes = db::collect<FreezeRow>(
        c, std::string(FREEZE_SELECT) + " WHERE f.member_id = ?1 ORDER BY f.created_at DESC", {memberId}, map_freeze);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    return q;
}

std::vector<FreezeRow> get_active_freezes(AppState& st, const std::string& token) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("members", "view");
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// GCC 12 misreads libstdc++'s string + literal as copying past the string's inline buffer.
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    std::string sql = std::string(FREEZE_SELECT) + " WHERE f.status IN ('active', 'scheduled') AND f.end_date >= ?1";
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    // Bound by position: today is ?1, and the gender, when added below, must follow as ?2.
    db::Params ps{db::today_str()};
    if (ctx.gender_scope) {
        // For a scoped caller this also drops freezes whose member row is missing, since a null
        // gender never matches.
        sql += " AND m.gender = ?2";
        ps.push_back(*ctx.gender_scope);
    }
    sql += " ORDER BY f.end_date ASC";
    return db::collect<FreezeRow>(ctx.conn(), sql, ps, map_freeze);
}

}  // namespace members
