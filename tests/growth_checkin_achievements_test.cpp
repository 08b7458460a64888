// Streak weeks and the badges a check-in earns.
#include <gtest/gtest.h>

#include <algorithm>

#include "db/i18n.hpp"
#include "growth/achievements.hpp"
#include "members_frontdesk_helpers.hpp"

namespace {

using fdt::at_local;

// 2025-03-01 is a Saturday: the first day of a streak week.
const int64_t SAT = at_local("2025-03-01");

// Each case hands compute_achievements an ascending list of visit instants and a chosen `now`, so
// no database is involved. A week starts on Saturday at local midnight and counts once it holds
// two visits, the last argument. The current week can add to a streak but does not break it while
// it is still short: three full weeks plus one visit so far stay at 3, and the second visit makes
// 4.
TEST(ComputeAchievements, StreaksAndWeekBoundaries) {
    // SAT is 10:00 local, so the default hour adds nothing: weeks_ago(3, 1) is 21 days back plus
    // one, the Sunday three weeks earlier at 10:00.
    auto weeks_ago = [](int w, int day, int hour = 10) { return SAT - w * 7 * db::DAY_MS + day * db::DAY_MS + (hour - 10) * 3'600'000; };
    struct Case {
        const char* what;
        std::vector<int64_t> visits;
        int64_t now;
        int64_t streak, best, this_week;
    } cases[] = {
        {"none", {}, SAT, 0, 0, 0},
        {"three full weeks, one visit this week",
         {weeks_ago(3, 0), weeks_ago(3, 1), weeks_ago(2, 0), weeks_ago(2, 1), weeks_ago(1, 0), weeks_ago(1, 1), SAT},
         SAT + 1000, 3, 3, 1},
        {"second visit this week extends it",
         {weeks_ago(3, 0), weeks_ago(3, 1), weeks_ago(2, 0), weeks_ago(2, 1), weeks_ago(1, 0), weeks_ago(1, 1), SAT,
          SAT + 3'600'000},
         SAT + 4'000'000, 4, 4, 2},
        {"a gap ends the current streak, best remains",
         {weeks_ago(9, 0), weeks_ago(9, 1), weeks_ago(8, 0), weeks_ago(8, 1), weeks_ago(7, 0), weeks_ago(7, 1)},
         SAT, 0, 3, 0},
        // Friday 23:30 and Saturday 00:10 local fall in two weeks: neither week has two.
        {"friday night and saturday morning", {SAT - 3'600'000 * 10 - 30 * 60'000, SAT - 10 * 3'600'000 + 10 * 60'000},
         SAT, 0, 0, 1},
    };
    for (const auto& c : cases) {
        auto a = growth::compute_achievements(c.visits, 1, c.now, 120, 2);
        EXPECT_EQ(a.streakWeeks, c.streak) << c.what;
        EXPECT_EQ(a.bestStreak, c.best) << c.what;
        EXPECT_EQ(a.thisWeekVisits, c.this_week) << c.what;
        EXPECT_EQ(a.totalVisits, int64_t(c.visits.size()));
        EXPECT_EQ(a.badges.size(), 12u);
    }
}

// The list holds 20 + 20 + 19 + 1 = 60 visits placed on both sides of the hour limits: 07:59
// counts as early and 08:00 does not, 21:00 counts as night and 20:59 does not.
TEST(ComputeAchievements, EarlyNightAndLoyalBoundaries) {
    std::vector<int64_t> v;
    for (int i = 0; i < 20; ++i) v.push_back(at_local("2025-01-01", 7, 59) + i * db::DAY_MS);  // early
    for (int i = 0; i < 20; ++i) v.push_back(at_local("2025-01-01", 8, 0) + i * db::DAY_MS);   // neither
    for (int i = 0; i < 19; ++i) v.push_back(at_local("2025-01-01", 21, 0) + i * db::DAY_MS);  // night
    v.push_back(at_local("2025-01-30", 20, 59));                                                // neither
    // The visits were appended by hour group, so their dates overlap; sorting restores the
    // ascending order the other cases use.
    std::sort(v.begin(), v.end());
    const int64_t joined = 1'000;
    auto at = [&](int64_t now) { return growth::compute_achievements(v, joined, now, 120, 2); };
    // Returns a copy, so the result stays valid even when the Achievements passed in is a
    // temporary, as in the last check.
    auto badge = [](const growth::Achievements& a, const std::string& key) {
        for (const auto& b : a.badges)
            if (b.key == key) return b;
        return growth::Badge{};
    };
    // 31,536,000,000 ms is exactly 365 days, and one millisecond less is not yet loyal. This `now`
    // lies long before the 2025 visits, which are counted all the same.
    auto a = at(joined + 31'536'000'000);
    EXPECT_TRUE(badge(a, "early").earned);
    EXPECT_EQ(badge(a, "night").progress, 19);
    EXPECT_FALSE(badge(a, "night").earned);
    EXPECT_TRUE(badge(a, "v50").earned);
    EXPECT_EQ(badge(a, "v100").progress, 60);
    EXPECT_TRUE(badge(a, "loyal").earned);
    EXPECT_EQ(badge(a, "loyal").progress, 365);
    EXPECT_EQ(badge(a, "loyal").emoji, "\xF0\x9F\x8E\x96\xEF\xB8\x8F");
    auto before = at(joined + 31'535'999'999);
    EXPECT_FALSE(badge(before, "loyal").earned);
    EXPECT_EQ(badge(at(joined + 31'536'000'000 - db::DAY_MS), "loyal").progress, 364);
}

// The clock is declared before the app so that start-up already runs at SAT, and the token after
// the app that issues it.
struct CheckinBadgeTest : ::testing::Test {
    fx::FixedClock clock{SAT};
    fx::TestApp app;
    std::string token = app.user_token({"checkin:create"});
    void SetUp() override { fdt::add_member(app, {}); }
    Json checkin() { return app.call("log_checkin", {{"token", token}, {"memberId", "m1"}, {"method", "kiosk"}}); }
};

// Eight seeded visits make the first check-in the ninth. The hour between check-ins steps past the
// cooldown, while one minute does not. The badge comes only with the visit that reaches ten:
// neither the duplicate nor the eleventh repeats it.
TEST_F(CheckinBadgeTest, TenthVisitEarnsStrongStartOnceInTheMessageLanguage) {
    for (int i = 1; i <= 8; ++i) fdt::add_visit(app, "m1", SAT - i * db::DAY_MS);
    EXPECT_TRUE(checkin()["newBadges"].empty());  // ninth
    clock.advance(3'600'000);
    i18n::ENGLISH = false;
    Json tenth = checkin();
    // The language flag is global to the process, so it is put back before other checks and tests
    // read it.
    i18n::ENGLISH = true;
    EXPECT_EQ(tenth["newBadges"], Json::parse(R"([{"title":"البداية القوية","emoji":"🥉"}])"));
    clock.advance(60'000);
    Json dup = checkin();  // within the cooldown
    EXPECT_TRUE(dup["duplicate"]);
    EXPECT_TRUE(dup["newBadges"].empty());
    clock.advance(3'600'000);
    EXPECT_TRUE(checkin()["newBadges"].empty());  // eleventh
}

TEST_F(CheckinBadgeTest, OneVisitCanEarnSeveralBadgesInCatalogueOrder) {
    // 49 visits: two a week in the three weeks before this one, one so far this week,
    // the rest on one day long ago. The 50th completes both 50 visits and 4 weeks.
    for (int w = 1; w <= 3; ++w)
        for (int d = 0; d < 2; ++d) fdt::add_visit(app, "m1", SAT - w * 7 * db::DAY_MS + d * db::DAY_MS);
    // One minute apart from 10:00, the 42 visits end at 10:41 on the same day, so they raise the
    // total without adding to the current streak.
    for (int i = 0; i < 42; ++i) fdt::add_visit(app, "m1", SAT - 400 * db::DAY_MS + i * 60'000);
    fdt::add_visit(app, "m1", SAT - 2 * 3'600'000);  // Saturday 08:00 local
    Json r = checkin();
    EXPECT_EQ(r["totalVisits"], 50);
    EXPECT_EQ(r["streakWeeks"], 4);
    EXPECT_EQ(r["newBadges"],
              Json::parse(R"([{"title":"Fighter","emoji":"🥇"},{"title":"Month on fire","emoji":"🔥"}])"));
}

TEST_F(CheckinBadgeTest, MinimumVisitsSettingIsClamped) {
    // Numbers are held to 1..7, the days of a week; text that is no number and a missing row both
    // fall back to 2.
    struct Case {
        std::optional<std::string> setting;
        int64_t expected;
    } cases[] = {{"0", 1}, {"-3", 1}, {"9", 7}, {"abc", 2}, {std::nullopt, 2}, {"3", 3}};
    for (const auto& c : cases) {
        app.exec("DELETE FROM settings WHERE key = 'streak_min_visits'");
        if (c.setting) db::set_setting(app.conn(), "streak_min_visits", *c.setting);
        EXPECT_EQ(growth::member_achievements(app.conn(), "m1", 120).minVisitsPerWeek, c.expected)
            << c.setting.value_or("missing");
    }
}

// The same unreadable join date is met in two ways: checkin_achievements swallows the error and
// returns a zero streak with no badges, while member_achievements passes it on as a CommandError.
TEST_F(CheckinBadgeTest, ErrorsGiveNothing) {
    fdt::add_visit(app, "m1", SAT - db::DAY_MS);
    app.exec("UPDATE members SET created_at = 'soon'");  // unreadable join instant
    auto [streak, badges] = growth::checkin_achievements(app.conn(), "m1", true);
    EXPECT_EQ(streak, 0);
    EXPECT_TRUE(badges.empty());
    EXPECT_THROW(growth::member_achievements(app.conn(), "m1", 120), CommandError);
}

}  // namespace
