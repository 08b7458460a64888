// An overflow a command refuses answers the one message pair in the gym's language,
// whichever helper or module met it: the till, the stock, the sessions, the dashboard,
// the cash report and the class series.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "db/db.hpp"
#include "fixture.hpp"
#include "store_util.hpp"

namespace {

struct Case {
    const char* site;
    std::function<void(fx::TestApp&, const std::string&)> prepare;
    const char* command;
    Json args;   // without `token`
};

std::vector<Case> cases() {
    auto setting = [](const char* key, const char* value) {
        return [=](fx::TestApp& app, const std::string&) { db::set_setting(app.conn(), key, value); };
    };
    auto klass = [](int64_t start) {
        return Json{{"title", "Spin"}, {"startTs", start}, {"durationMin", 60}, {"capacity", 2}, {"repeatWeeks", 2}};
    };
    return {
        // Points earned on a member's sale: the total times an earning rate beyond reason.
        {"the till (db::checked_mul)",
         [](fx::TestApp& app, const std::string& adm) {
             db::set_setting(app.conn(), "loyalty_points_per_100_currency", "100000000000000000");
             st::add_product(app, adm, st::product("A", 1000, 5));
             st::add_member(app, "M1", 0);
         },
         "checkout", {{"req", {{"memberId", "M1"}, {"items", {st::line("A", 1)}}}}}},
        {"the stock (db::checked_add)",
         [](fx::TestApp& app, const std::string& adm) { st::add_product(app, adm, st::product("A", 10, 5)); },
         "adjust_stock", {{"productId", "A"}, {"change", INT64_MAX}, {"reason", "adjust"}}},
        {"a member's sessions (db::checked_add)",
         [](fx::TestApp& app, const std::string&) {
             st::add_member(app, "M1", 0);
             app.exec("UPDATE members SET sessions_total = 10");
         },
         "adjust_sessions", {{"memberId", "M1"}, {"delta", INT64_MAX}}},
        {"the dashboard's at-risk cutoff", setting("at_risk_days", "999999999999999"), "get_dashboard",
         {{"tzOffset", 120}}},
        {"the cash report's first midnight", [](fx::TestApp&, const std::string&) {}, "get_cash_report",
         {{"from", INT64_MIN}, {"to", 0}, {"tzOffset", -120}}},
        {"a class series", [](fx::TestApp&, const std::string&) {}, "save_class",
         {{"class", klass(INT64_MAX - 1'000'000'000)}}},
    };
}

TEST(OverflowText, SpeaksTheGymsLanguageAtEverySite) {
    for (const auto& c : cases()) {
        for (const char* lang : {"ar", "en"}) {
            fx::TestApp app;   // start-up reads the language again: each case starts in English
            std::string adm = app.admin_token();
            app.call("set_language", {{"lang", lang}});
            c.prepare(app, adm);
            Json args = c.args;
            args["token"] = adm;
            EXPECT_EQ(app.err(c.command, args),
                      std::string(lang) == "ar" ? "الحساب تخطى الحد المسموح" : "Arithmetic overflow")
                << c.site << " in " << lang;
        }
    }
}

}  // namespace
