// Search finds a name however it was typed: the fold (db::fold and its SQL form gym_fold,
// on every connection) against the table of cases the interface's tests read too, and the
// day passes' search through it.
#include <fstream>

#include <gtest/gtest.h>

#include "db/fold.hpp"
#include "fixture.hpp"
#include "sql_read.hpp"

namespace {

Json fold_cases() {
    std::ifstream in(std::filesystem::path(GYM_TESTS_DIR) / "fixtures" / "arabic_fold_cases.json");
    return Json::parse(in);
}

TEST(SearchFold, TheSharedCases) {
    fx::TestApp app;
    const Json cases = fold_cases();
    ASSERT_FALSE(cases["fold"].empty());
    for (const auto& c : cases["fold"]) {
        const std::string in = c["in"], out = c["out"];
        EXPECT_EQ(db::fold(in), out) << c["why"];
        EXPECT_EQ(fx::str(app, "SELECT gym_fold(?1)", {in}), out) << c["why"];
    }
    EXPECT_EQ(fx::str(app, "SELECT gym_fold(NULL)"), "<null>");
    EXPECT_EQ(fx::str(app, "SELECT gym_fold(12)"), "12");
    // Bytes that are not UTF-8 are kept as they are, around what is folded.
    EXPECT_EQ(db::fold("A\xff\xd8\xa5Z\xc3"), "a\xff\xd8\xa7z\xc3");
}

TEST(SearchFold, DayPassesFoundHoweverTyped) {
    fx::TestApp app;
    const std::string adm = app.admin_token();
    const Json cases = fold_cases()["match"];
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        // One pass at a time, so each search sees only the name of its case.
        app.exec("DELETE FROM day_passes");
        app.call("add_day_pass",
                 {{"token", adm}, {"pass", {{"fullName", c["name"]}, {"phone", "01012345678"}, {"visitDate", "2025-03-10"}}}});
        Json rows = app.call("get_day_passes", {{"token", adm}, {"from", "2025-03-01"}, {"to", "2025-03-31"}, {"q", c["query"]}});
        const size_t want = c["found"].get<bool>() ? 1 : 0;
        ASSERT_EQ(rows.size(), want) << c["name"] << " by " << c["query"];
        // The list shows the name as it was typed.
        if (!rows.empty()) {
            EXPECT_EQ(rows[0]["fullName"], c["name"]);
        }
    }
    // A phone searched in Arabic-Indic digits; wildcards typed stay wildcards.
    struct Case {
        const char* q;
        size_t n;
    } more[] = {{"٠١٠١٢", 1}, {"۰۱۰۱۲", 1}, {"%", 1}, {"0199", 0}};
    for (const auto& c : more) {
        Json rows = app.call("get_day_passes", {{"token", adm}, {"from", "2025-03-01"}, {"to", "2025-03-31"}, {"q", c.q}});
        EXPECT_EQ(rows.size(), c.n) << c.q;
    }
}

}  // namespace
