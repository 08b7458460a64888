// Editing, blocking, session adjustment and deletion of members.
#include <gtest/gtest.h>

#include "db/db.hpp"
#include "fixture.hpp"
#include "members_util.hpp"

namespace {

using mt::member;
using mt::num;
using mt::str;

// Changes existing members through the commands for editing, blocking, session adjustment and
// deletion, then reads the tables by SQL to see which rows followed. An edit reaches beyond the
// members row: it can write a payment for the difference, update the latest subscriptions row,
// reset the sessions and rebind card codes. The tests therefore check these side tables as well,
// and for refusals compare mt::footprint before and after. Deletion is the reverse case, where
// dependent rows must go but payments and the audit entry remain.
struct Maintenance : ::testing::Test {
    fx::FixedClock clock{mt::local_ms("2025-03-10")};
    fx::TestApp app;
    std::string adm = app.admin_token();

    void add(const Json& m) { app.call("add_member", {{"token", adm}, {"member", m}}); }
    // Entries of extra are placed beside "member" in the call's arguments, not inside it;
    // paymentMethod is passed this way.
    void edit(const Json& m, const Json& extra = Json::object()) {
        Json args = {{"token", adm}, {"member", m}};
        for (auto it = extra.begin(); it != extra.end(); ++it) args[it.key()] = it.value();
        app.call("update_member", args);
    }
    // Name, price and duration are fillers here; the tests depend only on the id and the session
    // count.
    void package(const std::string& id, int64_t sessions) {
        app.call("add_package", {{"token", adm},
                                 {"package", {{"id", id}, {"name", id}, {"price", 300}, {"durationDays", 30}, {"sessions", sessions}}}});
    }
};

TEST_F(Maintenance, PaymentDifferenceIsRecorded) {
    // Each case starts at 300 paid of 500. Raising it to 500 records an installment of 200,
    // lowering it to 250 an adjustment of -50, and leaving it at 300 records nothing.
    struct {
        int64_t paid;
        const char* ledger;
    } cases[] = {{500, "installment:200:card:Member details edited"},
                 {250, "adjustment:-50:card:Member details edited"},
                 {300, "<null>"}};
    int i = 0;
    for (const auto& c : cases) {
        std::string id = mt::id("E", i++);
        add(member(id, "Edited", "male", {{"paidAmount", 300}, {"remainingAmount", 200}}));
        // Removes the payment recorded at registration, so the text below holds only what the edit
        // added. With no rows group_concat gives NULL, which str shows as <null>.
        db::exec(app.conn(), "DELETE FROM payments");
        // Remaining is always 500 minus paid, so the total stays 500 and only the paid part moves.
        edit(member(id, "Edited", "male", {{"paidAmount", c.paid}, {"remainingAmount", 500 - c.paid}}),
             {{"paymentMethod", "card"}});
        EXPECT_EQ(str(app, "SELECT group_concat(kind || ':' || amount || ':' || method || ':' || note) FROM payments"),
                  c.ledger) << c.paid;
        // The latest history row follows the edit.
        EXPECT_EQ(str(app, "SELECT paid || '/' || total FROM subscriptions WHERE member_id = ?1", {id}),
                  std::to_string(c.paid) + "/500");
        EXPECT_EQ(str(app, "SELECT payment_status FROM members WHERE id = ?1", {id}), c.paid == 500 ? "paid" : "partial");
    }
}

TEST_F(Maintenance, EditKeepsStoredOnlyColumnsAndTheLatestRowOnly) {
    add(member("M", "Old Name", "male", {{"totalLoyaltyPoints", 40}}));
    app.call("set_member_block", {{"token", adm}, {"memberId", "M"}, {"blocked", true}, {"reason", "Late fees"}});
    // Adds a second subscriptions row next to the one from registration, so the test can tell
    // which of the two the edit changes.
    app.call("renew_member", {{"token", adm},
                              {"req", {{"memberId", "M"}, {"basePrice", 400}, {"discount", 0}, {"startDate", "2025-04-10"},
                                       {"endDate", "2025-05-09"}, {"paidAmount", 400}}}});
    clock.advance(1000);
    // Mixes fields an edit may change (name, price, dates) with ones it must ignore: points,
    // blocked flag and session total are sent with values unlike the stored ones.
    edit(member("M", " New Name ", "male",
                {{"subscriptionPrice", 450}, {"subscriptionStartDate", "2025-04-11"}, {"subscriptionEndDate", "2025-05-10"},
                 {"paidAmount", 400}, {"totalLoyaltyPoints", 999}, {"blocked", 0}, {"createdAt", 5}, {"sessionsTotal", 9}}));
    // The new name is trimmed and the price is 450, while 40 points, the block with its reason and
    // 0 sessions are as before. One NULL column would turn the whole joined text into NULL.
    EXPECT_EQ(str(app, "SELECT full_name || '|' || total_loyalty_points || '|' || blocked || '|' || block_reason || '|' || "
                       "sessions_total || '|' || subscription_price FROM members"),
              "New Name|40|1|Late fees|0|450");
    // The registration row keeps its price of 300 and its start date; only the renewal takes over
    // 450 and 11 April.
    EXPECT_EQ(str(app, "SELECT group_concat(kind || ':' || base_price || ':' || start_date, ',') FROM "
                       "(SELECT * FROM subscriptions ORDER BY created_at)"),
              "new:300:2025-03-10,renewal:450:2025-04-11");
}

TEST_F(Maintenance, PackageChangeResetsSessions) {
    package("P12", 12);
    package("P8", 8);
    add(member("M", "X", "male", {{"packageId", "P12"}}));
    // A used count other than 0 is needed to tell sessions that were kept from sessions that were
    // reset.
    db::exec(app.conn(), "UPDATE members SET sessions_used = 3");
    // The steps build on one another: each edit is compared with the package left by the step
    // before, so their order matters.
    struct {
        Json pkg;
        const char* sessions;
    } steps[] = {
        {"P12", "12/3"},          // unchanged package keeps both
        {"P8", "8/0"},            // another package
        {nullptr, "0/0"},         // custom subscription
        {nullptr, "0/0"},         // two absent values are no change
        {"GONE", "0/0"},          // a package id nobody has counts no sessions
    };
    for (const auto& s : steps) {
        edit(member("M", "X", "male", {{"packageId", s.pkg}}));
        EXPECT_EQ(str(app, "SELECT sessions_total || '/' || sessions_used FROM members"), s.sessions) << s.pkg.dump();
        db::exec(app.conn(), "UPDATE members SET sessions_used = sessions_used + 0");
    }
}

TEST_F(Maintenance, CardCodesFollowTheEdit) {
    db::set_setting(app.conn(), "qr_card_fee", "70");
    // Puts MEM-000001 and MEM-000002 in qr_codes before any member holds them.
    app.call("generate_qr_codes", {{"token", adm}, {"count", 2}, {"format", "qr"}});
    add(member("M"));
    add(member("OTHER", "Other", "male", {{"qrCode", "MEM-000002"}}));

    // No card -> a new code: the current setting is the fee.
    edit(member("M", "X", "male", {{"qrCode", "MEM-000001"}}));
    EXPECT_EQ(str(app, "SELECT qr_code || ':' || qr_card_fee FROM members WHERE id = 'M'"), "MEM-000001:70");
    EXPECT_EQ(str(app, "SELECT assigned_member_id FROM qr_codes WHERE code = 'MEM-000001'"), "M");

    // Changing the code keeps the fee charged before, frees the old code, binds the new one.
    db::set_setting(app.conn(), "qr_card_fee", "90");
    edit(member("M", "X", "male", {{"qrCode", "BAR-777777"}}));
    EXPECT_EQ(str(app, "SELECT qr_code || ':' || qr_card_fee FROM members WHERE id = 'M'"), "BAR-777777:70");
    // The freed code keeps its row and only loses its member.
    EXPECT_EQ(str(app, "SELECT assigned_member_id FROM qr_codes WHERE code = 'MEM-000001'"), "<null>");
    // BAR-777777 was not among the generated codes, so its row comes from the edit itself, marked
    // with batch "member".
    EXPECT_EQ(str(app, "SELECT batch_id || ':' || code_format || ':' || assigned_member_id FROM qr_codes WHERE code = 'BAR-777777'"),
              "member:barcode:M");

    // A code another member holds: refused, nothing changes (not even the payment difference).
    std::string before = mt::footprint(app);
    // The edit also carries a new name and a different paid amount, so a partial write would show
    // up in the footprint.
    EXPECT_EQ(app.err("update_member", {{"token", adm}, {"member", member("M", "Renamed", "male", {{"qrCode", "MEM-000002"}, {"paidAmount", 50}})}}),
              "This code is used by another member");
    EXPECT_EQ(mt::footprint(app), before);
    EXPECT_EQ(str(app, "SELECT full_name || ':' || qr_code FROM members WHERE id = 'M'"), "X:BAR-777777");
    EXPECT_EQ(str(app, "SELECT assigned_member_id FROM qr_codes WHERE code = 'BAR-777777'"), "M");

    // Removing the card: fee 0, code freed. A code rebound elsewhere meanwhile is left alone.
    db::exec(app.conn(), "UPDATE qr_codes SET assigned_member_id = 'OTHER' WHERE code = 'BAR-777777'");
    // Freeing depends on the code still being assigned to M. By now it belongs to OTHER, and
    // clearing it by code alone would take away that member's card.
    edit(member("M", "X", "male", {{"qrCode", nullptr}}));
    EXPECT_EQ(str(app, "SELECT COALESCE(qr_code, 'none') || ':' || qr_card_fee FROM members WHERE id = 'M'"), "none:0");
    EXPECT_EQ(str(app, "SELECT assigned_member_id FROM qr_codes WHERE code = 'BAR-777777'"), "OTHER");
    // An empty code is the same as none.
    edit(member("M", "X", "male", {{"qrCode", ""}}));
    // The empty text is stored as NULL, not as an empty string.
    EXPECT_EQ(str(app, "SELECT qr_code FROM members WHERE id = 'M'"), "<null>");
}

TEST_F(Maintenance, EditRefusals) {
    add(member("F", "Fatma", "female"));
    // Holds the edit and delete permissions, so the refusals below come from the gender scope.
    std::string male = app.user_token({"members:edit", "members:delete"}, "male");
    std::string before = mt::footprint(app);
    EXPECT_EQ(app.err("update_member", {{"token", adm}, {"member", member("NOPE")}}), "Member not found");
    EXPECT_EQ(app.err("update_member", {{"token", adm}, {"member", member("F", "  ", "female")}}),
              "Name and phone number are required");
    EXPECT_EQ(app.err("update_member", {{"token", male}, {"member", member("F", "Fatma", "female")}}),
              "You're not allowed to see this member's data");
    // Moving a member into the other gender is refused by the scope check of the record.
    add(member("M2", "Male", "male"));
    // Taken again because registering M2 has changed the data since the first one.
    before = mt::footprint(app);
    // M2 is male in the database, so this token may open the record; it is the gender in the
    // submitted record that gets refused.
    EXPECT_EQ(app.err("update_member", {{"token", male}, {"member", member("M2", "Male", "female")}}),
              "You can only add members of the gender set for your account");
    // These three commands send only an id, so the refusal has to rest on the gender stored for F.
    for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
             {"set_member_block", {{"memberId", "F"}, {"blocked", true}}},
             {"adjust_sessions", {{"memberId", "F"}, {"delta", 3}}},
             {"delete_member", {{"id", "F"}}}}) {
        Json a = args;
        a["token"] = male;
        EXPECT_EQ(app.err(name, a), "You're not allowed to see this member's data") << name;
    }
    // One comparison covers all the refusals since M2 was added.
    EXPECT_EQ(mt::footprint(app), before);
}

