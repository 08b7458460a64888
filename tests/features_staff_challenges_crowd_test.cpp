// Staff attendance, attendance challenges and the crowd meter through the dispatcher.
#include <gtest/gtest.h>

#include "features_helpers.hpp"

namespace {

using ft::at_local;
using ft::Gym;

// Clock values and stored timestamps here are in milliseconds, so minute arithmetic is multiplied
// by this.
constexpr int64_t MIN = 60'000;

TEST(FeaturesStaff, ClockInOutAndTheDayBoundary) {
    Gym g;
    std::string uid;
    std::string me = g.app.user_token({}, "all", false, &uid);
    // The token is written into whatever arguments the caller passes, so a call such as
    // clock({{"tzOffset", 180}}) differs from a plain one in nothing but the offset.
    auto clock = [&](Json a = Json::object()) {
        a["token"] = me;
        return g.app.call("clock_in_out", a);
    };
    // Null while the user has no open row; otherwise the check-in instant of that row. The
    // comparison with g.clock.now below holds because the test clock stands still until it is
    // advanced.
    auto state = [&] { return g.app.call("my_clock_state", {{"token", me}}); };
    EXPECT_TRUE(state().is_null());
    EXPECT_EQ(clock(), "in");
    EXPECT_EQ(state(), g.clock.now);
    g.clock.advance(MIN);
    EXPECT_EQ(clock(), "out");
    EXPECT_TRUE(state().is_null());
    // A third press after a closed pair opens a second row under the same date, so user and date
    // together do not identify an attendance row. The count below is therefore 2.
    EXPECT_EQ(clock(), "in");
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM staff_attendance WHERE date = '2025-01-10'"), 2);

    // Open at 23:50, and at 00:10 the next local day opens a new row.
    g.clock.set(at_local("2025-01-10", 23, 50));
    // The row opened by the last press is still open. Without this delete the 23:50 press would
    // close it and return "out".
    g.app.exec("DELETE FROM staff_attendance");
    EXPECT_EQ(clock(), "in");
    g.clock.set(at_local("2025-01-11", 0, 10));
    // The row left open on the 10th is neither closed nor reused: the answer is "in", and both
    // rows are still without a check_out.
    EXPECT_EQ(clock(), "in");
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM staff_attendance WHERE check_out IS NULL"), 2);

    // tzOffset 180: 06:20 UTC is 09:20 local, stored under the local date.
    g.app.exec("DELETE FROM staff_attendance");
    // The base is UTC midnight, so the instant is the same whatever offset the request sends. At
    // UTC+2 it would be 08:20, before the 09:00 shift; the 20 late minutes expected below appear
    // only if the request's 180 minutes are used.
    g.clock.set(*db::parse_date_ms("2025-01-12", 0) + 6 * 60 * MIN + 20 * MIN);
    EXPECT_EQ(clock({{"tzOffset", 180}}), "in");
    EXPECT_EQ(g.str("SELECT date FROM staff_attendance"), "2025-01-12");
    // Converting this many minutes to milliseconds would overflow 64 bits, so the call has to
    // refuse the value before using it in arithmetic.
    EXPECT_EQ(g.err("clock_in_out", {{"tzOffset", INT64_MAX}}), "Invalid time-zone offset");
    // The shift is saved after the clock-in, and the listing still has to show lateness against
    // it.
    g.call("set_user_shift", {{"userId", uid}, {"shiftStart", "09:00"}});
    auto rows = g.call("get_staff_attendance", {{"fromDate", "2025-01-12"}, {"toDate", "2025-01-12"}, {"tzOffset", 180}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["lateMin"], 20);
    EXPECT_TRUE(rows[0]["checkOut"].is_null());
    // An open row reports 0 worked minutes, not the time elapsed so far.
    EXPECT_EQ(rows[0]["minutes"], 0);
}

TEST(FeaturesStaff, LatenessWorkedMinutesAndDeletedUsers) {
    Gym g;
    std::string uid;
    g.app.user_token({}, "all", false, &uid);
    // Inserts straight into the table, so the tests can combine dates, users and times freely,
    // including a user id that has no account and instants that do not match the date column.
    auto row = [&](const std::string& id, const std::string& user, const std::string& date, int64_t in, int64_t out) {
        db::exec(g.app.conn(), "INSERT INTO staff_attendance (id, user_id, date, check_in, check_out) VALUES (?1, ?2, ?3, ?4, ?5)",
                 {id, user, date, in, out});
    };
    struct Case {
        const char* shift;
        int64_t hour, minute, late;
    };
    // Lateness is clock-in minus shift start in minutes, with 0 as its floor: 08:55 against 09:00
    // gives 0, not -5. Texts that do not read as hour:minute (no colon, a third part, an inner
    // space, an hour too large for an integer) give 0 as well. Signs do read: "+9:-5" is 9 * 60 -
    // 5 = 535, and 09:20 is 560, hence 25.
    const std::vector<Case> cases = {{"09:00", 9, 20, 20}, {"09:00", 8, 55, 0}, {"0900", 9, 20, 0},
                                     {"09:00:00", 9, 20, 0}, {"+9:-5", 9, 20, 25}, {"9: 00", 9, 20, 0},
                                     {"99999999999999999999:00", 9, 20, 0}};
    for (const auto& c : cases) {
        g.app.exec("DELETE FROM staff_attendance");
        g.call("set_user_shift", {{"userId", uid}, {"shiftStart", c.shift}});
        int64_t in = at_local("2025-01-09", c.hour, c.minute);
        // The stay is 8 h 59 min 59 s. Worked minutes are whole minutes with the rest dropped, so
        // 480 + 59 = 539 is expected rather than 540.
        row("r1", uid, "2025-01-09", in, in + 8 * 60 * MIN + 59 * MIN + 59'000);
        auto r = g.call("get_staff_attendance", {{"fromDate", "2025-01-09"}, {"toDate", "2025-01-09"}})[0];
        EXPECT_EQ(r["lateMin"], c.late) << c.shift;
        EXPECT_EQ(r["minutes"], 539);
    }
    // An empty text is stored as NULL, so "no shift" has a single form in the column; the null
    // sent further down clears the shift in the same way.
    g.call("set_user_shift", {{"userId", uid}, {"shiftStart", ""}});
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM users WHERE shift_start IS NOT NULL"), 0);
    g.call("set_user_shift", {{"userId", uid}, {"shiftStart", "10:00"}});
    // The reply maps user id to shift and leaves out users without one. Once the shift is cleared
    // it is an empty object, not null.
    EXPECT_EQ(g.call("get_user_shifts"), Json({{uid, "10:00"}}));
    g.call("set_user_shift", {{"userId", uid}, {"shiftStart", nullptr}});
    EXPECT_EQ(g.call("get_user_shifts"), Json::object());

    // Newest date first, then by clock-in; a deleted user's rows are listed as "—".
    g.app.exec("DELETE FROM staff_attendance");
    row("a", uid, "2025-01-08", 300, 400);
    // 100,000 - 200 = 99,800 ms, which is one whole minute; the other 39.8 seconds are dropped.
    row("b", "gone-user", "2025-01-09", 200, 100'000);
    row("c", uid, "2025-01-09", 100, 200);
    // Dated one day after toDate, so it must be missing from the list. The rows of the 9th do
    // appear, which makes toDate inclusive.
    row("d", uid, "2025-01-10", 0, 0);
    auto list = g.call("get_staff_attendance", {{"fromDate", "2025-01-08"}, {"toDate", "2025-01-09"}});
    ASSERT_EQ(list.size(), 3u);
    // Rows "b" and "c" share the date 2025-01-09, and the earlier check-in comes first although it
    // was inserted later.
    EXPECT_EQ(list[0]["checkIn"], 100);
    EXPECT_EQ(list[1]["name"], "—");
    EXPECT_EQ(list[1]["minutes"], 1);
    EXPECT_EQ(list[2]["date"], "2025-01-08");
    EXPECT_EQ(list[0]["name"], g.str("SELECT full_name FROM users WHERE id = '" + uid + "'"));
}

// Places the clock on 2025-01-20, inside the January periods used below. Visits take explicit
// instants, so they do not depend on that date.
struct ChallengeGym : Gym {
    ChallengeGym() : Gym("2025-01-20") {}
    void visit(const std::string& m, int64_t ts) { fdt::add_visit(app, m, ts); }
};

TEST(FeaturesChallenges, StandingsCountLocalDaysInThePeriod) {
    ChallengeGym g;
    // Sent without an id, which creates a challenge. The title has spaces around it because saving
    // trims it, as the check for "January" shows.
    g.call("save_challenge", {{"title", " January "}, {"target", 3}, {"startDate", "2025-01-01"},
                              {"endDate", "2025-01-31"}, {"prize", "A shaker"}});
    g.member("m1");
    // UTC midnight at the start of 5 January. Adding 23:30 gives 01:30 on 6 January at UTC+2, so
    // this visit and the next one are two visits on one local day.
    const int64_t utc6 = *db::parse_date_ms("2025-01-05", 0);
    g.visit("m1", utc6 + 23 * 60 * MIN + 30 * MIN);                  // 23:30 UTC: local 01-06
    g.visit("m1", at_local("2025-01-06", 10));                       // same local day
    // Both ends of the period are local midnights. The first instant of 1 January counts and the
    // first instant of 1 February does not, so the end date covers its whole day and the following
    // midnight is excluded.
    g.visit("m1", *db::parse_date_ms("2025-01-01", 120));            // first instant of the period
    g.visit("m1", *db::parse_date_ms("2025-02-01", 120));            // first instant after it
    // 55 members with three days each reach the target of 3, so 55 have completed and m1 makes 56
    // participants. The ids w100 to w154 have equal length, which makes text order the same as
    // number order.
    for (int i = 0; i < 55; ++i) {
        std::string id = "w" + std::to_string(100 + i);
        g.member(id);
        for (int d = 10; d < 13; ++d) g.visit(id, at_local("2025-01-" + std::to_string(d)));
    }
    auto list = g.call("get_challenges");
    ASSERT_EQ(list.size(), 1u);
    auto& c = list[0];
    EXPECT_EQ(c["title"], "January");
    EXPECT_EQ(c["prize"], "A shaker");
    EXPECT_EQ(c["participants"], 56);
    EXPECT_EQ(c["completed"], 55);
    // Participants and completed count everybody; the list of leaders is what stops at 50.
    ASSERT_EQ(c["leaders"].size(), 50u);
    // Most days first, then by name; the member with 2 days is beyond the first 50.
    g.member("top");
    // Four days against everyone else's three put this member first. The 49 places left go to w100
    // up to w148, which is why index 49 holds w148.
    for (int d = 10; d < 14; ++d) g.visit("top", at_local("2025-01-" + std::to_string(d)));
    auto ranked = g.call("get_challenges")[0];
    EXPECT_EQ(ranked["participants"], 57);
    EXPECT_EQ(ranked["completed"], 56);
    EXPECT_EQ(ranked["leaders"][0]["memberId"], "top");
    EXPECT_EQ(ranked["leaders"][0]["progress"], 4);
    EXPECT_EQ(ranked["leaders"][1]["name"], "Name w100");
    EXPECT_EQ(ranked["leaders"][49]["name"], "Name w148");
    for (const auto& l : ranked["leaders"]) EXPECT_NE(l["memberId"], "m1");
    g.app.exec("DELETE FROM attendance_logs WHERE member_id = 'top'");
    // Fixes the number of fields in a challenge entry, so adding or dropping one in the reply also
    // means changing this figure.
    EXPECT_EQ(c.size(), 9u);

    // With the others' visits gone, m1 surfaces with 2 days: 1 January, and 6 January counted once
    // for its two visits. Comparing whole objects also fixes the exact fields of a leader.
    g.app.exec("DELETE FROM attendance_logs WHERE member_id <> 'm1'");
    auto only = g.call("get_challenges")[0]["leaders"];
    EXPECT_EQ(only, Json::array({{{"memberId", "m1"}, {"name", "Name m1"}, {"phone", "010m1"}, {"progress", 2}}}));
}

// Standings come from one pass over all the periods' visits, or, when a period does not
// start at a midnight (a start date that does not read), from one grouped statement per
// challenge: the two agree, and a removed member's visits count in neither.
TEST(FeaturesChallenges, ShortAndLongPeriodsStandAlike) {
    ChallengeGym g;
    // Both periods start on the 10th but end on the 12th and the 19th, so one visit can count in
    // the long period and not in the short one.
    g.call("save_challenge", {{"title", "Short"}, {"target", 2}, {"startDate", "2025-01-10"}, {"endDate", "2025-01-12"}});
    g.call("save_challenge", {{"title", "Long"}, {"target", 2}, {"startDate", "2025-01-10"}, {"endDate", "2025-01-19"}});
    for (const char* m : {"a", "b", "c"}) g.member(m);
    // Member "a" has two days in the short period and three in the long one. Member "b" has two
    // visits on a single day, which is 1 in both. Member "c" has 1 and 4.
    for (const char* d : {"2025-01-10", "2025-01-11", "2025-01-15"}) g.visit("a", at_local(d));
    g.visit("b", at_local("2025-01-11", 9));
    g.visit("b", at_local("2025-01-11", 18));
    for (const char* d : {"2025-01-12", "2025-01-16", "2025-01-17", "2025-01-18"}) g.visit("c", at_local(d));
    g.visit("c", at_local("2025-01-20"));   // after both periods
    // The id "gone" has no member row, and enforced foreign keys could refuse its visits. Its days
    // would give it 3 in the short period and 4 in the long one, so counting them would visibly
    // change the standings.
    g.app.exec("PRAGMA foreign_keys = OFF");
    for (const char* d : {"2025-01-10", "2025-01-11", "2025-01-12", "2025-01-13"}) g.visit("gone", at_local(d));
    g.app.exec("PRAGMA foreign_keys = ON");
    // The expected entries follow the order of the reply. Completed counts those at the target of
    // 2: "c" and "a" in the long period, "a" alone in the short one. There "b" and "c" tie on 1
    // and are ordered by name.
    struct Case {
        const char* title;
        int64_t participants, completed;
        std::vector<std::pair<std::string, int64_t>> leaders;
    } cases[] = {{"Long", 3, 2, {{"c", 4}, {"a", 3}, {"b", 1}}}, {"Short", 3, 1, {{"a", 2}, {"b", 1}, {"c", 1}}}};
    auto check = [&](const Json& list, size_t first) {
        for (size_t i = 0; i < 2; ++i) {
            const auto& c = cases[i];
            const Json& got_ch = list[first + i];
            EXPECT_EQ(got_ch["title"], c.title);
            EXPECT_EQ(got_ch["participants"], c.participants) << c.title;
            EXPECT_EQ(got_ch["completed"], c.completed) << c.title;
            // Collected as ordered pairs, so a wrong order fails as well as a wrong count.
            std::vector<std::pair<std::string, int64_t>> got;
            for (const auto& l : got_ch["leaders"]) got.emplace_back(l["memberId"], l["progress"]);
            EXPECT_EQ(got, c.leaders) << c.title;
        }
    };
    auto list = g.call("get_challenges");
    ASSERT_EQ(list.size(), 2u);
    check(list, 0);
    // From the start of time to the end of 2024: none of the visits. Its start sorts last.
    g.call("save_challenge", {{"title", "Undated"}, {"target", 1}, {"startDate", "2024"}, {"endDate", "2024-12-31"}});
    // The one visit that falls inside the undated challenge, hence its single participant. It lies
    // before both other periods, so their figures must not move.
    g.visit("a", at_local("2024-12-31"));
    list = g.call("get_challenges");
    ASSERT_EQ(list.size(), 3u);
    // The same expectations are checked again now that a period with an unreadable start is in the
    // list.
    check(list, 0);
    EXPECT_EQ(list[2]["title"], "Undated");
    EXPECT_EQ(list[2]["participants"], 1);
}

TEST(FeaturesChallenges, SaveValidatesAndUpdatesInPlace) {
    ChallengeGym g;
    struct Bad {
        const char* title;
        int64_t target;
        const char* start;
        const char* end;
    };
    // Dates are compared as text: "2025-01-0" is refused because it sorts before "2025-01-01". A
    // title of blanks counts as empty, and a target has to be at least 1.
    for (Bad b : {Bad{"  ", 5, "2025-01-01", "2025-01-31"}, Bad{"T", 0, "2025-01-01", "2025-01-31"},
                  Bad{"T", -1, "2025-01-01", "2025-01-31"}, Bad{"T", 5, "2025-01-31", "2025-01-30"},
                  Bad{"T", 5, "2025-01-01", "2025-01-0"}})
        EXPECT_EQ(g.err("save_challenge", {{"title", b.title}, {"target", b.target}, {"startDate", b.start}, {"endDate", b.end}}),
                  "The challenge details are incomplete")
            << b.title << b.target << b.end;
    {
        ft::Language ar(false);
        // "a" sorts before "b" and the target is positive, so the empty title alone causes the
        // refusal, here in Arabic.
        EXPECT_EQ(g.err("save_challenge", {{"title", ""}, {"target", 5}, {"startDate", "a"}, {"endDate", "b"}}),
                  "بيانات التحدي ناقصة");
    }
    // A null id creates a challenge, as an empty one does further down. Start and end may be the
    // same date, which makes a period of one day.
    g.call("save_challenge", {{"id", nullptr}, {"title", "One day"}, {"target", 1}, {"startDate", "2025-01-20"},
                              {"endDate", "2025-01-20"}});
    std::string id = g.str("SELECT id FROM challenges");
    // An unknown id neither fails nor creates a row; the final count of 1 would be 2 otherwise.
    g.call("save_challenge", {{"id", "missing"}, {"title", "X"}, {"target", 1}, {"startDate", "a"}, {"endDate", "b"}});
    g.call("save_challenge", {{"id", id}, {"title", "Renamed"}, {"target", 2}, {"startDate", "2025-01-20"},
                              {"endDate", "2025-01-21"}, {"prize", ""}});
    // The kind was not sent in any call, so 'visits' is what saving fills in. An empty prize is
    // kept as an empty text.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM challenges WHERE title = 'Renamed' AND kind = 'visits' AND prize = ''"), 1);
    g.call("save_challenge", {{"id", ""}, {"title", "Second"}, {"target", 2}, {"startDate", "2025-02-01"},
                              {"endDate", "2025-02-28"}});
    EXPECT_EQ(g.call("get_challenges")[0]["title"], "Second");  // latest start first
    g.call("delete_challenge", {{"id", id}});
    // Deleting an id that does not exist passes without an error and leaves the remaining
    // challenge alone.
    g.call("delete_challenge", {{"id", "nope"}});
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM challenges"), 1);
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM audit_logs"), 0);
}

TEST(FeaturesChallenges, ListIsTheTwentyFourLatestAndSixtyDaysShowSixty) {
    ChallengeGym g;
    for (int i = 0; i < 26; ++i) {
        char start[16];
        // The year written here is discarded: start + 4 keeps "-MM-01", and the real year is 2023
        // + i / 12. The 26 starts therefore run from 2023-01-01 to 2025-02-01, and the latest 24
        // end at i = 2, which is 2023-03-01.
        std::snprintf(start, sizeof start, "2023-%02d-01", i % 12 + 1);
        g.call("save_challenge", {{"title", "C" + std::to_string(i)}, {"target", 20},
                                  {"startDate", std::to_string(2023 + i / 12) + std::string(start + 4)},
                                  {"endDate", "2026-12-31"}});
    }
    g.member("m1");
    // Sixty consecutive days, from 1 November to 30 December 2024.
    for (int d = 0; d < 60; ++d) g.visit("m1", at_local(db::add_days_str("2024-11-01", d)));
    auto list = g.call("get_challenges");
    ASSERT_EQ(list.size(), 24u);
    EXPECT_EQ(list[0]["startDate"], "2025-02-01");
    EXPECT_TRUE(list[0]["leaders"].empty());  // starts after the visits
    EXPECT_EQ(list[23]["startDate"], "2023-03-01");
    // Progress is not cut off at the target of 20; the member shows all 60 days and still counts
    // once as completed.
    EXPECT_EQ(list[23]["leaders"][0]["progress"], 60);
    EXPECT_EQ(list[23]["completed"], 1);
}

// The clock stands at a chosen hour of the day, and m0 exists from the start so that visits have a
// member to belong to.
struct CrowdGym : Gym {
    explicit CrowdGym(int64_t hour = 5, int64_t minute = 0) : Gym("2025-01-10") {
        clock.set(at_local("2025-01-10", hour, minute));  // a Friday
        member("m0");
    }
    Json crowd(Json a = Json::object()) { return call("get_crowd", std::move(a)); }
};

TEST(FeaturesCrowd, InsideLevelsAndSettings) {
    struct Case {
        int inside;
        const char* cap;
        int64_t pct;
        const char* level;
    };
    // The pairs sit on either side of the limits: 11 of 60 is 18% and quiet, 12 is 20% and normal;
    // 47 is 78% and busy, 48 is 80% and packed. Above capacity the percentage stays at 100. A
    // capacity of 0 or below still gives 100% for one person instead of a division by zero, and
    // one that is not a number falls back to a default of which one person is 1%.
    for (Case c : {Case{11, "60", 18, "quiet"}, Case{12, "60", 20, "normal"}, Case{47, "60", 78, "busy"},
                   Case{48, "60", 80, "packed"}, Case{150, "60", 100, "packed"}, Case{1, "0", 100, "packed"},
                   Case{1, "-5", 100, "packed"}, Case{1, "abc", 1, "quiet"}}) {
        CrowdGym g;
        db::set_setting(g.app.conn(), "gym_capacity", c.cap);
        for (int i = 0; i < c.inside; ++i) {
            std::string id = "in" + std::to_string(i);
            g.member(id);
            fdt::add_visit(g.app, id, g.clock.now - 5 * MIN);
            fdt::add_visit(g.app, id, g.clock.now - 4 * MIN);  // counted once
        }
        auto r = g.crowd();
        EXPECT_EQ(r["inside"], c.inside);
        EXPECT_EQ(r["pct"], c.pct) << c.inside << " of " << c.cap;
        EXPECT_EQ(r["level"], c.level) << c.inside << " of " << c.cap;
    }
    struct Stay {
        const char* setting;
        int64_t minutes;
    };
    // The stay setting is held between 30 and 240 minutes, and text that is not a number gives 90.
    // The second field is the stay that should result, not the one stored.
    for (Stay s : {Stay{"10", 30}, Stay{"500", 240}, Stay{"abc", 90}, Stay{"120", 120}}) {
        CrowdGym g;
        db::set_setting(g.app.conn(), "avg_stay_min", s.setting);
        fdt::add_visit(g.app, "m0", g.clock.now - s.minutes * MIN);
        g.member("m1");
        // One millisecond past the stay, so this member has left, while m0 at exactly the stay is
        // still inside. That makes the expected count 1.
        fdt::add_visit(g.app, "m1", g.clock.now - s.minutes * MIN - 1);
        EXPECT_EQ(g.crowd()["inside"], 1) << s.setting;
    }
}

TEST(FeaturesCrowd, ExpectationsPeakAndQuietHours) {
    CrowdGym g;  // 05:00 on a Friday
    // Steps back in whole weeks, so each of these visits falls on a Friday like the current day,
    // at a quarter past the given hour.
    auto on_friday = [&](int weeks_back, int64_t hour) {
        fdt::add_visit(g.app, "m0", at_local(db::add_days_str("2025-01-10", -7 * weeks_back), hour, 15));
    };
    on_friday(1, 8);
    for (int w = 1; w <= 4; ++w) on_friday(w, 9);
    for (int w = 1; w <= 5; ++w) on_friday(w, 10);
    for (int w = 1; w <= 5; ++w) on_friday(w, 20);
    on_friday(9, 11);                                                      // beyond 56 days
    fdt::add_visit(g.app, "m0", at_local("2025-01-09", 11));               // a Thursday
    auto r = g.crowd();
    ASSERT_EQ(r["today"].size(), 24u);
    // The expectation is the number of visits in that hour divided by the 8 Fridays in 56 days, to
    // one decimal: 1 / 8 = 0.125 gives 0.1, 4 / 8 gives 0.5 and 5 / 8 = 0.625 gives 0.6.
    EXPECT_EQ(r["today"][8], Json({{"hour", 8}, {"expected", 0.1}}));
    EXPECT_EQ(r["today"][9]["expected"], 0.5);
    EXPECT_EQ(r["today"][10]["expected"], 0.6);
    // Both visits at 11 must be ignored, one for its age and the other for its weekday.
    EXPECT_EQ(r["today"][11]["expected"], 0.0);
    EXPECT_EQ(r["peakHour"], 20);  // the later of two equal peaks
    // The three earliest coming hours with the lowest expectation, here 0; hours 8 to 10 have
    // visits and are passed over. Hour 6 is also empty and still ahead but is not offered.
    EXPECT_EQ(r["bestHours"], Json::array({7, 11, 12}));

    struct Late {
        int64_t hour;
        Json best;
    };
    // Suggestions lie after the current hour: at 22:10 only 23 is left, and at 23:10 the list is
    // empty rather than null. With no visits there is no peak hour either.
    for (Late l : {Late{22, Json::array({23})}, Late{23, Json::array()}}) {
        CrowdGym h(l.hour, 10);
        auto q = h.crowd();
        EXPECT_EQ(q["bestHours"], l.best) << l.hour;
        EXPECT_TRUE(q["peakHour"].is_null());
    }
}

TEST(FeaturesCrowd, OffsetMovesVisitsAcrossMidnight) {
    CrowdGym g;
    // Monday 2025-01-06 21:30 UTC is Tuesday 00:30 at UTC+3.
    fdt::add_visit(g.app, "m0", *db::parse_date_ms("2025-01-06", 0) + 21 * 60 * MIN + 30 * MIN);
    // Tuesday at both offsets used below, so only the weekday and hour of the visit change between
    // the two calls.
    g.clock.set(*db::parse_date_ms("2025-01-14", 0) + 10 * 60 * MIN);  // Tuesday
    auto r = g.crowd({{"tzOffset", 180}});
    // One visit over the 8 past Tuesdays is 0.125, shown as 0.1.
    EXPECT_EQ(r["today"][0]["expected"], 0.1);
    EXPECT_TRUE(r["peakHour"].is_null());  // hour 0 is outside the open hours
    EXPECT_EQ(g.crowd()["today"][23]["expected"], 0.0);  // at UTC+2 it was Monday 23:30
    EXPECT_EQ(g.err("get_crowd", {{"tzOffset", INT64_MIN}}), "Invalid time-zone offset");
}

}  // namespace
