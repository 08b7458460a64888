// Attendance lists, deleting a visit and the visit leaderboard through the dispatcher.
#include <gtest/gtest.h>

#include "members_frontdesk_helpers.hpp"

namespace {

using fdt::at_local;

// Stores members and visits straight through the helpers, then reads, deletes and ranks them
// through dispatcher commands. The clock is fixed before the app is built, and the shared token
// belongs to a caller who sees every gender; tests create narrower callers where scope or a
// missing key matters. The leaderboard fixture builds on this one and reuses its members and
// token. Visits are placed by exact millisecond, since most expectations turn on which side of a
// span or a midnight a visit falls.
struct AttendanceTest : ::testing::Test {
    fx::FixedClock clock{at_local("2025-03-01")};
    fx::TestApp app;
    std::string uid;
    // `uid` must be declared above this line, as user_token fills it through the pointer while the
    // fields are being initialised. The token's members:view key is what opens the leaderboard in
    // the derived fixture; attendance:view does not.
    std::string token = app.user_token({"attendance:view", "attendance:delete", "members:view"}, "all", false, &uid);

    // The counter gives each member in one call a different phone number. It restarts at 0, so a
    // second call would repeat the numbers.
    void members(std::initializer_list<std::pair<const char*, const char*>> id_gender) {
        int n = 0;
        for (auto [id, g] : id_gender) {
            fdt::MemberSpec m;
            m.id = id;
            m.gender = g;
            m.phone = "0100000000" + std::to_string(n++);
            fdt::add_member(app, m);
        }
    }
    std::vector<std::string> ids(const Json& list, const char* key = "memberId") {
        std::vector<std::string> out;
        for (const auto& r : list) out.push_back(r[key]);
        return out;
    }
};

TEST_F(AttendanceTest, DailyListIsInclusiveAtBothEndsNewestFirstAndScoped) {
    members({{"a", "male"}, {"b", "female"}});
    // The end is the last millisecond of a 24-hour day: 86,400,000 - 1 after the start. The visits
    // below sit on both bounds and one millisecond outside each, so three of the five belong to
    // the day.
    const int64_t start = at_local("2025-03-01", 0), end = start + 86'399'999;
    std::string gone;
    std::string gone_token = app.user_token({"checkin:create"}, "all", false, &gone);
    fdt::add_visit(app, "a", start - 1);
    fdt::add_visit(app, "a", start, uid);
    fdt::add_visit(app, "b", start + 5000, gone);
    fdt::add_visit(app, "a", end);
    fdt::add_visit(app, "a", end + 1);
    // The user is removed after the visit was recorded, leaving a visit whose recorder can no
    // longer be looked up. The row must stay in the list with a null name.
    app.exec("DELETE FROM sessions WHERE user_id = '" + gone + "'; DELETE FROM users WHERE id = '" + gone + "'");

    Json all = app.call("get_daily_attendance", {{"token", token}, {"startTimestamp", start}, {"endTimestamp", end}});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["timestamp"], end);
    EXPECT_EQ(all[1]["memberId"], "b");
    EXPECT_TRUE(all[1]["userName"].is_null());  // the recording user was deleted
    EXPECT_EQ(all[2]["timestamp"], start);
    EXPECT_EQ(all[2]["userName"], fdt::str(app, "SELECT full_name FROM users WHERE id = '" + uid + "'"));
    EXPECT_EQ(all[2]["memberName"], "Name a");
    EXPECT_EQ(all[2]["subscriptionEndDate"], "2025-06-30");
    EXPECT_TRUE(all[2]["memberPhoto"].is_null());

    // A checkin:view key opens the list too, and the caller's gender scope then drops a's visits
    // without an error.
    std::string female = app.user_token({"checkin:view"}, "female");
    Json scoped = app.call("get_daily_attendance", {{"token", female}, {"startTimestamp", start}, {"endTimestamp", end}});
    EXPECT_EQ(ids(scoped), std::vector<std::string>{"b"});
    // A span whose end lies before its start gives an empty list, not an error.
    EXPECT_TRUE(app.call("get_daily_attendance", {{"token", token}, {"startTimestamp", end}, {"endTimestamp", start}})
                    .empty());
    // The refusal names attendance:view even though checkin:view would also do.
    EXPECT_EQ(app.err("get_daily_attendance", {{"token", app.user_token({"members:view"})}, {"startTimestamp", 0},
                                               {"endTimestamp", 1}}),
              "PERMISSION_DENIED:attendance:view");
}

