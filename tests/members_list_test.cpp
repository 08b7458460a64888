// The member list with its computed figures, and the lookup by code, id or number.
#include <gtest/gtest.h>

#include "db/db.hpp"
#include "fixture.hpp"
#include "members_util.hpp"
#include "members/photo.hpp"

namespace {

using mt::member;

struct MemberList : ::testing::Test {
    fx::FixedClock clock{mt::local_ms("2025-03-10")};
    fx::TestApp app;
    std::string adm = app.admin_token();

    void add(const Json& m) {
        app.call("add_member", {{"token", adm}, {"member", m}});
        clock.advance(1000);   // registration order decides the list order
    }
    void visit(const std::string& id, int64_t ts) {
        db::exec(app.conn(), "INSERT INTO attendance_logs (member_id, timestamp, method) VALUES (?1, ?2, 'manual')", {id, ts});
    }
    void freeze(const std::string& id, const std::string& end, const std::string& status) {
        db::exec(app.conn(), "INSERT INTO subscription_freezes (id, member_id, start_date, end_date, status) VALUES (?1, ?2, ?3, ?4, ?5)",
                 {db::new_id(), id, "2025-03-01", end, status});
    }
    static Json by_id(const Json& list, const std::string& id) {
        for (const auto& m : list)
            if (m["id"] == id) return m;
        return Json();
    }
};

TEST_F(MemberList, KeysFiguresAndOrder) {
    add(member("OLD", "Old", "male", {{"photo", "data:image/jpeg;base64,AAA"}, {"blocked", 1}}));
    add(member("NEW", "New", "female"));
    app.call("set_member_block", {{"token", adm}, {"memberId", "OLD"}, {"blocked", true}});
    int64_t now = clock.now;
    int64_t edge = now - 30 * db::DAY_MS;
    visit("OLD", edge);        // exactly 30 days before the call: counted
    visit("OLD", edge - 1);    // a millisecond earlier: not
    visit("OLD", now - 5);
    freeze("OLD", "2025-03-09", "active");      // ended yesterday
    freeze("OLD", "2025-03-31", "completed");
    freeze("OLD", "2025-03-25", "cancelled");
    freeze("NEW", "2025-03-20", "scheduled");   // starts later, still reported
    freeze("NEW", "2025-03-10", "active");

    Json list = app.call("get_members", {{"token", adm}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], "NEW");
    EXPECT_EQ(list[1]["id"], "OLD");
    std::vector<std::string> keys;
    for (auto it = list[1].begin(); it != list[1].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "id", "fullName", "gender", "phoneNumber", "subscriptionPrice", "subscriptionStartDate",
                        "subscriptionEndDate", "packageId", "offerId", "qrCode", "qrCardFee", "vipStatus",
                        "totalLoyaltyPoints", "paidAmount", "remainingAmount", "paymentStatus", "photo", "birthDate",
                        "goal", "notes", "discountAmount", "createdAt", "sessionsTotal", "sessionsUsed", "blocked",
                        "blockReason", "frozenUntil", "lastVisit", "visits30d", "totalVisits"}));
    const Json& old = list[1];
    EXPECT_EQ(old["lastVisit"], now - 5);
    EXPECT_EQ(old["visits30d"], 2);
    EXPECT_EQ(old["totalVisits"], 3);
    EXPECT_TRUE(old["frozenUntil"].is_null());
    EXPECT_EQ(old["blocked"], 1);
    EXPECT_EQ(old["photo"], members::photo_address("OLD"));  // the address, never the bytes
    const Json& fresh = list[0];
    EXPECT_TRUE(fresh["lastVisit"].is_null());
    EXPECT_EQ(fresh["visits30d"], 0);
    EXPECT_EQ(fresh["totalVisits"], 0);
    EXPECT_EQ(fresh["frozenUntil"], "2025-03-20");
    EXPECT_TRUE(fresh["qrCode"].is_null());

    // The single-member readers never carry the list's figures.
    Json one = app.call("get_member_by_qr", {{"token", adm}, {"code", "OLD"}});
    EXPECT_TRUE(one["lastVisit"].is_null());
    EXPECT_EQ(one["totalVisits"], 0);
    EXPECT_TRUE(one["frozenUntil"].is_null());
    EXPECT_EQ(one.size(), 30u);
}

TEST_F(MemberList, GenderScope) {
    add(member("M1", "Male", "male", {{"qrCode", "MEM-000001"}}));
    add(member("F1", "Female", "female", {{"qrCode", "MEM-000002"}}));
    std::string female = app.user_token({}, "female");
    Json list = app.call("get_members", {{"token", female}});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], "F1");
    EXPECT_TRUE(app.call("get_member_by_qr", {{"token", female}, {"code", "MEM-000001"}}).is_null());
    EXPECT_EQ(app.call("get_member_by_qr", {{"token", female}, {"code", "MEM-000002"}})["id"], "F1");
    EXPECT_EQ(app.call("get_members", {{"token", adm}}).size(), 2u);
}

TEST_F(MemberList, LookupByCodeIdAndNumber) {
    add(member("1741600000001", "Coded", "male", {{"qrCode", "MEM-000123"}, {"phoneNumber", " 01012345678 "}}));
    struct {
        const char* text;
        const char* found;
    } cases[] = {
        {"  MEM-000123\t", "1741600000001"},
        {"mem-000123", nullptr},          // letter case counts
        {"1741600000001", "1741600000001"},
        {"01012345678", "1741600000001"}, // the number as stored (trimmed at registration)
        {"", nullptr},
        {"   ", nullptr},
        {"MEM-00012", nullptr},
    };
    for (const auto& c : cases) {
        Json r = app.call("get_member_by_qr", {{"token", adm}, {"code", c.text}});
        if (c.found) EXPECT_EQ(r["id"], c.found) << c.text;
        else EXPECT_TRUE(r.is_null()) << c.text;
    }
    EXPECT_EQ(app.err("get_members", {{"token", "nope"}}), "SESSION_INVALID");
    EXPECT_EQ(app.err("get_member_by_qr", {{"token", "nope"}, {"code", "x"}}), "SESSION_INVALID");
}

}  // namespace
