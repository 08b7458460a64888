// Day passes at the command boundary: registration rules, money, visit counts,
// repeats, deletion, conversion under a gender scope, the list and the report.
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "store_util.hpp"

namespace {

// Start of the fixed clock. Visit dates come from each request, so they need not match this time,
// but registration and payment times do follow it.
constexpr int64_t T0 = 1'750'000'000'000;

// Members are built in this order: the clock is fixed before the app opens, and the app must exist
// before it can give the administrator's token. GoogleTest makes a new fixture for each test, so
// passes never carry over from one test to another.
struct DayPass : ::testing::Test {
    fx::FixedClock clock{T0};
    fx::TestApp app;
    std::string adm = app.admin_token();
    // Moves the clock one step before each call, so passes added one after another get distinct,
    // rising registration times. The list test relies on that to order passes with the same visit
    // date. An empty token means the administrator, and the result is the new pass's id.
    std::string add(const Json& pass, const std::string& token = "") {
        clock.advance(1);
        return app.call("add_day_pass", {{"token", token.empty() ? adm : token}, {"pass", pass}});
    }
    // Expects the command to fail and returns its error text. The clock stays put, since a refused
    // pass has no registration time to keep apart.
    std::string refuse(const Json& pass, const std::string& token = "") {
        return app.err("add_day_pass", {{"token", token.empty() ? adm : token}, {"pass", pass}});
    }
    // Keys in `extra` replace the defaults, so a test can swap the visit date or add a price. With
    // no price given, the stored setting decides it, which is why tests that check money name one.
    static Json pass(const std::string& name, const Json& extra = Json::object()) {
        Json p = {{"fullName", name}, {"visitDate", "2025-03-10"}};
        for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
        return p;
    }
    Json report(const std::string& from, const std::string& to, const std::string& token = "") {
        return app.call("get_day_pass_report", {{"token", token.empty() ? adm : token}, {"from", from}, {"to", to}});
    }
};

TEST_F(DayPass, DateArgumentRule) {
    // Only the shape is checked: four, two and two ASCII digits joined by dashes. So 2024-13-45
    // passes though no calendar has it, while a missing zero, a space at either end or
    // Arabic-Indic digits are refused.
    struct Case {
        const char* date;
        bool ok;
    } cases[] = {{"2024-01-05", true},  {"2024-13-45", true},   {"2024-1-05", false},  {" 2024-01-05", false},
                 {"2024-01-05 ", false}, {"2024/01/05", false}, {"2024-01-0a", false}, {"", false},
                 {"٢٠٢٤-01-05", false}};
    for (const auto& c : cases) {
        std::string before = st::footprint(app);
        if (c.ok) {
            add(pass("Guest", {{"visitDate", c.date}}));
        } else {
            EXPECT_EQ(refuse(pass("Guest", {{"visitDate", c.date}})), "Invalid date") << c.date;
            EXPECT_EQ(st::footprint(app), before) << c.date;
            // The other end of the range is a valid date here and in the next two checks, so the
            // error can only come from the argument under test.
            EXPECT_EQ(app.err("get_day_passes", {{"token", adm}, {"from", c.date}, {"to", "2025-01-01"}}),
                      "Invalid date");
            EXPECT_EQ(app.err("get_day_passes", {{"token", adm}, {"from", "2025-01-01"}, {"to", c.date}}),
                      "Invalid date");
            EXPECT_EQ(app.err("get_day_pass_report", {{"token", adm}, {"from", "2025-01-01"}, {"to", c.date}}),
                      "Invalid date");
        }
    }
    // The name is checked first.
    EXPECT_EQ(refuse(pass("   ", {{"visitDate", "bad"}})), "Enter the visitor's name");
    // A number in place of text fails with a different message, which has to name the argument.
    // Only that part of the text is compared.
    EXPECT_NE(app.err("get_day_passes", {{"token", adm}, {"from", 1}, {"to", "2025-01-01"}}).find("`from`"),
              std::string::npos);
}

TEST_F(DayPass, PriceMethodAndLedgerRow) {
    // A price in the request wins over the setting, so 30 is accepted even beside a setting of
    // 2000000. Without one the setting is used, or 50 when it is missing or not a number. The
    // price that results must lie from 0 to 1,000,000, both ends included.
    struct Case {
        const char* setting;   // nullptr: no settings row
        std::optional<int64_t> price;
        int64_t stored;        // -1: refused
    } cases[] = {
        {"70", std::nullopt, 70},   {nullptr, std::nullopt, 50}, {"abc", std::nullopt, 50},
        {"2000000", std::nullopt, -1}, {"2000000", 30, 30},     {"50", -1, -1},
        {"50", 1'000'001, -1},      {"50", 1'000'000, 1'000'000}, {"50", 0, 0},
    };
    // The cases share one database, so each must write or delete the setting itself. Without the
    // delete, the second case would still read the 70 left by the first.
    for (const auto& c : cases) {
        if (c.setting) db::set_setting(app.conn(), "day_pass_price", c.setting);
        else app.exec("DELETE FROM settings WHERE key = 'day_pass_price'");
        Json p = pass("  Guest Name ");
        if (c.price) p["price"] = *c.price;
        if (c.stored < 0) {
            std::string before = st::footprint(app);
            EXPECT_EQ(refuse(p), "Invalid price") << (c.setting ? c.setting : "none");
            EXPECT_EQ(st::footprint(app), before);
            continue;
        }
        std::string id = add(p);
        EXPECT_EQ(st::num(app, "SELECT price FROM day_passes WHERE id = ?1", {id}), c.stored);
        // A free pass is registered but writes no ledger row; any other accepted price writes
        // exactly one.
        EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM payments WHERE ref_id = ?1", {id}), c.stored ? 1 : 0);
        // The audit text holds the name without its outer spaces, followed by the price really
        // charged, for example "Guest Name 70".
        EXPECT_EQ(st::str(app, "SELECT details FROM audit_logs WHERE action = 'add_day_pass' AND resource_id = ?1", {id}),
                  "Guest Name " + std::to_string(c.stored));
    }
    // Method names are matched by exact case, so "Card" is not taken as card and the pass is
    // stored as cash.
    std::string id = add(pass("Guest", {{"price", 40}, {"method", "Card"}}));
    EXPECT_EQ(st::str(app, "SELECT method FROM day_passes WHERE id = ?1", {id}), "cash");
    id = add(pass(" Guest ", {{"price", 40}, {"method", "instapay"}}));
    // COALESCE is needed because joining a NULL to text in SQL makes the whole result NULL. The
    // time must equal the clock's present value, as nothing has moved it since `add` did.
    EXPECT_EQ(st::str(app, "SELECT COALESCE(member_id, '-') || '|' || member_name || '|' || kind || '|' || amount || '|' || "
                           "method || '|' || note || '|' || created_at FROM payments WHERE ref_id = ?1",
                      {id}),
              "-|Guest|day_pass|40|instapay|Day pass|" + std::to_string(clock.now));
}

TEST_F(DayPass, GenderScopeNotesAndPhone) {
    std::string female = app.user_token({"daypass:create", "daypass:view"}, "female");
    // The same exact-case rule holds for gender: "Female" is stored as male. That is why the
    // female-scoped user is refused for the same body just below, and accepted with "female".
    std::string id = add(pass("A", {{"gender", "Female"}}));
    EXPECT_EQ(st::str(app, "SELECT gender FROM day_passes WHERE id = ?1", {id}), "male");
    EXPECT_EQ(refuse(pass("A", {{"gender", "Female"}}), female), "You're not allowed to register a visitor of this type");
    id = add(pass("B", {{"gender", "female"}}), female);
    EXPECT_EQ(st::str(app, "SELECT gender FROM day_passes WHERE id = ?1", {id}), "female");

    std::string arabic;
    for (int i = 0; i < 400; ++i) arabic += "ع";
    id = add(pass("C", {{"notes", "  " + arabic + "  "}, {"phone", " 010-123 45+ x"}}));
    // Each of these letters takes two bytes in UTF-8, so 600 bytes are 300 whole letters: the
    // limit counts characters. The spaces must go before the cut, or the two leading ones would
    // use up part of the 300.
    EXPECT_EQ(st::str(app, "SELECT notes FROM day_passes WHERE id = ?1", {id}), arabic.substr(0, 600));
    // Digits and the plus sign are kept, wherever they stand, and everything else is dropped.
    EXPECT_EQ(st::str(app, "SELECT phone FROM day_passes WHERE id = ?1", {id}), "01012345+");
    // Notes of spaces alone and a phone with nothing left to keep are stored as NULL, not as empty
    // text.
    id = add(pass("D", {{"notes", "   "}, {"phone", "no digits"}}));
    EXPECT_EQ(st::str(app, "SELECT COALESCE(notes, 'null') || COALESCE(phone, 'null') FROM day_passes WHERE id = ?1", {id}),
              "nullnull");
}

TEST_F(DayPass, VisitCountsAndTheList) {
    add(pass("Sara", {{"phone", "0100"}, {"gender", "female"}}));
    add(pass("Sara A.", {{"phone", "0100"}, {"visitDate", "2025-03-11"}}));
    add(pass("Omar", {{"phone", "0111"}}));
    add(pass("Omar"));
    add(pass("Omar", {{"visitDate", "2025-02-01"}, {"phone", "x"}}));   // no phone left: counted by name
    Json rows = app.call("get_day_passes", {{"token", adm}, {"from", "2025-03-01"}, {"to", "2025-03-31"}});
    // The February pass falls outside the range and is not listed, yet it still counts in the
    // visits of the Omar without a phone.
    ASSERT_EQ(rows.size(), 4u);
    // Newest visit date first, then newest registration.
    EXPECT_EQ(rows[0]["fullName"], "Sara A.");
    EXPECT_EQ(rows[1]["fullName"], "Omar");
    EXPECT_TRUE(rows[1]["phone"].is_null());
    EXPECT_EQ(rows[1]["visits"], 3);   // every Omar, whatever the phone, every date
    EXPECT_EQ(rows[2]["visits"], 1);   // the pass with phone 0111
    EXPECT_EQ(rows[0]["visits"], 2);
    EXPECT_EQ(rows[3]["visits"], 2);   // same phone under another name and gender
    EXPECT_FALSE(rows[0]["userName"].is_null());

    // The search text is trimmed, ignores case and looks in both name and phone: "011" finds only
    // the phone 0111. `_` and `%` act as LIKE wildcards, so "S_ra" finds both Sara rows and "%"
    // finds all four.
    struct Case {
        std::optional<std::string> q;
        size_t n;
    } cases[] = {{std::nullopt, 4}, {"  sara ", 2}, {"011", 1}, {"S_ra", 2}, {"%", 4}, {"nobody", 0}};
    for (const auto& c : cases) {
        Json a = {{"token", adm}, {"from", "2025-03-01"}, {"to", "2025-03-31"}};
        if (c.q) a["q"] = *c.q;
        EXPECT_EQ(app.call("get_day_passes", a).size(), c.n) << c.q.value_or("absent");
    }
    // A range that ends before it starts gives an empty list, not an error.
    EXPECT_TRUE(app.call("get_day_passes", {{"token", adm}, {"from", "2025-04-01"}, {"to", "2025-03-01"}}).empty());
    std::string female = app.user_token({"daypass:view"}, "female");
    Json mine = app.call("get_day_passes", {{"token", female}, {"from", "2025-03-01"}, {"to", "2025-03-31"}});
    // Only the first Sara pass was sent as female. "Sara A." has the same phone but no gender
    // given, so it counts as male and stays hidden.
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0]["fullName"], "Sara");
}