TEST_F(AttendanceTest, WholeGymLogIsCappedOneMemberIsNot) {
    members({{"a", "male"}, {"b", "female"}});
    // Writes 5001 visits for a in one statement, one more than the cap. The table is empty, so row
    // i gets id i as well as timestamp i, which the exact JSON below depends on.
    app.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5001) "
             "INSERT INTO attendance_logs (member_id, timestamp, method) SELECT 'a', i, 'manual' FROM n");
    fdt::add_visit(app, "b", 1'000'000);
    // There are 5002 visits in all, so the cap leaves out the two oldest.
    Json all = app.call("get_attendance_logs", {{"token", token}});
    ASSERT_EQ(all.size(), 5000u);
    EXPECT_EQ(all[0]["memberId"], "b");  // newest first
    // An explicit null `memberId` means the whole gym, the same as leaving it out.
    EXPECT_EQ(app.call("get_attendance_logs", {{"token", token}, {"memberId", nullptr}}).size(), 5000u);
    Json mine = app.call("get_attendance_logs", {{"token", token}, {"memberId", "a"}});
    EXPECT_EQ(mine.size(), 5001u);
    EXPECT_EQ(mine[0], Json::parse(R"({"id":5001,"memberId":"a","timestamp":5001,"method":"manual"})"));

    std::string female = app.user_token({"members:view"}, "female");
    // The gym-wide log filters by gender silently, leaving b's single visit, while naming a member
    // of the other gender is refused outright.
    EXPECT_EQ(app.call("get_attendance_logs", {{"token", female}}).size(), 1u);
    EXPECT_EQ(app.err("get_attendance_logs", {{"token", female}, {"memberId", "a"}}),
              "You're not allowed to see this member's data");
}

TEST_F(AttendanceTest, DeleteKeepsSessionsAndAuditsEveryCall) {
    fdt::MemberSpec m;
    m.sessions_total = 10;
    m.sessions_used = 3;
    fdt::add_member(app, m);
    fdt::add_visit(app, "m1", 100);
    // `count` returns the number a query yields, so it also serves to read the id of the single
    // visit.
    int64_t id = app.count("SELECT id FROM attendance_logs");
    // The second round finds no visit left but still succeeds with null, so repeating a delete
    // does no harm to the caller.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(app.call("delete_attendance", {{"token", token}, {"id", id}}).is_null());
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM attendance_logs"), 0);
    // Deleting a visit does not hand back a session: 3 used stays 3.
    EXPECT_EQ(app.count("SELECT sessions_used FROM members"), 3);
    // Two entries for one visit, since the call that found nothing is audited as well.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'delete_attendance' AND resource_type = "
                        "'attendance' AND resource_id = '" + std::to_string(id) + "'"),
              2);
    EXPECT_EQ(app.err("delete_attendance", {{"token", app.user_token({"attendance:view"})}, {"id", id}}),
              "PERMISSION_DENIED:attendance:delete");
    // The id must be a JSON number; the text "1" is refused with a message that names the
    // argument.
    EXPECT_NE(app.err("delete_attendance", {{"token", token}, {"id", "1"}}).find("`id`"), std::string::npos);
}

TEST_F(AttendanceTest, DeleteRefusesAVisitOfTheOtherGender) {
    fdt::MemberSpec m;  // male by default
    fdt::add_member(app, m);
    fdt::add_visit(app, "m1", 100);
    int64_t id = app.count("SELECT id FROM attendance_logs");
    std::string female = app.user_token({"attendance:delete"}, "female");
    EXPECT_EQ(app.err("delete_attendance", {{"token", female}, {"id", id}}),
              "You're not allowed to see this member's data");
    // The error alone would not show that the visit survived, so the row is counted before a male
    // caller deletes it.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM attendance_logs"), 1);
    std::string male = app.user_token({"attendance:delete"}, "male");
    EXPECT_TRUE(app.call("delete_attendance", {{"token", male}, {"id", id}}).is_null());
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM attendance_logs"), 0);
}

