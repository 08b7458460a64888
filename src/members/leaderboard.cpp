// The visit leaderboard: members ranked by the local calendar days they came in.
#include <sqlite3.h>

#include <algorithm>
#include <array>

#include "auth/ctx.hpp"
#include "db/text_numbers.hpp"
#include "members/frontdesk.hpp"
#include "members/photo.hpp"
#include "state/app_state.hpp"

namespace members {

namespace {

// A visit's local calendar day.
constexpr std::string_view LOCAL_DAY = "date((a.timestamp / 1000) + ?3, 'unixepoch')";

// Periods this long hold visits of most members: walking the members and seeking each
// one's visits of the period (already in time order) beats sorting every visit by member.
constexpr int64_t MEMBER_WALK_MIN = 7 * db::DAY_MS;

// The last second date() still names a day (9999-12-31 23:59:59).
constexpr int64_t LAST_DATE_S = 253'402'300'799;

struct Tally {
    int64_t visits = 0, days = 0, day = -1, last_visit = 0;
};

// The period's visits read once in time order from the (timestamp, member_id) index and
// counted here: each member's days come in order, so a new day is a change of day. Ranked
// as the query ranks them, ties left in member order. nullopt where a visit is not what
// this reading assumes (an instant that is not an integer, a member id that is not text, a
// day date() would not name): the query answers those.
std::optional<std::vector<LeaderRow>> leaderboard_counted(db::Conn* c, int64_t from, int64_t to, int64_t offset_s,
                                                          int64_t limit) {
    if (limit <= 0) return std::nullopt;
    db::Stmt scan(c,
                  "SELECT member_id, timestamp FROM attendance_logs WHERE timestamp >= ?1 AND timestamp < ?2 "
                  "ORDER BY timestamp");
    scan.bind_all({from, to});
    sqlite3_stmt* r = scan.raw();
    db::TextNumbers members;        // member id -> number, in the order first met
    std::vector<Tally> tallies;     // per number
    // Counted a batch of visits at a time: on a large gym each visit's slot in `members`
    // and its tally are cache misses, so the batch's slots are prefetched as its rows are
    // read, and its tallies before they are counted.
    struct Visit {
        std::string id;
        uint32_t hash = 0;
        size_t number = 0;
        int64_t ts = 0, day = 0;
    };
    constexpr size_t BATCH = 32;
    std::array<Visit, BATCH> batch;
    size_t filled = 0;
    auto count = [&] {
        for (size_t i = 0; i < filled; ++i) {
            Visit& v = batch[i];
            v.number = members.of(v.id, v.hash);
            if (v.number == tallies.size()) tallies.emplace_back();
            else __builtin_prefetch(&tallies[v.number]);
        }
        for (size_t i = 0; i < filled; ++i) {
            const Visit& v = batch[i];
            Tally& t = tallies[v.number];
            t.visits += 1;
            if (v.day != t.day) {
                t.days += 1;
                t.day = v.day;
            }
            t.last_visit = v.ts;   // the rows come oldest first
        }
        filled = 0;
    };
    while (scan.step()) {
        const int id_type = sqlite3_column_type(r, 0);
        if (sqlite3_column_type(r, 1) != SQLITE_INTEGER || (id_type != SQLITE_TEXT && id_type != SQLITE_NULL))
            return std::nullopt;
        if (id_type == SQLITE_NULL) continue;   // no member's visit
        const int64_t ts = sqlite3_column_int64(r, 1);
        const int64_t local = ts / 1000 + offset_s;   // as the engine divides: toward zero
        if (local < 0 || local > LAST_DATE_S) return std::nullopt;
        Visit& v = batch[filled++];
        v.id.assign(reinterpret_cast<const char*>(sqlite3_column_text(r, 0)), size_t(sqlite3_column_bytes(r, 0)));
        v.hash = db::TextNumbers::hash(v.id);
        members.prefetch(v.hash);
        v.ts = ts;
        v.day = local / 86'400;
        if (filled == BATCH) count();
    }
    count();
    std::vector<std::pair<std::string_view, const Tally*>> ranked;
    ranked.reserve(tallies.size());
    for (size_t n = 0; n < tallies.size(); ++n) ranked.emplace_back(members.text(n), &tallies[n]);
    auto before = [](const auto& a, const auto& b) {
        const Tally &x = *a.second, &y = *b.second;
        if (x.days != y.days) return x.days > y.days;
        if (x.visits != y.visits) return x.visits > y.visits;
        if (x.last_visit != y.last_visit) return x.last_visit < y.last_visit;
        return a.first < b.first;
    };
    // Only visits of members that still exist count: the first `limit` found are the board.
    // Only the head of the ranking is ordered, a longer head when removed members fill it.
    db::Stmt who(c, "SELECT id, full_name, phone_number, (typeof(photo) <> 'null') FROM members WHERE id = ?1");
    std::vector<LeaderRow> rows;
    for (size_t head = size_t(limit);; head *= 4) {
        head = std::min(head, ranked.size());
        std::partial_sort(ranked.begin(), ranked.begin() + ptrdiff_t(head), ranked.end(), before);
        rows.clear();
        for (size_t i = 0; i < head && int64_t(rows.size()) < limit; ++i) {
            const auto& [id, t] = ranked[i];
            who.reset();
            who.bind_all({std::string(id)});
            if (!who.step()) continue;
            std::string member = who.text(0);
            auto photo = photo_address(member, who.i64(3) != 0);
            rows.push_back(LeaderRow{std::move(member), who.text(1), who.text(2), std::move(photo), t->visits,
                                     t->days, t->last_visit});
        }
        if (int64_t(rows.size()) == limit || head == ranked.size()) break;
    }
    return rows;
}

}  // namespace

std::vector<LeaderRow> leaderboard(db::Conn* c, int64_t from, int64_t to, int64_t tz_offset_min, int64_t limit) {
    // Checked: tzOffset comes from the interface.
    const int64_t offset_s = db::offset_ms(tz_offset_min) / 1000;
    if (auto rows = leaderboard_counted(c, from, to, offset_s, limit)) return std::move(*rows);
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
