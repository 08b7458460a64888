// Staff attendance: each user clocks in and out for themselves; a shift start time
// turns late clock-ins into minutes late in the report.
#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "features/features.hpp"
#include "state/app_state.hpp"

namespace features {

namespace {

// The local date of now; the offset is checked before it turns into milliseconds.
std::string local_today(const std::optional<int64_t>& tz) {
    db::offset_ms(tz);
    return db::local_date_str(db::now_ms(), tz.value_or(db::SERVICE_TZ_OFFSET_MIN));
}

// A whole signed decimal number: optional "+" or "-", then digits only.
std::optional<int64_t> whole_number(std::string_view s) {
    bool neg = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    // Catches an empty text as well as a lone sign, since the sign has already been removed.
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return std::nullopt;
        // Digits of a negative number are subtracted as they are read, so "-12" goes 0, -1, -12.
        // This way the smallest 64-bit value can be read, though its positive counterpart would
        // overflow. A number that does not fit gives nothing.
        if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, neg ? -(ch - '0') : (ch - '0'), &v))
            return std::nullopt;
    }
    return v;
}

// Compares the local minute of the day at clock-in with the shift start, given as hours:minutes.
// For shift "09:00", a clock-in at 07:20 UTC and an offset of 120, the minute is 440 + 120 = 560,
// less 540, so 20 minutes late. A missing or unreadable shift counts as not late.
int64_t minutes_late(const std::optional<std::string>& shift, int64_t check_in, int64_t tz_min) {
    if (!shift) return 0;
    auto colon = shift->find(':');
    if (colon == std::string::npos) return 0;
    auto h = whole_number(std::string_view(*shift).substr(0, colon));
    auto m = whole_number(std::string_view(*shift).substr(colon + 1));
    if (!h || !m) return 0;
    // 128-bit arithmetic, because the offset and the parsed hours can be large 64-bit values whose
    // sum or product would overflow.
    __int128 minute = (__int128(check_in / 60'000) + tz_min) % 1440;
    // In C++ the remainder keeps the sign of the dividend, so -60 has to be moved to 1380, which
    // is 23:00.
    if (minute < 0) minute += 1440;
    __int128 late = minute - (__int128(*h) * 60 + *m);
    return late > 0 ? int64_t(late) : 0;
}

}  // namespace

std::string clock_in_out(AppState& st, const std::string& token, const std::optional<int64_t>& tzOffset) {
    auth::Ctx ctx = auth::ctx(st, token);
    db::Conn* c = ctx.conn();
    const std::string today = local_today(tzOffset);
    const int64_t now = db::now_ms();
    // Looks only at today's rows. One left open on an earlier date stays open, and the next call
    // clocks in afresh.
    auto open = db::query_opt<std::string>(
        c, "SELECT id FROM staff_attendance WHERE user_id = ?1 AND date = ?2 AND check_out IS NULL LIMIT 1",
        {ctx.user_id, today}, [](db::Stmt& s) { return s.text(0); });
    // The same call works as a toggle: an open row is closed, otherwise a new one begins. Someone
    // who leaves and returns on the same day therefore has several rows.
    if (open) {
        db::exec(c, "UPDATE staff_attendance SET check_out = ?2 WHERE id = ?1", {*open, now});
        return "out";
    }
    db::exec(c, "INSERT INTO staff_attendance (id, user_id, date, check_in) VALUES (?1, ?2, ?3, ?4)",
             {db::new_id(), ctx.user_id, today, now});
    return "in";
}

// Uses the same test for an open row as clock_in_out, so a value here means that the next call
// with the same offset, on the same day, will clock the user out.
std::optional<int64_t> my_clock_state(AppState& st, const std::string& token, const std::optional<int64_t>& tzOffset) {
    auth::Ctx ctx = auth::ctx(st, token);
    return db::query_opt<int64_t>(
        ctx.conn(), "SELECT check_in FROM staff_attendance WHERE user_id = ?1 AND date = ?2 AND check_out IS NULL",
        {ctx.user_id, local_today(tzOffset)}, [](db::Stmt& s) { return s.i64(0); });
}

std::vector<StaffDay> get_staff_attendance(AppState& st, const std::string& token, const std::string& fromDate,
                                           const std::string& toDate, const std::optional<int64_t>& tzOffset) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("users", "view");
    db::offset_ms(tzOffset);
    const int64_t tz = tzOffset.value_or(db::SERVICE_TZ_OFFSET_MIN);
    // A deleted user's rows stay listed, named "—".
    return db::collect<StaffDay>(
        ctx.conn(),
        "SELECT a.user_id, COALESCE(u.full_name, u.email, '—'), a.date, a.check_in, a.check_out, u.shift_start "
        "FROM staff_attendance a LEFT JOIN users u ON u.id = a.user_id "
        "WHERE a.date >= ?1 AND a.date <= ?2 ORDER BY a.date DESC, a.check_in",
        {fromDate, toDate}, [tz](db::Stmt& s) {
            StaffDay d;
            d.userId = s.text(0);
            d.name = s.text(1);
            d.date = s.text(2);
            d.checkIn = s.i64(3);
            d.checkOut = s.opt_i64(4);
            // An open row keeps the default of 0 minutes.
            if (d.checkOut) {
                int64_t span;
                // Division drops the seconds, so 90 seconds count as 1 minute. A difference too
                // large for 64 bits is reported as 0.
                d.minutes = __builtin_sub_overflow(*d.checkOut, d.checkIn, &span) ? 0 : span / 60'000;
            }
            // The shift is the user's current one, not the one at the time, so changing it also
            // changes the lateness shown for past days. A deleted user has no shift here and gets
            // 0.
            d.lateMin = minutes_late(s.opt_text(5), d.checkIn, tz);
            return d;
        });
}

void set_user_shift(AppState& st, const std::string& token, const std::string& userId,
                    const std::optional<std::string>& shiftStart) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("users", "edit");
    std::optional<std::string> v;
    // An empty text is treated like an absent one, so the column becomes NULL and get_user_shifts
    // leaves the user out.
    if (shiftStart && !shiftStart->empty()) v = shiftStart;
    db::exec(ctx.conn(), "UPDATE users SET shift_start = ?2 WHERE id = ?1", {userId, db::opt(v)});
}

std::map<std::string, std::string> get_user_shifts(AppState& st, const std::string& token) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("users", "view");
    std::map<std::string, std::string> out;
    db::Stmt s(ctx.conn(), "SELECT id, shift_start FROM users WHERE shift_start IS NOT NULL");
    while (s.step()) out.emplace(s.text(0), s.text(1));
    return out;
}

}  // namespace features
