// Renewal, balance collection, history rows and the member timeline.
#include <gtest/gtest.h>

#include "db/db.hpp"
#include "fixture.hpp"
#include "members_util.hpp"

namespace {

using mt::member;
using mt::num;
using mt::str;

// Drives renewals, balance collections and timeline reads through the dispatcher, starting from
// members registered with a chosen paid amount and balance. Results are checked twice: in the JSON
// a command returns and in the history, payment and audit rows it writes. Time moves only when a
// test advances the clock, which it must do between registering and renewing wherever rows are
// ordered by created_at. Refusal tests take a footprint once their setup is done and expect it
// unchanged afterwards.
struct Subscriptions : ::testing::Test {
    fx::FixedClock clock{mt::local_ms("2025-03-10")};
    fx::TestApp app;
    std::string adm = app.admin_token();

    void add(const Json& m) { app.call("add_member", {{"token", adm}, {"member", m}}); }
    // A member owing `balance` after paying `paid`.
    void owing(const std::string& id, int64_t paid, int64_t balance) {
        // Paid and balance are stored as given and need not add up to the price. The first history
        // row takes their sum as its total, such as 200 for 0 paid and 200 owed.
        add(member(id, "Owing " + id, "male", {{"paidAmount", paid}, {"remainingAmount", balance}}));
    }
    // Returns the member as it stands after the renewal, so amounts and status can be read without
    // a query.
    Json renew(const Json& req, const std::string& token = "") {
        return app.call("renew_member", {{"token", token.empty() ? adm : token}, {"req", req}});
    }
};

TEST_F(Subscriptions, RenewalAmounts) {
    app.call("add_package", {{"token", adm},
                             {"package", {{"id", "P12"}, {"name", "12"}, {"price", 500}, {"durationDays", 30}, {"sessions", 12}}}});
    // The new balance is base minus discount, not below 0, minus paid, again not below 0, plus a
    // positive old balance if carried. For the first case: 500 - 50 = 450, less 300 is 150, plus
    // 200 is 350. row_total stays 450, because the carried debt is not part of the new period's
    // price.
    struct {
        const char* what;
        int64_t old_balance, base, discount, paid;
        bool carry;
        int64_t balance, row_total, row_paid, ledger;
        const char* status;
    } cases[] = {
        {"carry debt", 200, 500, 50, 300, true, 350, 450, 300, 300, "partial"},
        {"drop debt", 200, 500, 50, 300, false, 150, 450, 300, 300, "partial"},
        {"nothing to carry", 0, 500, 50, 300, true, 150, 450, 300, 300, "partial"},
        {"negative balance not carried", -40, 500, 50, 300, true, 150, 450, 300, 300, "partial"},
        {"paid nothing", 0, 500, 50, 0, false, 450, 450, 0, 0, "unpaid"},
        {"overpaid, not capped", 0, 500, 50, 600, false, 0, 450, 600, 600, "paid"},
        {"discount above base", 0, 100, 300, 0, false, 0, 0, 0, 0, "paid"},
    };
    int i = 0;
    for (const auto& c : cases) {
        std::string id = mt::id("R", i++);
        owing(id, 100, c.old_balance);
        // Values other than 0 and 12 are planted here so that the reset of used sessions and the
        // total taken from the package are both visible.
        db::exec(app.conn(), "UPDATE members SET sessions_used = 4, sessions_total = 9 WHERE id = ?1", {id});
        // Registration has just booked 100, and the ledger check below joins every row in the
        // table, so it has to start empty for each case.
        db::exec(app.conn(), "DELETE FROM payments");
        // Without this step the registration and renewal rows would share a created_at, and
        // picking the newest one would not be certain to give the renewal.
        clock.advance(1000);
        Json m = renew({{"memberId", id}, {"packageId", "P12"}, {"basePrice", c.base}, {"discount", c.discount},
                        {"startDate", "2025-04-10"}, {"endDate", "2025-05-09"}, {"paidAmount", c.paid},
                        {"paymentMethod", "instapay"}, {"carryDebt", c.carry}});
        EXPECT_EQ(m["remainingAmount"], c.balance) << c.what;
        EXPECT_EQ(m["paidAmount"], c.paid) << c.what;
        EXPECT_EQ(m["paymentStatus"], c.status) << c.what;
        // The member keeps the price before discount; the reduced amount appears in the history
        // row's total.
        EXPECT_EQ(m["subscriptionPrice"], c.base) << c.what;
        EXPECT_EQ(m["sessionsTotal"], 12) << c.what;
        EXPECT_EQ(m["sessionsUsed"], 0) << c.what;
        EXPECT_EQ(m["subscriptionEndDate"], "2025-05-09") << c.what;
        EXPECT_EQ(str(app, "SELECT total || '/' || paid || '/' || kind FROM subscriptions WHERE member_id = ?1 "
                           "ORDER BY created_at DESC LIMIT 1", {id}),
                  std::to_string(c.row_total) + "/" + std::to_string(c.row_paid) + "/renewal") << c.what;
        // No payment row is written when nothing is paid, and group_concat over no rows gives
        // NULL, which the helper shows as <null>. An overpayment of 600 is booked in full.
        EXPECT_EQ(str(app, "SELECT group_concat(kind || ':' || amount || ':' || method) FROM payments"),
                  c.ledger ? "renewal:" + std::to_string(c.ledger) + ":instapay" : "<null>") << c.what;
    }
    // No ordering is needed with LIMIT 1, as the renewals made so far all used the same two dates.
    EXPECT_EQ(str(app, "SELECT details FROM audit_logs WHERE action = 'renew_member' LIMIT 1"), "2025-04-10 → 2025-05-09");

    // Without a package the period counts no sessions; card code and flags stay.
    add(member("K", "Keep", "male", {{"qrCode", "MEM-000100"}, {"vipStatus", 1}}));
    // Package, payment method and carryDebt are left out here, which shows that a renewal can do
    // without them; the method then falls back to cash.
    Json k = renew({{"memberId", "K"}, {"basePrice", 300}, {"discount", 0}, {"startDate", "2025-04-10"},
                    {"endDate", "2025-05-09"}, {"paidAmount", 300}});
    EXPECT_EQ(k["sessionsTotal"], 0);
    EXPECT_EQ(k["qrCode"], "MEM-000100");
    EXPECT_EQ(k["vipStatus"], 1);
    EXPECT_EQ(str(app, "SELECT method FROM payments WHERE member_id = 'K' AND kind = 'renewal'"), "cash");
}

TEST_F(Subscriptions, RenewalRefusalsWriteNothing) {
    add(member("F", "Fatma", "female"));
    std::string male = app.user_token({"members:edit"}, "male");
    std::string viewer = app.user_token({"members:view"});
    // A request that would succeed for the admin. Each refusal changes one thing about it or the
    // caller, so the error can be traced to that change.
    Json req = {{"memberId", "F"}, {"basePrice", 300}, {"discount", 0}, {"startDate", "2025-04-10"},
                {"endDate", "2025-05-09"}, {"paidAmount", 300}};
    std::string before = mt::footprint(app);
    EXPECT_EQ(app.err("renew_member", {{"token", male}, {"req", req}}), "You're not allowed to see this member's data");
    EXPECT_EQ(app.err("renew_member", {{"token", viewer}, {"req", req}}), "PERMISSION_DENIED:members:edit");
    req["memberId"] = "NOPE";
    EXPECT_EQ(app.err("renew_member", {{"token", adm}, {"req", req}}), "Member not found");
    req["memberId"] = "F";
    // The field is removed from a copy, since req is needed complete for the cases further down.
    Json partial = req;
    partial.erase("paidAmount");
    EXPECT_EQ(app.err("renew_member", {{"token", adm}, {"req", partial}}),
              "invalid args `req` for command `renew_member`: missing field `paidAmount`");
    EXPECT_EQ(mt::footprint(app), before);

    // A package deleted meanwhile, a period without readable dates or ending before it
    // starts, a negative amount or one beyond the bound: refused, nothing written.
    app.call("add_package", {{"token", adm},
                             {"package", {{"id", "GONE"}, {"name", "Gone"}, {"price", 300}, {"durationDays", 30}}}});
    app.call("delete_package", {{"token", adm}, {"id", "GONE"}});
    // The member owes the bound already: carrying it onto a new period would pass it.
    db::exec(app.conn(), "UPDATE members SET remaining_amount = ?1 WHERE id = 'F'", {db::MONEY_MAX});
    // The package calls and the raised balance have altered the database, so the earlier footprint
    // no longer serves as the reference.
    before = mt::footprint(app);
    // Each change is laid over the valid request. The last entry has no single amount above the
    // bound: 300 is left unpaid and added to a carried debt already at MONEY_MAX, so it is the sum
    // that is refused.
    struct {
        Json change;
        const char* text;
    } refused[] = {
        {{{"packageId", "GONE"}}, "Package not found"},
        {{{"startDate", ""}, {"endDate", ""}}, "Enter a valid start date and end date"},
        {{{"endDate", "soon"}}, "Enter a valid start date and end date"},
        {{{"endDate", "2025-04-09"}}, "The end date is before the start date"},
        {{{"paidAmount", -100}}, "Price and paid amount can't be negative"},
        {{{"basePrice", -300}}, "Price and paid amount can't be negative"},
        {{{"discount", -1}}, "The discount can't be negative"},
        {{{"basePrice", db::MONEY_MAX + 1}}, fx::MONEY_LIMIT},
        {{{"paidAmount", INT64_MAX}}, fx::MONEY_LIMIT},
        {{{"discount", db::MONEY_MAX + 1}}, fx::MONEY_LIMIT},
        {{{"paidAmount", 0}, {"carryDebt", true}}, fx::MONEY_LIMIT},
    };
    for (const auto& c : refused) {
        // A fresh copy per case keeps one bad value from leaking into the next request.
        Json bad = req;
        for (auto it = c.change.begin(); it != c.change.end(); ++it) bad[it.key()] = it.value();
        EXPECT_EQ(app.err("renew_member", {{"token", adm}, {"req", bad}}), c.text) << c.change.dump();
    }
    EXPECT_EQ(mt::footprint(app), before);
    // A one-day period and amounts at the bound are accepted.
    Json edge = req;
    edge["endDate"] = "2025-04-10";
    // A discount equal to the price leaves nothing due, so the new balance is 0 although the paid
    // amount is at the bound. The old debt does not interfere because carryDebt is not sent.
    edge["basePrice"] = edge["paidAmount"] = edge["discount"] = db::MONEY_MAX;
    EXPECT_EQ(renew(edge)["paidAmount"], db::MONEY_MAX);
}

TEST_F(Subscriptions, Collection) {
    // What is applied is the smaller of the amount and the balance: 500 offered against 300 owed
    // books 300 and leaves 0, so paid goes from 200 to 500.
    struct {
        const char* what;
        int64_t paid, balance, amount;
        int64_t new_paid, new_balance;
        const char* status;
    } cases[] = {
        {"part of the balance", 200, 300, 100, 300, 200, "partial"},
        {"more than owed is capped", 200, 300, 500, 500, 0, "paid"},
        {"nothing paid before", 0, 300, 300, 300, 0, "paid"},
    };
    int i = 0;
    for (const auto& c : cases) {
        std::string id = mt::id("C", i++);
        owing(id, c.paid, c.balance);
        db::exec(app.conn(), "DELETE FROM payments");
        // The method sent is not an accepted one, and the payment is booked as cash instead of
        // being refused. The note is kept as written.
        Json m = app.call("collect_member_payment",
                          {{"token", adm}, {"memberId", id}, {"amount", c.amount}, {"method", "bitcoin"}, {"note", "front desk"}});
        EXPECT_EQ(m["paidAmount"], c.new_paid) << c.what;
        EXPECT_EQ(m["remainingAmount"], c.new_balance) << c.what;
        EXPECT_EQ(m["paymentStatus"], c.status) << c.what;
        // The applied sum is derived from the change in paid, so the ledger and audit checks
        // expect the capped amount and not the one requested.
        int64_t applied = c.new_paid - c.paid;
        EXPECT_EQ(str(app, "SELECT group_concat(kind || ':' || amount || ':' || method || ':' || note) FROM payments"),
                  "installment:" + std::to_string(applied) + ":cash:front desk") << c.what;
        EXPECT_EQ(num(app, "SELECT paid FROM subscriptions WHERE member_id = ?1", {id}), c.new_paid) << c.what;
        // Audit rows of earlier cases are still there, unlike the payments, so the newest has to
        // be picked by id.
        EXPECT_EQ(str(app, "SELECT details FROM audit_logs WHERE action = 'collect_payment' ORDER BY id DESC LIMIT 1"),
                  std::to_string(applied));
    }

    // A later collection credits the renewal row only, so its paid may exceed its total.
    owing("L", 0, 200);
    clock.advance(1000);
    // Of the new 300, 200 stays open, and the carried 200 brings the balance to 400. Collecting
    // that 400 lifts the renewal row to 100 + 400 = 500 paid, while the first row stays at 0.
    renew({{"memberId", "L"}, {"basePrice", 300}, {"discount", 0}, {"startDate", "2025-04-10"}, {"endDate", "2025-05-09"},
           {"paidAmount", 100}, {"carryDebt", true}});
    app.call("collect_member_payment", {{"token", adm}, {"memberId", "L"}, {"amount", 400}});
    EXPECT_EQ(str(app, "SELECT group_concat(kind || ':' || total || ':' || paid, ',') FROM "
                       "(SELECT * FROM subscriptions WHERE member_id = 'L' ORDER BY created_at)"),
              "new:200:0,renewal:300:500");

    // A member without history rows is collected all the same.
    owing("NOHIST", 0, 100);
    // With its history gone there is no row to credit, yet the member's balance must still be
    // settled.
    db::exec(app.conn(), "DELETE FROM subscriptions WHERE member_id = 'NOHIST'");
    EXPECT_EQ(app.call("collect_member_payment", {{"token", adm}, {"memberId", "NOHIST"}, {"amount", 100}})["paymentStatus"], "paid");
}

TEST_F(Subscriptions, CollectionRefusals) {
    owing("D", 100, 0);
    owing("F", 0, 100);
    // The helper registers members as male, so the gender is changed directly to put F outside the
    // male-scoped caller's reach.
    db::exec(app.conn(), "UPDATE members SET gender = 'female' WHERE id = 'F'");
    std::string cashier = app.user_token({"cashbox:create"});
    std::string viewer = app.user_token({"members:view"});
    std::string male = app.user_token({"members:edit"}, "male");
    std::string before = mt::footprint(app);
    // The unknown id with amount 0 fixes the order of checks: the amount is judged before the
    // member is looked up. D exists but owes nothing, which has a message of its own.
    struct {
        std::string token;
        const char* id;
        int64_t amount;
        const char* error;
    } cases[] = {
        {viewer, "F", 10, "PERMISSION_DENIED:members:edit"},
        {male, "F", 10, "You're not allowed to see this member's data"},
        {adm, "NOPE", 0, "Invalid amount"},
        {adm, "F", -50, "Invalid amount"},
        {adm, "NOPE", 10, "Member not found"},
        {adm, "D", 10, "This member has no balance due"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app.err("collect_member_payment", {{"token", c.token}, {"memberId", c.id}, {"amount", c.amount}}), c.error)
            << c.error;
    EXPECT_EQ(mt::footprint(app), before);
    // A cashier without member rights may collect.
    EXPECT_EQ(app.call("collect_member_payment", {{"token", cashier}, {"memberId", "F"}, {"amount", 60}})["remainingAmount"], 40);
}

TEST_F(Subscriptions, Timeline) {
    std::string uid;
    std::string staff = app.user_token({"members:view", "members:edit", "members:create"}, "all", false, &uid);
    std::string reader = app.user_token({"members:view", "messages:view"});
    app.call("add_package", {{"token", adm}, {"package", {{"id", "P"}, {"name", "Monthly"}, {"price", 300}, {"durationDays", 30}}}});
    app.call("add_member", {{"token", staff}, {"member", member("M", "Tim", "male", {{"packageId", "P"}, {"paidAmount", 300}})}});
    // Puts the renewal a minute after the registration, so newest first has one possible order for
    // both history and payments.
    clock.advance(60'000);
    app.call("renew_member", {{"token", staff},
                              {"req", {{"memberId", "M"}, {"basePrice", 300}, {"discount", 0}, {"startDate", "2025-04-10"},
                                       {"endDate", "2025-05-09"}, {"paidAmount", 250}}}});
    // The loop index serves as the timestamp, so the newest visit is 449. Of 450 visits the
    // timeline returns the latest 400, as plain timestamps.
    for (int i = 0; i < 450; ++i)
        db::exec(app.conn(), "INSERT INTO attendance_logs (member_id, timestamp, method) VALUES ('M', ?1, 'manual')", {int64_t(i)});
    // Sixty messages exceed the limit of 50, so the list begins with msg 59 and the ten oldest
    // drop out.
    for (int i = 0; i < 60; ++i)
        db::exec(app.conn(), "INSERT INTO message_logs (member_id, member_name, body, user_id, created_at) VALUES ('M', 'Tim', ?1, ?2, ?3)",
                 {mt::id("msg ", i), uid, int64_t(i)});

    Json t = app.call("get_member_timeline", {{"token", reader}, {"memberId", "M"}});
    std::vector<std::string> keys;
    // Key order is part of the check. Alphabetical order would put messages first, so the reply
    // has to keep the order in which its fields were added.
    for (auto it = t.begin(); it != t.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"subscriptions", "payments", "visits", "messages"}));
    // A fatal assertion, because the lines below index into the list and would make no sense with
    // fewer rows.
    ASSERT_EQ(t["subscriptions"].size(), 2u);
    EXPECT_EQ(t["subscriptions"][0]["kind"], "renewal");
    EXPECT_EQ(t["subscriptions"][1]["kind"], "new");
    EXPECT_EQ(t["subscriptions"][1]["packageName"], "Monthly");
    EXPECT_EQ(t["subscriptions"][1]["packageDays"], 30);
    EXPECT_EQ(t["subscriptions"][1]["memberName"], "Tim");
    EXPECT_EQ(t["subscriptions"][1]["userName"], "User " + uid.substr(0, 4));
    ASSERT_EQ(t["payments"].size(), 2u);
    EXPECT_EQ(t["payments"][0]["kind"], "renewal");
    EXPECT_EQ(t["payments"][1]["kind"], "subscription");
    EXPECT_EQ(t["visits"].size(), 400u);
    EXPECT_EQ(t["visits"][0], 449);
    ASSERT_EQ(t["messages"].size(), 50u);
    EXPECT_EQ(t["messages"][0]["body"], "msg 59");
    EXPECT_EQ(t["messages"][0]["userName"], "User " + uid.substr(0, 4));

    // Without messages:view the messages are an empty list, the rest unchanged.
    Json t2 = app.call("get_member_timeline", {{"token", staff}, {"memberId", "M"}});
    // The section stays present as an empty array, so a client can loop over it without knowing
    // the caller's rights.
    EXPECT_EQ(t2["messages"], Json::array());
    EXPECT_EQ(t2["visits"].size(), 400u);

    // Deleted package, user and finally member: rows read with nulls where the record allows them.
    db::exec(app.conn(), "DELETE FROM packages");
    db::exec(app.conn(), "DELETE FROM users WHERE id = ?1", {uid});
    // The history row holds the package id itself, while name and days are looked up when it is
    // read. After the deletions the id remains and the looked-up fields turn null.
    Json t3 = app.call("get_member_timeline", {{"token", adm}, {"memberId", "M"}});
    EXPECT_EQ(t3["subscriptions"][1]["packageId"], "P");
    EXPECT_TRUE(t3["subscriptions"][1]["packageName"].is_null());
    EXPECT_TRUE(t3["subscriptions"][1]["packageDays"].is_null());
    EXPECT_TRUE(t3["subscriptions"][1]["userName"].is_null());
    app.call("delete_member", {{"token", adm}, {"id", "M"}});
    // History and visits go with the member, but payments and messages stay. The payment still
    // shows Tim because its row carries its own copy of the name.
    Json t4 = app.call("get_member_timeline", {{"token", adm}, {"memberId", "M"}});
    EXPECT_EQ(t4["subscriptions"], Json::array());
    EXPECT_EQ(t4["visits"], Json::array());
    EXPECT_EQ(t4["payments"].size(), 2u);
    EXPECT_EQ(t4["payments"][0]["memberName"], "Tim");
    EXPECT_EQ(t4["messages"].size(), 50u);
}

TEST_F(Subscriptions, HistoryRowWithoutMember) {
    // The reader is shared with reports that list rows whose member may be gone.
    db::exec(app.conn(), "PRAGMA foreign_keys = OFF");
    // With foreign keys enforced, SQLite would reject a row for a member that does not exist.
    // Turning enforcement back on afterwards does not check rows already stored, so the ghost row
    // stays.
    db::exec(app.conn(), "INSERT INTO subscriptions (id, member_id, start_date, end_date, created_at) "
                         "VALUES ('s1', 'ghost', '2025-01-01', '2025-01-31', 5)");
    db::exec(app.conn(), "PRAGMA foreign_keys = ON");
    Json t = app.call("get_member_timeline", {{"token", adm}, {"memberId", "ghost"}});
    ASSERT_EQ(t["subscriptions"].size(), 1u);
    const Json& r = t["subscriptions"][0];
    EXPECT_TRUE(r["memberName"].is_null());
    EXPECT_TRUE(r["memberPhone"].is_null());
    EXPECT_TRUE(r["memberGender"].is_null());
    // The insert names no kind, so the value comes from a default.
    EXPECT_EQ(r["kind"], "new");
    // Fields without a value are still present as null, so the row has its full set of 18 keys
    // even with no member behind it.
    EXPECT_EQ(r.size(), 18u);
}

}  // namespace
