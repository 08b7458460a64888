// Leads and referrals through the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>

#include "members_util.hpp"
#include "training_helpers.hpp"

namespace {

// Tests go through the dispatcher with an administrator by default. The clock stands still unless
// a test advances it, so stored times can be compared exactly.
struct Leads : ::testing::Test {
    fx::FixedClock clock{tt::local_ms("2025-03-10")};
    fx::TestApp app;
    std::string admin = app.admin_token();

    // An empty token means the administrator. The returned text is the id of the saved lead,
    // either the one given or a new one.
    std::string save(const Json& lead, const std::string& token = "") {
        return app.call("save_lead", {{"token", token.empty() ? admin : token}, {"lead", lead}}).get<std::string>();
    }
};

// The first caller has no permissions at all, so the order of checks shows: bad input gets its own
// message, and the permission error appears only once the lead is valid. The status is compared
// with its case, so "Won" is unknown while "won" is accepted further down.
TEST_F(Leads, ValidationBeforePermissionAndCreateUnderGivenId) {
    std::string none = app.user_token({});
    struct Case {
        Json lead;
        std::string want;
    } cases[] = {
        {{{"name", "  "}, {"phone", "0100"}}, "Name and mobile number are required"},
        {{{"name", "Ann"}, {"phone", " "}}, "Name and mobile number are required"},
        {{{"name", "Ann"}, {"phone", "0100"}, {"status", "Won"}}, "Unknown status"},
        {{{"name", "Ann"}, {"phone", "0100"}}, "PERMISSION_DENIED:leads:create"},
        {{{"id", "L-NEW"}, {"name", "Ann"}, {"phone", "0100"}}, "PERMISSION_DENIED:leads:create"},
    };
    for (const auto& c : cases) EXPECT_EQ(app.err("save_lead", {{"token", none}, {"lead", c.lead}}), c.want) << c.lead;
    // A key that is absent, unlike a blank one, fails while the arguments are read, and the error
    // names the field.
    EXPECT_NE(app.err("save_lead", {{"token", admin}, {"lead", {{"name", "Ann"}}}}).find("`phone`"), std::string::npos);

    // An unknown id is created under that very id, with leads:create alone.
    std::string creator_id;
    std::string creator = app.user_token({"leads:create"}, "all", false, &creator_id);
    // Name and phone are trimmed, the status starts as new, and the caller's contacts value of 9
    // is ignored in favour of 0.
    EXPECT_EQ(save({{"id", "L-NEW"}, {"name", " Ann "}, {"phone", " 0100 "}, {"note", ""}, {"contacts", 9}}, creator),
              "L-NEW");
    // In SQLite, || with a NULL yields NULL, so this match also shows that none of the joined
    // columns is NULL.
    EXPECT_EQ(tt::str(app, "SELECT name || '|' || phone || '|' || status || '|' || note || '|' || contacts || '|' || "
                           "user_id || '|' || created_at FROM leads"),
              "Ann|0100|new||0|" + creator_id + "|" + std::to_string(clock.now));
    // The id exists by now, so the same command counts as an edit and needs leads:edit, which the
    // creator lacks.
    EXPECT_EQ(app.err("save_lead", {{"token", creator}, {"lead", {{"id", "L-NEW"}, {"name", "A"}, {"phone", "1"}}}}),
              "PERMISSION_DENIED:leads:edit");
    // An edit keeps contacts, creator and creation time.
    app.exec("UPDATE leads SET contacts = 4");
    // Moving the clock one second separates the update time from the creation time, which the
    // checks below compare.
    clock.advance(1000);
    save({{"id", "L-NEW"}, {"name", "Ann B"}, {"phone", "0100"}, {"status", "trial"}, {"contacts", 0}});
    Json l = app.call("get_leads", {{"token", admin}})[0];
    EXPECT_EQ(l["contacts"], 4);
    EXPECT_EQ(l["status"], "trial");
    EXPECT_EQ(l["note"], nullptr);
    EXPECT_EQ(l["userName"], tt::str(app, "SELECT full_name FROM users WHERE id = ?1", {creator_id}));
    EXPECT_EQ(l["updatedAt"], clock.now);
    EXPECT_LT(l["createdAt"].get<int64_t>(), clock.now);
    // Without an id, the command makes one of 36 characters.
    std::string other = save({{"name", "Bo"}, {"phone", "2"}, {"status", "won"}});
    EXPECT_EQ(other.size(), 36u);
    app.call("delete_lead", {{"token", admin}, {"id", other}});
    // Deleting an id that does not exist succeeds and still writes its audit row, as the list
    // below shows.
    app.call("delete_lead", {{"token", admin}, {"id", "nothing"}});
    // Refused calls leave no trace here: only successful saves and the deletes appear. A create
    // records the name, an update the status.
    EXPECT_EQ(tt::audits(app), (std::vector<std::string>{"create_lead/leads/L-NEW/Ann", "update_lead/leads/L-NEW/trial",
                                                         "create_lead/leads/" + other + "/Bo",
                                                         "delete_lead/leads/" + other + "/-",
                                                         "delete_lead/leads/nothing/-"}));
}

// A touch adds one to contacts, stamps both times and needs only leads:create. It turns "new" into
// "contacted" but leaves any other status, here "lost". A follow-up date that is missing or null
// keeps the stored one, so X still has the 15th after two touches. An unknown id passes without an
// error.
TEST_F(Leads, TouchCountsContactsAndMovesOnlyNew) {
    save({{"id", "N"}, {"name", "N"}, {"phone", "1"}, {"nextFollowUp", "2025-03-12"}});
    save({{"id", "X"}, {"name", "X"}, {"phone", "2"}, {"status", "lost"}, {"nextFollowUp", "2025-03-15"}});
    std::string creator = app.user_token({"leads:create"});
    clock.advance(60'000);
    app.call("touch_lead", {{"token", creator}, {"id", "N"}, {"nextFollowUp", "2025-03-20"}});
    app.call("touch_lead", {{"token", creator}, {"id", "X"}});
    app.call("touch_lead", {{"token", creator}, {"id", "X"}, {"nextFollowUp", nullptr}});
    app.call("touch_lead", {{"token", creator}, {"id", "ghost"}});
    EXPECT_EQ(tt::str(app, "SELECT group_concat(id || ':' || status || ':' || contacts || ':' || next_follow_up || ':' || "
                           "(last_contact = updated_at) || ':' || (updated_at = ?1), ' ') FROM leads ORDER BY id",
                      {clock.now}),
              "N:contacted:1:2025-03-20:1:1 X:lost:2:2025-03-15:1:1");
    // The two rows come from the two saves at the top.
    EXPECT_EQ(tt::audits(app).size(), 2u);   // touching writes none
}

// Update times run from 1 to 3001, so L3000 is the newest and comes first, and the oldest, L0, is
// the one row cut off by the cap.
TEST_F(Leads, ListCapsAt3000NewestFirst) {
    {
        db::Tx tx(app.conn());
        db::Stmt ins(app.conn(), "INSERT INTO leads (id, name, phone, updated_at) VALUES (?1, 'n', 'p', ?2)");
        for (int i = 0; i < 3001; ++i) {
            // The statement is prepared once and reused; SQLite refuses new bindings on a
            // statement that has run until it is reset.
            ins.reset();
            ins.bind_all({mt::id("L", i), int64_t(i + 1)});
            ins.exec();
        }
        tx.commit();
    }
    Json list = app.call("get_leads", {{"token", admin}});
    ASSERT_EQ(list.size(), 3000u);
    EXPECT_EQ(list[0]["id"], "L3000");
    EXPECT_EQ(list.back()["id"], "L1");
    EXPECT_EQ(list[0]["userName"], nullptr);
}

// Rows are seeded straight into the table by ref(), and summary() reads them back through the
// command, so the overview is tested apart from the granting of rewards.
struct Referrals : ::testing::Test {
    fx::FixedClock clock{tt::local_ms("2025-03-10")};
    fx::TestApp app;
    std::string admin = app.admin_token();

    // Writing the row directly lets a test choose its time and name a referrer who is not a
    // member. It moves no end date.
    void ref(const std::string& from, const std::string& to, int64_t days, int64_t at) {
        db::exec(app.conn(),
                 "INSERT INTO referrals (id, referrer_id, referred_id, reward_days, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
                 {db::new_id(), from, to, days, at});
    }
    Json summary(const Json& extra = Json::object()) {
        Json a = {{"token", admin}};
        for (auto it = extra.begin(); it != extra.end(); ++it) a[it.key()] = it.value();
        return app.call("get_referrals", a);
    }
};

// Times such as 100 are milliseconds in January 1970, so the first five rows count in the total
// but not in this month. A's days are 7 + 7 + 3 = 17, and its last referral is at 300.
TEST_F(Referrals, TopRecentAndMonth) {
    for (const char* m : {"A", "B", "C", "D", "E"}) tt::member(app, m);
    app.exec("UPDATE members SET photo = 'data:image/png;base64,QUJD' WHERE id = 'A'");
    // A referred three, B one; the deleted referrer "Z" drops out of `top` only.
    ref("A", "B", 7, 100);
    ref("A", "C", 7, 200);
    ref("A", "D", 3, 300);
    ref("B", "E", 7, 400);
    ref("Z", "E", 7, 500);
    Json s = summary();
    ASSERT_EQ(s["top"].size(), 2u);
    EXPECT_EQ(s["top"][0]["memberId"], "A");
    EXPECT_EQ(s["top"][0]["count"], 3);
    EXPECT_EQ(s["top"][0]["days"], 17);
    EXPECT_EQ(s["top"][0]["lastAt"], 300);
    std::string photo = s["top"][0]["photo"].get<std::string>();
    EXPECT_EQ(photo.rfind("/member-photo/A?", 0), 0u) << photo;
    EXPECT_EQ(s["top"][1]["photo"], nullptr);
    EXPECT_EQ(s["recent"].size(), 5u);
    // The newest row belongs to "Z", who has no member record, so a dash stands in for the name.
    EXPECT_EQ(s["recent"][0]["referrerName"], "—");
    EXPECT_EQ(s["total"], 5);
    EXPECT_EQ(s["thisMonth"], 0);
    EXPECT_EQ(s["rewardDays"], 7);
    // One member's history: referred by A, referred E (and Z's row names E, not B).
    Json b = summary({{"memberId", "B"}});
    ASSERT_EQ(b["recent"].size(), 2u);
    EXPECT_EQ(b["recent"][0]["referredId"], "E");
    EXPECT_EQ(b["recent"][1]["referrerId"], "A");
    EXPECT_EQ(b["top"].size(), 2u);
    EXPECT_EQ(b["total"], 5);
    EXPECT_EQ(summary({{"memberId", ""}})["recent"].size(), 5u);

    // 23:30 UTC on the last day of February is already March at UTC+2.
    int64_t feb_end_2330 = *db::parse_date_ms("2025-02-28", 0) + 23 * 3'600'000 + 30 * 60'000;
    ref("A", "E", 7, feb_end_2330);
    ref("A", "E", 7, feb_end_2330 - 90 * 60'000 - 1);   // just before 22:00 UTC: still February
    EXPECT_EQ(summary()["thisMonth"], 1);
    db::set_setting(app.conn(), "referral_reward_days", "-5");
    // The summary shows the setting as stored, negative or not. Only the reward itself is held at
    // 0, as the registration test below checks.
    EXPECT_EQ(summary()["rewardDays"], -5);
    // Twenty-one referrers: the top list keeps 20.
    for (int i = 0; i < 21; ++i) {
        tt::member(app, mt::id("R", i));
        ref(mt::id("R", i), "E", 1, 1000 + i);
    }
    // With A and B there are 23 referrers who are members, and 20 are kept.
    EXPECT_EQ(summary()["top"].size(), 20u);
}

// Registering a member with a referrer extends the referrer's subscription. If it has not ended,
// the days are added to its end date: the 10th plus 7 is the 17th. If it has lapsed, today is the
// first of the days, so 7 days from the 10th run to the 16th. Dates are compared as text, so
// "open-ended" sorts after today and "10/3/2025" before it.
TEST_F(Referrals, RewardThroughRegistration) {
    auto reg = [&](const std::string& id, const std::string& referrer) {
        return app.call("add_member", {{"token", admin}, {"member", mt::member(id)}, {"referredBy", referrer}});
    };
    struct Case {
        const char* what;
        const char* end;
        const char* setting;   // nullptr: default 7
        int64_t days;
        const char* new_end;
    } cases[] = {
        {"ended yesterday", "2025-03-09", nullptr, 7, "2025-03-16"},
        {"ends today", "2025-03-10", nullptr, 7, "2025-03-17"},
        {"ten days left", "2025-03-20", nullptr, 7, "2025-03-27"},
        {"reward 0", "2025-03-20", "0", 0, "2025-03-20"},
        {"reward -5 gives 0", "2025-03-20", "-5", 0, "2025-03-20"},
        // An end date that does not read as a date keeps the setting's days: one that sorts
        // after today stays as it is, one that sorts before counts from today like a lapsed one.
        {"unreadable end date after today", "open-ended", nullptr, 7, "open-ended"},
        {"unreadable end date before today", "10/3/2025", nullptr, 7, "2025-03-16"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The audit query below selects by action alone, so the rows of the earlier case must go
        // first.
        app.exec("DELETE FROM audit_logs");
        if (c.setting) db::set_setting(app.conn(), "referral_reward_days", c.setting);
        else app.exec("DELETE FROM settings WHERE key = 'referral_reward_days'");
        // Each case uses its own referrer and newcomer, so no earlier reward can affect its dates.
        std::string referrer = mt::id("REF", n), fresh = mt::id("NEW", n);
        ++n;
        tt::member(app, referrer, "male", c.end);
        Json r = reg(fresh, referrer);
        EXPECT_EQ(r["days"], c.days) << c.what;
        EXPECT_EQ(r["newEndDate"], c.new_end) << c.what;
        EXPECT_EQ(tt::str(app, "SELECT subscription_end_date FROM members WHERE id = ?1", {referrer}), c.new_end)
            << c.what;
        // The referral row keeps the days as granted, so a setting of -5 is stored as 0. The audit
        // row is written for a reward of 0 as well, as "0 days".
        EXPECT_EQ(tt::num(app, "SELECT reward_days FROM referrals WHERE referred_id = ?1", {fresh}), c.days) << c.what;
        EXPECT_EQ(tt::str(app, "SELECT details FROM audit_logs WHERE action = 'referral_reward'"),
                  std::to_string(c.days) + " days")
            << c.what;
    }
}

}  // namespace