TEST_F(Maintenance, BlockAndSessions) {
    add(member("M"));
    app.call("set_member_block", {{"token", adm}, {"memberId", "M"}, {"blocked", true}, {"reason", "Unpaid"}});
    EXPECT_EQ(str(app, "SELECT blocked || ':' || block_reason FROM members"), "1:Unpaid");
    // Unblocking clears the stored reason even though one is sent; "Paid now" survives only in the
    // audit log.
    app.call("set_member_block", {{"token", adm}, {"memberId", "M"}, {"blocked", false}, {"reason", "Paid now"}});
    EXPECT_EQ(str(app, "SELECT blocked || ':' || COALESCE(block_reason, 'none') FROM members"), "0:none");
    // Blocking an id that no member has is not an error and is still logged, with no details as no
    // reason was given.
    app.call("set_member_block", {{"token", adm}, {"memberId", "GHOST"}, {"blocked", true}});
    EXPECT_EQ(str(app, "SELECT group_concat(action || ':' || resource_id || ':' || COALESCE(details, '-'), ',') FROM "
                       "(SELECT * FROM audit_logs WHERE action LIKE '%block%' ORDER BY id)"),
              "block_member:M:Unpaid,unblock_member:M:Paid now,block_member:GHOST:-");

    db::exec(app.conn(), "UPDATE members SET sessions_total = 3, sessions_used = 2");
    app.call("adjust_sessions", {{"token", adm}, {"memberId", "M"}, {"delta", 4}});
    EXPECT_EQ(str(app, "SELECT sessions_total || '/' || sessions_used FROM members"), "7/2");
    // 7 - 50 would be -43, so the total stops at 0. The used count is not touched and may end up
    // above the total.
    app.call("adjust_sessions", {{"token", adm}, {"memberId", "M"}, {"delta", -50}});
    EXPECT_EQ(str(app, "SELECT sessions_total || '/' || sessions_used FROM members"), "0/2");
    // The log holds the change that was asked for, -50, not the -7 that took effect.
    EXPECT_EQ(str(app, "SELECT details FROM audit_logs WHERE action = 'adjust_sessions' ORDER BY id DESC LIMIT 1"), "-50");
    // A sum beyond 64 bits is an error, not a corrupted counter.
    app.call("adjust_sessions", {{"token", adm}, {"memberId", "M"}, {"delta", INT64_MAX}});
    EXPECT_EQ(app.err("adjust_sessions", {{"token", adm}, {"memberId", "M"}, {"delta", INT64_MAX}}), "Arithmetic overflow");
    // SQLite turns an integer sum that overflows into a floating-point value, so the column type
    // shows that no such result was stored.
    EXPECT_EQ(str(app, "SELECT typeof(sessions_total) FROM members"), "integer");
}

