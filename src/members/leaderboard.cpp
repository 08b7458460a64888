// The visit leaderboard: members ranked by the local calendar days they came in.
#include <algorithm>

#include "auth/ctx.hpp"
#include "main/app_state.hpp"
#include "members/frontdesk.hpp"
#include "members/photo.hpp"

namespace members {

namespace {

// A visit's local calendar day.
constexpr std::string_view LOCAL_DAY = "date((a.timestamp / 1000) + ?3, 'unixepoch')";

// Periods this long hold visits of most members: walking the members and seeking each
// one's visits of the period (already in time order) beats sorting every visit by member.
constexpr int64_t MEMBER_WALK_MIN = 7 * db::DAY_MS;

}  // namespace

std::vector<LeaderRow> leaderboard(db::Conn* c, int64_t from, int64_t to, int64_t tz_offset_min, int64_t limit) {
    // Checked: tzOffset comes from the interface.
    const int64_t offset_s = db::offset_ms(tz_offset_min) / 1000;
    // Unsigned: the ends come from the interface, and their difference may not fit.
    const bool walk_members = to > from && uint64_t(to) - uint64_t(from) >= uint64_t(MEMBER_WALK_MIN);
    // Counted and ranked on the visits alone, then joined to the few members shown:
    // carrying names and photos of every visitor through the sort cost seconds. Only
    // visits of members that still exist count, either way.
    const std::string ranked =
        walk_members
            ? "SELECT x.id AS member_id, COUNT(*) AS visits, COUNT(DISTINCT " + std::string(LOCAL_DAY) +
                  ") AS days, MAX(a.timestamp) AS last_visit FROM members x CROSS JOIN attendance_logs a "
                  "ON a.member_id = x.id AND a.timestamp >= ?1 AND a.timestamp < ?2 GROUP BY x.id"
            : "SELECT a.member_id, COUNT(*) AS visits, COUNT(DISTINCT " + std::string(LOCAL_DAY) +
                  ") AS days, MAX(a.timestamp) AS last_visit FROM attendance_logs a WHERE a.timestamp >= ?1 "
                  "AND a.timestamp < ?2 AND EXISTS (SELECT 1 FROM members x WHERE x.id = a.member_id) "
                  "GROUP BY a.member_id";
    return db::collect<LeaderRow>(
        c,
        "SELECT v.member_id, m.full_name, m.phone_number, (typeof(m.photo) <> 'null'), v.visits, v.days, v.last_visit "
        "FROM (" + ranked + " ORDER BY days DESC, visits DESC, last_visit ASC LIMIT ?4) v "
        "JOIN members m ON m.id = v.member_id ORDER BY v.days DESC, v.visits DESC, v.last_visit ASC",
        {from, to, offset_s, limit}, [](db::Stmt& s) {
            std::string member = s.text(0);
            auto photo = photo_address(member, s.i64(3) != 0);
            return LeaderRow{std::move(member), s.text(1), s.text(2), std::move(photo), s.i64(4), s.i64(5), s.i64(6)};
        });
}

std::vector<LeaderRow> get_leaderboard(AppState& st, const std::string& token, int64_t from, int64_t to,
                                       int64_t tzOffset, const std::optional<int64_t>& limit) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require_any({{"dashboard", "view"}, {"reports", "view"}, {"checkin", "view"}, {"members", "view"}});
    int64_t n = limit ? std::clamp<int64_t>(*limit, 1, 100) : 10;
    return leaderboard(ctx.conn(), from, to, tzOffset, n);
}

}  // namespace members