TEST_F(DayPass, RepeatCopiesTheVisitor) {
    std::string first = add(pass("Guest", {{"phone", "0100"}, {"price", 80}, {"method", "card"}, {"notes", "n"}}));
    // `repeat_day_pass` is called directly, not through `add`, so the clock has to be moved by
    // hand to give the copy its own time.
    clock.advance(1);
    std::string again = app.call("repeat_day_pass", {{"token", adm}, {"id", first}, {"visitDate", "2025-03-12"}});
    EXPECT_NE(again, first);
    // Name, phone, price and method come from the first pass; its notes do not.
    EXPECT_EQ(st::str(app, "SELECT full_name || '|' || phone || '|' || price || '|' || method || '|' || visit_date || '|' "
                           "|| COALESCE(notes, 'none') FROM day_passes WHERE id = ?1",
                      {again}),
              "Guest|0100|80|card|2025-03-12|none");
    clock.advance(1);
    // A price or method in the request replaces the copied one. Zero counts as a given price, so
    // the copy is free and not 80.
    std::string free = app.call("repeat_day_pass",
                                {{"token", adm}, {"id", first}, {"visitDate", "2025-03-13"}, {"price", 0}, {"method", "wallet"}});
    EXPECT_EQ(st::str(app, "SELECT price || method FROM day_passes WHERE id = ?1", {free}), "0wallet");
    // Three passes but two ledger rows, because the free repeat wrote none.
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM payments"), 2);
    EXPECT_EQ(app.err("repeat_day_pass", {{"token", adm}, {"id", "nope"}, {"visitDate", "2025-03-12"}}),
              "Visitor not found");
    EXPECT_EQ(app.err("repeat_day_pass", {{"token", adm}, {"id", first}, {"visitDate", "12-03-2025"}}), "Invalid date");
    std::string female = app.user_token({"daypass:create"}, "female");
    EXPECT_EQ(app.err("repeat_day_pass", {{"token", female}, {"id", first}, {"visitDate", "2025-03-12"}}),
              "You're not allowed to register a visitor of this type");
}