TEST_F(Maintenance, DeleteCascadesAndKeepsPayments) {
    add(member("M", "Gone", "male", {{"qrCode", "MEM-000050"}, {"paidAmount", 300}}));
    // Visits and freezes are inserted directly, to give the member a row in each table that the
    // deletion has to clear.
    db::exec(app.conn(), "INSERT INTO attendance_logs (member_id, timestamp, method) VALUES ('M', 1, 'manual')");
    db::exec(app.conn(), "INSERT INTO subscription_freezes (id, member_id, start_date, end_date, status) "
                         "VALUES ('f1', 'M', '2025-03-11', '2025-03-15', 'scheduled')");
    app.call("delete_member", {{"token", adm}, {"id", "M"}});
    EXPECT_EQ(num(app, "SELECT COUNT(*) FROM members"), 0);
    // Counts cannot be negative, so a sum of 0 means that all three tables are empty.
    EXPECT_EQ(num(app, "SELECT (SELECT COUNT(*) FROM subscriptions) + (SELECT COUNT(*) FROM attendance_logs) + "
                       "(SELECT COUNT(*) FROM subscription_freezes)"), 0);
    // The payment keeps the member's id and name in its own columns, so it stays readable once the
    // member is gone.
    EXPECT_EQ(str(app, "SELECT member_id || ':' || member_name || ':' || amount FROM payments"), "M:Gone:300");
    EXPECT_EQ(str(app, "SELECT details FROM audit_logs WHERE action = 'delete_member'"), "Gone");

    // The freed code can go to another member.
    add(member("N", "Next", "male", {{"qrCode", "MEM-000050"}}));
    EXPECT_EQ(str(app, "SELECT assigned_member_id FROM qr_codes WHERE code = 'MEM-000050'"), "N");
    // Deleting an unknown id succeeds and is logged; with no member to take a name from, the
    // details stay NULL.
    app.call("delete_member", {{"token", adm}, {"id", "NOBODY"}});
    EXPECT_EQ(str(app, "SELECT COALESCE(details, 'none') FROM audit_logs WHERE resource_id = 'NOBODY'"), "none");
}

}  // namespace