// Adds a leaderboard call to the attendance fixture. A missing limit is left out of the arguments
// so that the command's own default applies, and `tz` is in minutes.
struct LeaderboardTest : AttendanceTest {
    Json board(int64_t from, int64_t to, int64_t tz, std::optional<int64_t> limit = std::nullopt) {
        Json args = {{"token", token}, {"from", from}, {"to", to}, {"tzOffset", tz}};
        if (limit) args["limit"] = *limit;
        return app.call("get_leaderboard", args);
    }
};

TEST_F(LeaderboardTest, DistinctLocalDaysAtTheGivenOffset) {
    members({{"a", "male"}});
    // Midnight in UTC, not local time, so the offset passed to the command is the sole thing that
    // moves the day boundary.
    const int64_t utc_day = *db::parse_date_ms("2025-03-01", 0);
    fdt::add_visit(app, "a", utc_day + 21 * 3'600'000 + 59 * 60'000);
    fdt::add_visit(app, "a", utc_day + 22 * 3'600'000 + 60'000);
    // The visits are at 21:59 and 22:01 UTC. At +120 minutes they fall at 23:59 and 00:01, two
    // days; at +119 at 23:58 and exactly 00:00, still two. At +180 both are past midnight, and at
    // 0 or -60 both are before it, so one day each.
    struct Case {
        int64_t tz, days;
    } cases[] = {{120, 2}, {119, 2}, {0, 1}, {-60, 1}, {180, 1}};
    for (const auto& c : cases) {
        Json b = board(utc_day, utc_day + db::DAY_MS, c.tz);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0]["days"], c.days) << c.tz;
        EXPECT_EQ(b[0]["visits"], 2);
        EXPECT_EQ(b[0]["lastVisit"], utc_day + 22 * 3'600'000 + 60'000);
    }
    // An offset this large is refused with its own message before it can distort the day
    // arithmetic.
    EXPECT_EQ(app.err("get_leaderboard", {{"token", token}, {"from", 0}, {"to", 1}, {"tzOffset", INT64_MAX}}),
              "Invalid time-zone offset");
}

// Short periods rank from the visits of the period, a week and longer from each
// member's visits: both give the same rows, and a removed member's visits count in neither.
TEST_F(LeaderboardTest, ShortAndLongPeriodsRankAlike) {
    members({{"many", "male"}, {"steady", "female"}, {"tie_early", "male"}, {"tie_late", "male"}});
    const int64_t day = db::DAY_MS, d0 = at_local("2025-03-01");
    // Five visits over three days: three on day 0, then one each on days 1 and 2.
    for (int64_t t : {d0, d0 + 60'000, d0 + 120'000, d0 + day, d0 + 2 * day}) fdt::add_visit(app, "many", t);
    for (int64_t i : {0, 3, 6, 9}) fdt::add_visit(app, "steady", d0 + i * day);
    // The two tie members visit on the same days, tie_late one second after tie_early each time,
    // so the time of the last visit is all that separates them.
    fdt::add_visit(app, "tie_early", d0 + day);
    fdt::add_visit(app, "tie_early", d0 + 8 * day);
    fdt::add_visit(app, "tie_late", d0 + day + 1000);
    fdt::add_visit(app, "tie_late", d0 + 8 * day + 1000);
    // Enforcement is lifted so that visits can be stored for an id with no member row. With nine
    // different days, "gone" would lead the longer boards if it were counted.
    app.exec("PRAGMA foreign_keys = OFF");
    for (int64_t i = 0; i < 9; ++i) fdt::add_visit(app, "gone", d0 + i * day);
    app.exec("PRAGMA foreign_keys = ON");

    // Over 6 days steady has days 0 and 3, as its day 6 visit falls exactly on the excluded end.
    // Over 7 days it draws level with many at 3 days, and many leads with 5 visits to 3. Over 10
    // days steady's 4 days win. Starting at day 1, many and both tie members have 2 days and 2
    // visits, so the earliest last visit goes first.
    struct Case {
        int64_t from, to;
        std::vector<std::string> ids;
        std::vector<int64_t> days, visits;
    } cases[] = {
        {d0, d0 + 6 * day, {"many", "steady", "tie_early", "tie_late"}, {3, 2, 1, 1}, {5, 2, 1, 1}},
        {d0, d0 + 7 * day, {"many", "steady", "tie_early", "tie_late"}, {3, 3, 1, 1}, {5, 3, 1, 1}},
        {d0, d0 + 10 * day, {"steady", "many", "tie_early", "tie_late"}, {4, 3, 2, 2}, {4, 5, 2, 2}},
        {d0 + day, d0 + 30 * day, {"steady", "many", "tie_early", "tie_late"}, {3, 2, 2, 2}, {3, 2, 2, 2}},
    };
    // Runs the whole set of cases against the current data. The label tells in a failure which of
    // the two rounds broke.
    auto check = [&](const char* how) {
        for (const auto& c : cases) {
            Json b = board(c.from, c.to, 120);
            EXPECT_EQ(ids(b), c.ids) << how << " " << (c.to - c.from) / day;
            // Bounded by both sizes, so a board with too few or too many rows fails the id
            // comparison without reading past either list.
            for (size_t i = 0; i < b.size() && i < c.days.size(); ++i) {
                EXPECT_EQ(b[i]["days"], c.days[i]) << how << " " << i;
                EXPECT_EQ(b[i]["visits"], c.visits[i]) << how << " " << i;
            }
        }
    };
    check("counted");
    // A member id stored as bytes matches no member; the engine's own query answers then.
    app.exec("PRAGMA foreign_keys = OFF");
    // The visit lies on day 3, inside every case's span, so counting it for a member would change
    // the expected numbers.
    app.exec("INSERT INTO attendance_logs (member_id, timestamp, method) VALUES (X'6d616e79', " +
             std::to_string(d0 + 3 * day) + ", 'manual')");
    app.exec("PRAGMA foreign_keys = ON");
    check("queried");
    // Row 1 of this span is many, whose last visit must still be day 2, not the day 3 visit just
    // added.
    EXPECT_EQ(board(d0 + day, d0 + 30 * day, 120)[1]["lastVisit"], d0 + 2 * day);
    // The limit cuts after ranking, so it keeps the two best rows.
    EXPECT_EQ(ids(board(d0, d0 + 10 * day, 120, 2)), (std::vector<std::string>{"steady", "many"}));
}

// Many members' visits interleaved in time: each member's days and visits add up however
// far apart its visits are read.
TEST_F(LeaderboardTest, CountsInterleavedVisitsOfManyMembers) {
    const int64_t day = db::DAY_MS, d0 = at_local("2025-03-01");
    members({{"top", "female"}});
    for (int i = 0; i < 40; ++i) {
        fdt::MemberSpec m;
        // Ids start at m10 so that all forty have two digits.
        m.id = "m" + std::to_string(10 + i);
        m.phone = "0120000000" + std::to_string(i);
        fdt::add_member(app, m);
    }
    // The day is the outer loop, so between two visits of one member lie those of the other 39.
    for (int64_t k = 0; k < 3; ++k)
        for (int i = 0; i < 40; ++i) fdt::add_visit(app, "m" + std::to_string(10 + i), d0 + k * day + i * 1000);
    for (int64_t k = 0; k < 4; ++k) fdt::add_visit(app, "top", d0 + k * day + 500);
    // This visit puts top first over 3 days. There it ties with the others at 3 days, and its last
    // visit is 500 ms later than m10's, so it needs its 4 visits against their 3.
    fdt::add_visit(app, "top", d0 + 600);   // a second visit on its first day
    // The 3-day span ends before top's fourth day, which begins its visit 500 ms past that end;
    // the 10-day span includes it.
    for (int64_t span : {3 * day, 10 * day}) {   // counted from the visits, and from each member's
        Json b = board(d0, d0 + span, 120);
        ASSERT_EQ(b.size(), 10u);
        EXPECT_EQ(b[0]["memberId"], "top");
        EXPECT_EQ(b[0]["days"], span > 3 * day ? 4 : 3);
        for (size_t i = 1; i < b.size(); ++i) {
            // The others are level on days and visits, so they rank by last visit, one second
            // apart: row 1 is m10 and row 9 is m18. The default limit of 10 cuts off the rest.
            EXPECT_EQ(b[i]["memberId"], "m" + std::to_string(9 + i));
            EXPECT_EQ(b[i]["days"], 3);
            EXPECT_EQ(b[i]["visits"], 3);
            EXPECT_EQ(b[i]["lastVisit"], d0 + 2 * day + int64_t(i - 1) * 1000);
        }
    }
}

TEST_F(LeaderboardTest, OrderSpanEndsAndLimit) {
    members({{"three_one_day", "male"}, {"two_days", "female"}, {"late", "male"}, {"early", "male"}});
    const int64_t d1 = at_local("2025-03-01"), d2 = at_local("2025-03-02");
    // Three visits on one day must rank below two visits on two days, because days count before
    // visits.
    for (int i = 0; i < 3; ++i) fdt::add_visit(app, "three_one_day", d1 + i * 60'000);
    fdt::add_visit(app, "two_days", d1);
    fdt::add_visit(app, "two_days", d2);
    // Same days and visits: the earlier latest visit ranks higher.
    fdt::add_visit(app, "late", d1);
    fdt::add_visit(app, "late", d2 + 5000);
    fdt::add_visit(app, "early", d1);
    fdt::add_visit(app, "early", d2 + 1000);
    // The end is placed 1000 ms after late's last visit so that the excluded bound doesn't drop
    // it.
    Json b = board(d1, d2 + 6000, 120);
    EXPECT_EQ(ids(b), (std::vector<std::string>{"two_days", "early", "late", "three_one_day"}));
    EXPECT_EQ(b[3]["visits"], 3);
    EXPECT_EQ(b[3]["days"], 1);
    EXPECT_EQ(b[0]["name"], "Name two_days");

    // `from` counts, `to` does not.
    EXPECT_EQ(ids(board(d2 + 1000, d2 + 5000, 120)), std::vector<std::string>{"early"});

    // Adds 120 members to the four above, enough for the highest limit to show. Their visits are
    // stored at timestamp 1000, so they appear when a board starts at 0 and stay out of those
    // starting at `d1`.
    app.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
             "INSERT INTO members (id, full_name, gender, phone_number, subscription_price, subscription_start_date, "
             "subscription_end_date) SELECT 'x' || i, 'X', 'male', '0', 0, '2025-01-01', '2025-12-31' FROM n");
    app.exec("INSERT INTO attendance_logs (member_id, timestamp, method) SELECT id, 1000, 'manual' FROM members "
             "WHERE id LIKE 'x%'");
    // No limit gives 10 rows, anything below 1 is raised to 1, and 500 is lowered to 100 although
    // 124 members qualify.
    struct Case {
        std::optional<int64_t> limit;
        size_t rows;
    } cases[] = {{std::nullopt, 10}, {0, 1}, {-4, 1}, {1, 1}, {50, 50}, {100, 100}, {500, 100}};
    for (const auto& c : cases) EXPECT_EQ(board(0, d2 + 6000, 120, c.limit).size(), c.rows);

    // Every gender, whoever asks; any one of the four keys is enough.
    for (const char* key : {"dashboard:view", "reports:view", "checkin:view", "members:view"}) {
        // The caller is limited to males, yet the leader expected is a female member, so the board
        // ignores gender scope.
        std::string t = app.user_token({key}, "male");
        EXPECT_EQ(app.call("get_leaderboard", {{"token", t}, {"from", d1}, {"to", d2 + 6000}, {"tzOffset", 120}})[0]
                      ["memberId"],
                  "two_days");
    }
    // attendance:view opens the attendance lists but not the board, and the refusal names
    // dashboard:view alone out of the four accepted keys.
    EXPECT_EQ(app.err("get_leaderboard", {{"token", app.user_token({"attendance:view"})}, {"from", 0}, {"to", 1},
                                          {"tzOffset", 120}}),
              "PERMISSION_DENIED:dashboard:view");
}

}  // namespace