TEST_F(DayPass, DeleteRemovesOnlyItsOwnMoney) {
    std::string a = add(pass("A", {{"price", 50}}));
    std::string b = add(pass("B", {{"price", 60}}));
    std::string f = add(pass("F", {{"price", 70}, {"gender", "female"}}));
    // Two decoys for the delete: this row has the right kind but no pass id, and the next has the
    // id of pass A but another kind. Both must survive, so a ledger row goes only when kind and id
    // both match.
    db::record_payment(app.conn(), std::nullopt, "Manual", "day_pass", 20, "cash", std::nullopt, std::nullopt,
                       std::nullopt, T0);
    db::record_payment(app.conn(), std::nullopt, "Other kind", "other", 20, "cash", std::nullopt, a, std::nullopt, T0);
    app.call("delete_day_pass", {{"token", adm}, {"id", a}});
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM day_passes WHERE id = ?1", {a}), 0);
    // Of 50, 60, 70 and the two 20s only the 50 is gone. The inner query sorts the amounts so that
    // the joined text does not depend on insertion order.
    EXPECT_EQ(st::str(app, "SELECT group_concat(amount, ',') FROM (SELECT amount FROM payments ORDER BY amount)"),
              "20,20,60,70");
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM audit_logs WHERE action = 'delete_day_pass'"), 1);
    EXPECT_EQ(app.err("delete_day_pass", {{"token", adm}, {"id", a}}), "Visitor not found");
    std::string male = app.user_token({"daypass:delete"}, "male");
    std::string before = st::footprint(app);
    EXPECT_EQ(app.err("delete_day_pass", {{"token", male}, {"id", f}}), "Not allowed");
    EXPECT_EQ(st::footprint(app), before);
    app.call("delete_day_pass", {{"token", male}, {"id", b}});
    EXPECT_EQ(st::num(app, "SELECT COUNT(*) FROM payments WHERE ref_id = ?1", {b}), 0);
}

