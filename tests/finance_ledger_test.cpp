// Manual income, expenses and payment deletion through the dispatcher.
#include <gtest/gtest.h>

#include "finance_util.hpp"
#include "fixture.hpp"

namespace {

// Checks that manual income, expenses and deletions store the right rows, write the right audit
// entries and refuse what they should. Each test signs in a user with just the permissions it
// needs, sends commands through the dispatcher and reads the tables back directly. This helper
// returns the first column of a single row as text, with different markers for a NULL and for no
// row, so a failed comparison tells the two apart. Most of the tests run on the real clock, so
// ranges are built around the current time.
std::string last(fx::TestApp& app, const std::string& sql) {
    auto v = db::query_opt<std::string>(app.conn(), sql, {}, [](const db::Stmt& s) {
        return s.is_null(0) ? std::string("<null>") : s.text(0);
    });
    return v ? *v : "<no row>";
}

TEST(FinanceIncome, KindAndMethodFolding) {
    struct Case {
        Json kind, method;
        const char* stored_kind;
        const char* stored_method;
    };
    // Three kinds are kept: other, day_pass and pt_session. Anything else becomes "other",
    // including "refund" and "pos", which would otherwise count in the shop's figures. Unknown
    // methods become "cash". Matching depends on case, so "Day_Pass" and "Cash" are unknown words
    // too. A null method stands for leaving the argument out.
    const Case cases[] = {
        {"other", nullptr, "other", "cash"},
        {"day_pass", "card", "day_pass", "card"},
        {"pt_session", "wallet", "pt_session", "wallet"},
        {"refund", "transfer", "other", "transfer"},
        {"pos", "instapay", "other", "instapay"},
        {"", "visa", "other", "cash"},
        {"Day_Pass", "Cash", "other", "cash"},
    };
    fx::TestApp app;
    std::string token = app.user_token({"cashbox:create"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind.dump() + " " + c.method.dump());
        Json a = {{"token", token}, {"kind", c.kind}, {"amount", 150}};
        if (!c.method.is_null()) a["method"] = c.method;
        EXPECT_TRUE(app.call("add_income", a).is_null());
        // The highest rowid is the row just inserted. Sorting by time would not do, as several
        // rows can share a millisecond.
        EXPECT_EQ(last(app, "SELECT kind FROM payments ORDER BY rowid DESC LIMIT 1"), c.stored_kind);
        EXPECT_EQ(last(app, "SELECT method FROM payments ORDER BY rowid DESC LIMIT 1"), c.stored_method);
        // The audit entry records the kind as stored, not as sent: sending "refund" gives "other
        // 150".
        EXPECT_EQ(last(app, "SELECT details FROM audit_logs WHERE action = 'add_income' ORDER BY id DESC LIMIT 1"),
                  std::string(c.stored_kind) + " 150");
    }
    // A manual entry points to no member and no other record, but it does keep the user who made
    // it.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM payments WHERE member_id IS NULL AND ref_id IS NULL "
                        "AND user_id IS NOT NULL"),
              int64_t(std::size(cases)));
}

TEST(FinanceIncome, AmountsAndCustomerName) {
    fx::TestApp app;
    std::string token = app.user_token({"cashbox:create", "cashbox:view"});
    for (int64_t bad : {int64_t(0), int64_t(-5)})
        EXPECT_EQ(app.err("add_income", {{"token", token}, {"kind", "other"}, {"amount", bad}}), "Invalid amount");
    // A refused amount must leave neither a payment nor an audit entry behind.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM payments"), 0);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs"), 0);

    app.call("add_income", {{"token", token}, {"kind", "other"}, {"amount", 1}});
    app.call("add_income", {{"token", token}, {"kind", "day_pass"}, {"amount", 2}, {"customerName", "Walk-in Ali"},
                            {"note", "evening"}});
    int64_t now = db::now_ms();
    // The user holds cashbox:view besides cashbox:create, since this reads the rows back through
    // the report. A day on either side of now covers both.
    Json r = app.call("get_cash_report",
                      {{"token", token}, {"from", now - ft::DAY}, {"to", now + ft::DAY}, {"tzOffset", 120}});
    ASSERT_EQ(r["payments"].size(), 2u);
    EXPECT_TRUE(r["payments"][0]["memberName"].is_null());
    // No member is linked, so the typed customer name takes the place of the member's name.
    // Without one the field is null.
    EXPECT_EQ(r["payments"][1]["memberName"], "Walk-in Ali");
    EXPECT_EQ(r["payments"][1]["note"], "evening");
    // 1 + 2: day passes are added to the other income.
    EXPECT_EQ(r["totals"]["otherIncome"], 3);
}

TEST(FinanceExpenses, AddTrimsCategoryFoldsMethodAndRefusesBadAmounts) {
    fx::TestApp app;
    std::string token = app.user_token({"expenses:create"});
    struct Case {
        Json method;
        const char* stored;
    };
    for (const Case& c : {Case{nullptr, "cash"}, Case{"Cash", "cash"}, Case{"wallet", "wallet"}, Case{"card", "card"},
                          Case{"transfer", "transfer"}, Case{"instapay", "instapay"}, Case{"cheque", "cash"}}) {
        Json a = {{"token", token}, {"category", "  rent \t"}, {"amount", 700}};
        if (!c.method.is_null()) a["method"] = c.method;
        app.call("add_expense", a);
        EXPECT_EQ(last(app, "SELECT method FROM expenses ORDER BY rowid DESC LIMIT 1"), c.stored) << c.method.dump();
    }
    // The category is stored without the surrounding spaces and tab, in all seven cases.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM expenses WHERE category = 'rent'"), 7);
    // The audit entry keeps the category as typed. LIMIT 1 needs no order here, because the seven
    // entries have the same text.
    EXPECT_EQ(last(app, "SELECT details FROM audit_logs WHERE action = 'add_expense' LIMIT 1"), "  rent \t 700");
    for (int64_t bad : {int64_t(0), int64_t(-5)})
        EXPECT_EQ(app.err("add_expense", {{"token", token}, {"category", "rent"}, {"amount", bad}}), "Invalid amount");
    app.call("add_expense", {{"token", token}, {"category", "tea"}, {"amount", 1}});
    // Seven rent rows and the tea. An amount of 1 is accepted, and the two refused ones added
    // nothing.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM expenses"), 8);
}

