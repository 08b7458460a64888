// Shift closing through the dispatcher: where a shift starts, what a closing stores and
// who reads the closings.
#include <gtest/gtest.h>

#include "finance_util.hpp"
#include "fixture.hpp"

namespace {

using ft::at;
using ft::DAY;
using ft::H;

int64_t open_start(fx::TestApp& app, const std::string& token, int64_t tz = 120) {
    return app.call("get_open_shift_start", {{"token", token}, {"tzOffset", tz}}).get<int64_t>();
}

Json close(fx::TestApp& app, const std::string& token, int64_t from, int64_t to, int64_t counted,
           const Json& note = nullptr) {
    Json a = {{"token", token}, {"from", from}, {"to", to}, {"tzOffset", 120}, {"countedCash", counted}};
    if (!note.is_null()) a["note"] = note;
    return app.call("close_shift", a);
}

TEST(FinanceShifts, OpenShiftStart) {
    fx::FixedClock clock(at("2025-03-10", 15));
    fx::TestApp app;
    std::string token = app.user_token({"cashbox:create"});

    EXPECT_EQ(open_start(app, token), at("2025-03-10"));   // nothing closed today: local midnight
    // Yesterday's last closing does not move today's start.
    close(app, token, at("2025-03-09", 8), at("2025-03-09", 23), 0);
    EXPECT_EQ(open_start(app, token), at("2025-03-10"));
    // A closing at 14:00 moves it to that closing's end.
    close(app, token, at("2025-03-10"), at("2025-03-10", 14), 0);
    EXPECT_EQ(open_start(app, token), at("2025-03-10", 14));
    // Another user's closings are not this user's.
    EXPECT_EQ(open_start(app, app.user_token({})), at("2025-03-10"));

    // 23:30 UTC at +120 is 01:30 of the next local day: the shift starts 22:00 UTC.
    int64_t utc_day = at("2025-03-11", 0, 0);
    clock.set(utc_day + 23 * H + 30 * 60'000);
    EXPECT_EQ(open_start(app, token), utc_day + 22 * H);
    EXPECT_EQ(open_start(app, token, 0), utc_day);
}

TEST(FinanceShifts, ClosingStoresOwnFiguresAndAudits) {
    fx::FixedClock clock(at("2025-03-10", 18));
    fx::TestApp app;
    std::string uid, other;
    // Holding cashbox:view_all changes nothing: a closing is always of the closer.
    std::string token = app.user_token({"cashbox:create", "cashbox:view_all"}, "all", false, &uid);
    app.user_token({}, "all", false, &other);
    int64_t t = at("2025-03-10", 10);
    ft::pay(app, "subscription", 1000, t, "cash", uid);
    ft::pay(app, "subscription", 400, t, "card", uid);
    ft::pay(app, "pos", 300, t, "wallet", uid);
    ft::pay(app, "refund", -100, t, "cash", uid);
    ft::pay(app, "other", 5000, t, "cash", other);
    ft::pay(app, "other", 7000, t, "cash");
    ft::expense(app, "tea", 50, t, "cash", uid);
    ft::expense(app, "bulbs", 70, t, "card", uid);
    ft::member(app, "m1");
    ft::visit(app, "m1", t, uid);
    ft::visit(app, "m1", t + H, other);

    Json s = close(app, token, at("2025-03-10"), at("2025-03-10", 18), 800, "short by fifty");
    EXPECT_EQ(s["userId"], uid);
    EXPECT_EQ(s["userName"], "User " + uid.substr(0, 4));
    EXPECT_EQ(s["expectedCash"], 850);    // 1000 - 100 cash in, 50 cash out
    EXPECT_EQ(s["countedCash"], 800);
    EXPECT_EQ(s["difference"], -50);
    EXPECT_EQ(s["totalIncome"], 1600);    // every method, refunds subtracted
    EXPECT_EQ(s["totalExpenses"], 120);
    EXPECT_EQ(s["checkins"], 1);
    EXPECT_EQ(s["note"], "short by fifty");
    EXPECT_EQ(s["createdAt"], at("2025-03-10", 18));

    Json stored = app.call("get_shift_closings", {{"token", app.admin_token()}});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], s);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'close_shift' AND resource_type = 'cashbox' "
                        "AND resource_id = '" + s["id"].get<std::string>() + "' AND details = 'expected 850 counted 800'"),
              1);

    // Balanced; and a drawer that paid out more than it took.
    EXPECT_EQ(close(app, token, at("2025-03-10"), at("2025-03-10", 18), 850)["difference"], 0);
    std::string lean;
    std::string lean_token = app.user_token({"cashbox:create"}, "all", false, &lean);
    ft::expense(app, "fuel", 20, t, "cash", lean);
    Json minus = close(app, lean_token, at("2025-03-10"), at("2025-03-11"), 0);
    EXPECT_EQ(minus["expectedCash"], -20);
    EXPECT_EQ(minus["difference"], 20);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE details = 'expected -20 counted 0'"), 1);

    // Any period is accepted, even one that ends before it starts.
    Json odd = close(app, lean_token, at("2025-03-11"), at("2025-03-10"), 5);
    EXPECT_EQ(odd["expectedCash"], 0);
    EXPECT_EQ(odd["difference"], 5);
}

TEST(FinanceShifts, ClosingsListLimitAndVisibility) {
    fx::FixedClock clock(at("2025-03-10", 9));
    fx::TestApp app;
    std::string mine = app.user_token({"cashbox:create", "cashbox:view"});
    std::string theirs = app.user_token({"cashbox:create"});
    std::string all = app.user_token({"cashbox:view", "cashbox:view_all"});
    for (int i = 0; i < 103; ++i) {
        clock.advance(1000);
        close(app, i % 2 ? mine : theirs, 0, 1, i);
    }
    auto list = [&](const std::string& token, const Json& limit) {
        Json a = {{"token", token}};
        if (!limit.is_discarded()) a["limit"] = limit;
        return app.call("get_shift_closings", a);
    };
    Json absent = list(all, Json(Json::value_t::discarded));
    EXPECT_EQ(absent.size(), 100u);
    EXPECT_EQ(absent[0]["countedCash"], 102);   // newest first
    EXPECT_EQ(list(all, nullptr).size(), 100u);
    EXPECT_EQ(list(all, 0).size(), 0u);
    EXPECT_EQ(list(all, -1).size(), 103u);
    EXPECT_EQ(list(all, 5).size(), 5u);
    Json own = list(mine, -1);
    EXPECT_EQ(own.size(), 51u);
    for (const auto& s : own) EXPECT_EQ(s["countedCash"].get<int64_t>() % 2, 1);
}

}  // namespace