TEST_F(DayPass, ConversionLinksSamePhoneUnlinkedPassesWithinTheScope) {
    std::string p1 = add(pass("Ali", {{"phone", "0100"}}));
    std::string p2 = add(pass("Ali", {{"phone", "0100"}, {"visitDate", "2025-03-20"}}));
    std::string other = add(pass("Ali", {{"phone", "0100"}}));
    std::string by_name = add(pass("Ali"));
    std::string stranger = add(pass("Zed", {{"phone", "0199"}}));
    std::string her = add(pass("Mona", {{"phone", "0100"}, {"gender", "female"}}));
    // Written straight to the table so that this pass is already linked before any conversion
    // runs.
    app.exec("UPDATE day_passes SET member_id = 'OLD' WHERE id = '" + other + "'");

    std::string male = app.user_token({"members:create"}, "male");
    // Reads the links afresh at each call, always in the order p1, p2, other, by_name, stranger,
    // her, with "-" for a pass that has none.
    auto links = [&] {
        std::string out;
        for (const auto& id : {p1, p2, other, by_name, stranger, her})
            out += st::str(app, "SELECT COALESCE(member_id, '-') FROM day_passes WHERE id = ?1", {id}) + " ";
        return out;
    };
    // A male-scoped caller can't convert a female pass: nothing changes, nothing is audited.
    EXPECT_EQ(app.err("mark_day_pass_converted", {{"token", male}, {"id", her}, {"memberId", "M9"}}), "Not allowed");
    EXPECT_EQ(links(), "- - OLD - - - ");
    app.call("mark_day_pass_converted", {{"token", male}, {"id", p1}, {"memberId", "M1"}});
    // Same-phone passes of the other gender stay unlinked for a scoped caller.
    EXPECT_EQ(links(), "M1 M1 OLD - - - ");
    // Without a scope the same phone is linked across genders; the named pass is relinked.
    app.call("mark_day_pass_converted", {{"token", adm}, {"id", p1}, {"memberId", "M2"}});
    // p1 moves from M1 to M2 because the call names it. p2 keeps M1 since only unlinked passes are
    // swept along, and the female pass, still unlinked, now gets M2.
    EXPECT_EQ(links(), "M2 M1 OLD - - M2 ");
    // A missing pass is not reported and is still audited.
    app.call("mark_day_pass_converted", {{"token", adm}, {"id", "missing"}, {"memberId", "M3"}});
    EXPECT_EQ(st::str(app, "SELECT group_concat(resource_id || ':' || details, ',') FROM audit_logs "
                           "WHERE action = 'convert_day_pass'"),
              p1 + ":M1," + p1 + ":M2,missing:M3");
}

