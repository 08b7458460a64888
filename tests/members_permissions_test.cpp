// Who may call which member command: the exact refusal codes, and that a holder of
// the key gets past the check.
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "members_util.hpp"

namespace {

// Goes through a table of commands on one shared app that holds member M, trying each as a caller
// without its key, then as a holder, then with a dead token. The holder's call really runs, so row
// order matters: add_package comes before the rows that update and delete P, offers follow the
// same pattern, and delete_member comes after the rows that change M. A holder only has to get
// past the permission check, as the command may still fail for another reason.
struct Row {
    // May appear in more than one row, once for each key that opens it.
    const char* command;
    // Without the token, which the loop sets anew for each of the three attempts.
    Json args;
    const char* denied;                 // code for a caller without keys; nullptr: session only
    // Given together to one user, so keys that work as alternatives need separate rows, as with
    // the two for collect_member_payment.
    std::vector<std::string> grant;     // keys that pass the check
};

TEST(MemberPermissions, Table) {
    fx::FixedClock clock(mt::local_ms("2025-03-10"));
    fx::TestApp app;
    std::string adm = app.admin_token();
    // M owes 100, which leaves something to pay for the two rows that each collect 1.
    app.call("add_member", {{"token", adm}, {"member", mt::member("M", "X", "male", {{"remainingAmount", 100}})}});
    // Starts on 2025-04-10, the day after the helper's default end date of 2025-04-09, so the
    // periods don't overlap.
    Json renew = {{"memberId", "M"}, {"basePrice", 1}, {"discount", 0}, {"startDate", "2025-04-10"},
                  {"endDate", "2025-05-09"}, {"paidAmount", 0}};
    // Used for both adding and updating, so the update row meets the package its predecessor
    // created.
    Json pkg = {{"id", "P"}, {"name", "P"}, {"price", 1}, {"durationDays", 1}};
    Json offer = {{"id", "O"}, {"name", "O"}, {"offerType", "fixed"}, {"value", 1}, {"active", true}};
    std::vector<Row> rows = {
        {"add_member", {{"member", mt::member("N")}}, "PERMISSION_DENIED:members:create", {"members:create"}},
        {"update_member", {{"member", mt::member("M")}}, "PERMISSION_DENIED:members:edit", {"members:edit"}},
        {"set_member_block", {{"memberId", "M"}, {"blocked", false}}, "PERMISSION_DENIED:members:edit", {"members:edit"}},
        {"adjust_sessions", {{"memberId", "M"}, {"delta", 1}}, "PERMISSION_DENIED:members:edit", {"members:edit"}},
        {"renew_member", {{"req", renew}}, "PERMISSION_DENIED:members:edit", {"members:edit"}},
        {"collect_member_payment", {{"memberId", "M"}, {"amount", 1}}, "PERMISSION_DENIED:members:edit", {"members:edit"}},
        {"collect_member_payment", {{"memberId", "M"}, {"amount", 1}}, "PERMISSION_DENIED:members:edit", {"cashbox:create"}},
        {"get_member_timeline", {{"memberId", "M"}}, "PERMISSION_DENIED:members:view", {"members:view"}},
        {"generate_qr_codes", {{"count", 1}, {"format", "qr"}}, "PERMISSION_DENIED:qr:create", {"qr:create"}},
        {"get_qr_batches", {}, "PERMISSION_DENIED:qr:view", {"qr:view"}},
        {"get_qr_codes_by_batch", {{"batchId", "b"}}, "PERMISSION_DENIED:qr:view", {"qr:view"}},
        {"delete_qr_batch", {{"batchId", "b"}}, "PERMISSION_DENIED:qr:delete", {"qr:delete"}},
        {"generate_unique_qr_for_member", {{"memberId", "M"}}, "PERMISSION_DENIED:members:create", {"members:create"}},
        {"generate_unique_qr_for_member", {{"memberId", "M"}}, "PERMISSION_DENIED:members:create", {"members:edit"}},
        {"add_package", {{"package", pkg}}, "PERMISSION_DENIED:packages:create", {"packages:create"}},
        {"update_package", {{"package", pkg}}, "PERMISSION_DENIED:packages:edit", {"packages:edit"}},
        {"delete_package", {{"id", "P"}}, "PERMISSION_DENIED:packages:delete", {"packages:delete"}},
        {"add_offer", {{"offer", offer}}, "PERMISSION_DENIED:offers:create", {"offers:create"}},
        {"update_offer", {{"offer", offer}}, "PERMISSION_DENIED:offers:edit", {"offers:edit"}},
        {"delete_offer", {{"id", "O"}}, "PERMISSION_DENIED:offers:delete", {"offers:delete"}},
        {"delete_member", {{"id", "M"}}, "PERMISSION_DENIED:members:delete", {"members:delete"}},
        {"get_members", {}, nullptr, {}},
        {"get_member_by_qr", {{"code", "M"}}, nullptr, {}},
        {"check_qr_stock", {}, nullptr, {}},
        {"get_packages", {}, nullptr, {}},
        {"get_offers", {}, nullptr, {}},
    };
    // A caller holding every other key still gets the refusal: the check is on the exact key.
    std::string nobody = app.user_token({"members:view", "cashbox:view", "qr:print"});
    for (const auto& r : rows) {
        // A copy, so the tokens set below don't end up in the table.
        Json args = r.args;
        args["token"] = nobody;
        auto reply = app.raw(r.command, args);
        if (r.denied) {
            // Leaves the whole row, not just the refusal. The refusal for this command is checked
            // after the loop with a user who lacks the key.
            if (std::string(r.command) == "get_member_timeline") continue;   // members:view is held here
            EXPECT_FALSE(reply.ok) << r.command;
            EXPECT_EQ(reply.text, r.denied) << r.command;
        } else {
            // Session-only commands must succeed, not merely avoid a refusal. get_member_by_qr
            // asks for M after the delete_member row has run and must still answer ok.
            EXPECT_TRUE(reply.ok) << r.command << ": " << reply.text;
        }
        // A new user for this row alone, so keys don't build up from one row to the next.
        args["token"] = app.user_token(r.grant);
        reply = app.raw(r.command, args);
        // rfind from position 0 can match only at the start, which makes it a prefix test. An
        // error of another kind, such as one about the batch b, therefore passes.
        EXPECT_TRUE(reply.ok || reply.text.rfind("PERMISSION_DENIED", 0) != 0) << r.command << ": " << reply.text;
        args["token"] = "0000";
        // The arguments are the ones the holder just used, so only the token can cause this
        // answer.
        EXPECT_EQ(app.err(r.command, args), "SESSION_INVALID") << r.command;
    }
    // Holds a key, but an unrelated one, so having some permission is not enough.
    EXPECT_EQ(app.err("get_member_timeline", {{"token", app.user_token({"messages:view"})}, {"memberId", "M"}}),
              "PERMISSION_DENIED:members:view");
}

}  // namespace