TEST(FinanceExpenses, OwnRowsUntilDeleteIsGranted) {
    fx::TestApp app;
    std::string mine_id, other_id;
    std::string viewer = app.user_token({"expenses:view", "expenses:create"}, "all", false, &mine_id);
    std::string other = app.user_token({"expenses:create"}, "all", false, &other_id);
    // Taken before the two expenses are added, so both are stamped at or after this instant. The
    // last check relies on that.
    int64_t now = db::now_ms();
    ft::expense(app, "old", 5, now - 3 * ft::H, "cash", mine_id);
    app.call("add_expense", {{"token", viewer}, {"category", "mine"}, {"amount", 10}});
    app.call("add_expense", {{"token", other}, {"category", "theirs"}, {"amount", 20}});
    // Belongs to no user, so it can appear only to someone who may see everyone's rows.
    ft::expense(app, "nobody", 30, now - ft::H);
    Json range = {{"token", viewer}, {"from", now - ft::DAY}, {"to", now + ft::DAY}};

    Json own = app.call("get_expenses", range);
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0]["category"], "mine");   // newest first
    EXPECT_EQ(own[1]["category"], "old");

    // Granting expenses:delete to the viewer's role opens everyone's rows.
    db::exec(app.conn(), "INSERT OR IGNORE INTO permissions (id, resource, action) VALUES ('p-del', 'expenses', 'delete')");
    // Adds the permission to the viewer's existing role. The next call uses the same token, so the
    // change must take effect without signing in again.
    db::exec(app.conn(),
             "INSERT INTO role_permissions (role_id, permission_id) SELECT ur.role_id, p.id FROM user_roles ur, "
             "permissions p WHERE ur.user_id = ?1 AND p.resource = 'expenses' AND p.action = 'delete'",
             {mine_id});
    EXPECT_EQ(app.call("get_expenses", range).size(), 4u);
    // Either of these permissions opens everyone's rows as well, without any expenses permission.
    for (const char* key : {"cashbox:view_all", "reports:view"}) {
        std::string t = app.user_token({"cashbox:view", key});
        Json a = range;
        a["token"] = t;
        EXPECT_EQ(app.call("get_expenses", a).size(), 4u) << key;
    }
    // The period is half-open.
    Json a = range;
    // Ending the period at now leaves out "mine" and "theirs", even when they were stored in that
    // very millisecond. "old" and "nobody" remain.
    a["to"] = now;
    EXPECT_EQ(app.call("get_expenses", a).size(), 2u);
}

// Deleting is not refused when the row is missing, and both calls are audited. delete_payment
// behaves differently and refuses an unknown id.
TEST(FinanceExpenses, DeleteOfAMissingIdSucceedsAndAudits) {
    fx::TestApp app;
    std::string token = app.user_token({"expenses:delete"});
    std::string id = ft::expense(app, "rent", 5, db::now_ms());
    app.call("delete_expense", {{"token", token}, {"id", id}});
    app.call("delete_expense", {{"token", token}, {"id", "no-such-expense"}});
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM expenses"), 0);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'delete_expense' AND resource_type = 'expenses'"),
              2);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE resource_id = 'no-such-expense'"), 1);
}

TEST(FinanceDeletePayment, OnlyManualKinds) {
    const std::string refusal = "This transaction can't be deleted (use a refund or edit the member)";
    fx::TestApp app;
    std::string token = app.user_token({"cashbox:view_all"});
    int64_t now = db::now_ms();
    // Each of these kinds must survive the attempt, so the row is counted again after the refusal.
    for (const char* kind : {"pos", "subscription", "refund", "locker"}) {
        std::string id = ft::pay(app, kind, 100, now);
        EXPECT_EQ(app.err("delete_payment", {{"token", token}, {"id", id}}), refusal) << kind;
        EXPECT_EQ(app.count("SELECT COUNT(*) FROM payments WHERE id = '" + id + "'"), 1) << kind;
    }
    for (const char* kind : {"other", "day_pass", "pt_session"}) {
        std::string id = ft::pay(app, kind, 100, now);
        EXPECT_TRUE(app.call("delete_payment", {{"token", token}, {"id", id}}).is_null()) << kind;
        EXPECT_EQ(app.count("SELECT COUNT(*) FROM payments WHERE id = '" + id + "'"), 0) << kind;
        // The row is gone by now, and a missing payment gets the same refusal as one of a
        // protected kind.
        EXPECT_EQ(app.err("delete_payment", {{"token", token}, {"id", id}}), refusal) << kind;
    }
    // One entry for each successful deletion; the refusals, repeated deletions included, leave
    // none.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'delete_payment'"), 3);
    // The refusal follows the message language.
    app.call("set_language", {{"lang", "ar"}});
    // No payment has this id, which is enough to bring up the refusal in the chosen language.
    EXPECT_EQ(app.err("delete_payment", {{"token", token}, {"id", "none"}}),
              "لا يمكن حذف هذه الحركة (استخدم الاسترجاع أو تعديل العضو)");
    // The English messages compared in the other tests hold only while the language is English.
    app.call("set_language", {{"lang", "en"}});
}

}  // namespace