TEST_F(DayPass, Report) {
    // With no passes the average is 0, so the report must not divide by the count, and the lists
    // are empty arrays, not null.
    Json empty = report("2025-03-01", "2025-03-31");
    EXPECT_EQ(empty, Json({{"count", 0}, {"revenue", 0}, {"uniqueVisitors", 0}, {"male", 0}, {"female", 0},
                           {"converted", 0}, {"avgPrice", 0}, {"byDay", Json::array()}, {"byMethod", Json::array()},
                           {"rows", Json::array()}, {"visitors", Json::array()}}));
    std::string a = add(pass("Ali", {{"phone", "0100"}, {"price", 50}}));
    add(pass("Ali B", {{"phone", "0100"}, {"price", 50}, {"visitDate", "2025-03-12"}, {"method", "card"}}));
    add(pass("Ali", {{"price", 51}, {"gender", "female"}}));
    add(pass("Out of range", {{"price", 999}, {"visitDate", "2025-04-01"}}));
    app.call("mark_day_pass_converted", {{"token", adm}, {"id", a}, {"memberId", "M1"}});
    // The administrator's conversion above also linked this pass through the shared phone.
    // Clearing it leaves the newer pass of the pair unlinked, which the visitor check below needs.
    app.exec("UPDATE day_passes SET member_id = NULL WHERE full_name = 'Ali B'");   // the link on one pass only

    Json r = report("2025-03-01", "2025-03-31");
    EXPECT_EQ(r["count"], 3);
    EXPECT_EQ(r["revenue"], 151);
    // 50 + 50 + 51 is 151, and a third of that, 50.33, is reported as the whole number 50.
    EXPECT_EQ(r["avgPrice"], 50);
    EXPECT_EQ(r["male"], 2);
    EXPECT_EQ(r["female"], 1);
    EXPECT_EQ(r["uniqueVisitors"], 2);   // the phone group and the name group stay apart
    EXPECT_EQ(r["converted"], 1);
    // Each entry is date, passes, money, with the earliest day first: 50 + 51 makes the 101 of
    // March 10.
    EXPECT_EQ(r["byDay"], Json::parse(R"([["2025-03-10",2,101],["2025-03-12",1,50]])"));
    Json methods = r["byMethod"];
    // The order of the methods is not part of what is promised here, so they are sorted before
    // comparing.
    std::sort(methods.begin(), methods.end());
    EXPECT_EQ(methods, Json::parse(R"([["card",1,50],["cash",2,101]])"));
    ASSERT_EQ(r["rows"].size(), 3u);
    EXPECT_EQ(r["rows"][0]["visitDate"], "2025-03-12");
    ASSERT_EQ(r["visitors"].size(), 2u);
    // The two passes with phone 0100 form one visitor. The name is that of the latest visit, while
    // the member id comes from the older pass, the only one still linked.
    EXPECT_EQ(r["visitors"][0], Json({{"fullName", "Ali B"}, {"phone", "0100"}, {"gender", "male"}, {"visits", 2},
                                      {"total", 100}, {"firstDate", "2025-03-10"}, {"lastDate", "2025-03-12"},
                                      {"memberId", "M1"}}));
    EXPECT_TRUE(r["visitors"][1]["phone"].is_null());
    EXPECT_EQ(r["visitors"][1]["gender"], "female");

    std::string female = app.user_token({"reports:view"}, "female");
    Json mine = report("2025-03-01", "2025-03-31", female);
    EXPECT_EQ(mine["male"], 0);
    // The gender scope narrows the totals too, not just the rows: only the female pass at 51 is
    // left.
    EXPECT_EQ(mine["female"], mine["count"]);
    EXPECT_EQ(mine["count"], 1);
    // Both ends of the range are included, so a range of one day finds that day's pass.
    EXPECT_EQ(report("2025-03-12", "2025-03-12")["count"], 1);
}

}  // namespace
