// The challenge progress that check-in reports: which challenge runs today, how
// visit days are counted at UTC+2, and which visit completes it.
#include <gtest/gtest.h>

#include "features/challenges.hpp"
#include "members_frontdesk_helpers.hpp"

namespace {

using fdt::at_local;

// Asks `active_challenge_progress` about one member, `m1`, with the clock fixed at 2025-03-10.
// Each test inserts challenges and visits first and then calls `progress`, since the result is
// worked out from the stored rows and the clock. The clock is declared before the app so that it
// is already fixed when the app is built.
struct ChallengeProgressTest : ::testing::Test {
    fx::FixedClock clock{at_local("2025-03-10")};
    fx::TestApp app;
    void SetUp() override { fdt::add_member(app, {}); }
    // Writes the row with plain SQL, so a test can also store a date that does not parse.
    void challenge(const std::string& id, const std::string& title, int64_t target, const std::string& start,
                   const std::string& end) {
        db::exec(app.conn(),
                 "INSERT INTO challenges (id, title, kind, target, start_date, end_date, created_at) "
                 "VALUES (?1, ?2, 'visits', ?3, ?4, ?5, 0)",
                 {id, title, target, start, end});
    }
    // The visit must already be stored when this is called; `new_visit` only tells whether the
    // current check-in is the one that added it.
    std::optional<features::ChallengeProgress> progress(bool new_visit = true) {
        return features::active_challenge_progress(app.conn(), "m1", new_visit);
    }
};

TEST_F(ChallengeProgressTest, NoneWithoutARunningChallenge) {
    EXPECT_FALSE(progress());
    // The two challenges miss 2025-03-10 by one day each: one ends on the 9th, the other starts on
    // the 11th.
    challenge("old", "Feb", 5, "2025-02-01", "2025-03-09");
    challenge("soon", "Apr", 5, "2025-03-11", "2025-04-30");
    EXPECT_FALSE(progress());
}

TEST_F(ChallengeProgressTest, LatestStartWinsAndDaysAreCountedAtUtcPlusTwo) {
    challenge("wide", "Quarter", 50, "2025-01-01", "2025-03-31");
    challenge("march", "March", 4, "2025-03-01", "2025-03-31");
    // The offset is in minutes, so local midnight of 1 March is 22:00 UTC on 28 February.
    const int64_t midnight = *db::parse_date_ms("2025-03-01", 120);
    fdt::add_visit(app, "m1", midnight - 1);            // 2025-02-28 local: outside
    fdt::add_visit(app, "m1", midnight);                // 03-01
    fdt::add_visit(app, "m1", midnight + 3'600'000);    // 03-01 again
    fdt::add_visit(app, "m1", at_local("2025-03-01", 23, 30));  // 21:30 UTC, still 03-01 local
    fdt::add_visit(app, "m1", at_local("2025-03-02", 0, 30));   // 22:30 UTC on 03-01, 03-02 local
    auto p = progress();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->title, "March");
    EXPECT_EQ(p->target, 4);
    // Of five visits the first is out of range, the next three share 1 March and the last falls on
    // 2 March, which leaves 2 days.
    EXPECT_EQ(p->progress, 2);
    EXPECT_FALSE(p->justCompleted);
}

TEST_F(ChallengeProgressTest, OnlyTheFirstVisitOfTheDayReachingTheTargetCompletes) {
    challenge("c", "Ten days", 2, "2025-03-01", "2025-03-31");
    fdt::add_visit(app, "m1", at_local("2025-03-05"));
    fdt::add_visit(app, "m1", clock.now);
    // The days are 5 and 10 March, so today's visit brings the count to exactly 2.
    EXPECT_TRUE(progress(true)->justCompleted);
    EXPECT_FALSE(progress(false)->justCompleted);  // a duplicate check-in
    fdt::add_visit(app, "m1", clock.now + 60'000);
    EXPECT_FALSE(progress(true)->justCompleted);   // second visit that day
    fdt::add_visit(app, "m1", at_local("2025-03-11"));
    // The clock moves to the 11th as well, so the third day is a first visit of its day and only
    // the passed target keeps it from completing.
    clock.set(at_local("2025-03-11"));
    auto later = progress(true);
    EXPECT_EQ(later->progress, 3);
    EXPECT_FALSE(later->justCompleted);            // past the target
}

TEST_F(ChallengeProgressTest, UnreadableDatesAndBrokenTablesNeverFail) {
    challenge("c", "Open", 3, "2025-03-01", "2025-99");  // end does not parse: no upper bound
    fdt::add_visit(app, "m1", at_local("2099-01-01"));
    EXPECT_EQ(progress()->progress, 1);
    app.exec("DROP TABLE challenges");
    // A failing query gives an empty result instead of an exception.
    EXPECT_FALSE(progress());
}

}  // namespace
