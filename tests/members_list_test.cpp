// The member list with its computed figures, and the lookup by code, id or number.
#include <gtest/gtest.h>

#include "db/db.hpp"
#include "fixture.hpp"
#include "members_util.hpp"
#include "members/member.hpp"
#include "members/photo.hpp"

namespace {

using mt::member;

// Compares the list from get_members, and the single lookup by get_member_by_qr, with rows whose
// figures are known in advance. Members are registered or imported through commands, while visits
// and freezes are inserted by SQL so that their dates and statuses can be chosen freely. The
// list's figures depend on the clock: the 30-day limit and today's date are taken from its current
// time, so a test must compute its limits after the last advance. Order depends on it too, with
// newer members first and the later row first among equals.
struct MemberList : ::testing::Test {
    fx::FixedClock clock{mt::local_ms("2025-03-10")};
    fx::TestApp app;
    std::string adm = app.admin_token();

    // Registers at the current time and moves the clock afterwards, so whatever follows happens a
    // second later than this member's createdAt.
    void add(const Json& m) {
        app.call("add_member", {{"token", adm}, {"member", m}});
        clock.advance(1000);   // registration order decides the list order
    }
    void visit(const std::string& id, int64_t ts) {
        db::exec(app.conn(), "INSERT INTO attendance_logs (member_id, timestamp, method) VALUES (?1, ?2, 'manual')", {id, ts});
    }
    // The start date is the same for each freeze, so cases differ only in end date and status.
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
    // Taken after both add calls have moved the clock, so it is the same limit that get_members
    // will work out below.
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
    // The expected names are not alphabetical, so the comparison covers the order of the keys as
    // well as their presence.
    for (auto it = list[1].begin(); it != list[1].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "id", "fullName", "gender", "phoneNumber", "subscriptionPrice", "subscriptionStartDate",
                        "subscriptionEndDate", "packageId", "offerId", "qrCode", "qrCardFee", "vipStatus",
                        "totalLoyaltyPoints", "paidAmount", "remainingAmount", "paymentStatus", "photo", "birthDate",
                        "goal", "notes", "discountAmount", "createdAt", "sessionsTotal", "sessionsUsed", "blocked",
                        "blockReason", "frozenUntil", "lastVisit", "visits30d", "totalVisits"}));
    const Json& old = list[1];
    EXPECT_EQ(old["lastVisit"], now - 5);
    // The visits at edge and at now - 5 count; the one at edge - 1 is left out here but included
    // in totalVisits, hence 2 and 3.
    EXPECT_EQ(old["visits30d"], 2);
    EXPECT_EQ(old["totalVisits"], 3);
    // None of the three freezes qualifies: the active one ended on 9 March, and the two that end
    // later are completed and cancelled.
    EXPECT_TRUE(old["frozenUntil"].is_null());
    EXPECT_EQ(old["blocked"], 1);
    EXPECT_EQ(old["photo"], members::photo_address("OLD"));  // the address, never the bytes
    const Json& fresh = list[0];
    EXPECT_TRUE(fresh["lastVisit"].is_null());
    EXPECT_EQ(fresh["visits30d"], 0);
    EXPECT_EQ(fresh["totalVisits"], 0);
    // With an active freeze to 10 March and a scheduled one to 20 March, the later end date is
    // reported.
    EXPECT_EQ(fresh["frozenUntil"], "2025-03-20");
    EXPECT_TRUE(fresh["qrCode"].is_null());

    // The single-member readers never carry the list's figures.
    Json one = app.call("get_member_by_qr", {{"token", adm}, {"code", "OLD"}});
    // OLD has three visits by now, so null and 0 here are defaults and not real figures.
    EXPECT_TRUE(one["lastVisit"].is_null());
    EXPECT_EQ(one["totalVisits"], 0);
    EXPECT_TRUE(one["frozenUntil"].is_null());
    // The same 30 keys as in the list: the figures that are not computed keep their keys.
    EXPECT_EQ(one.size(), 30u);
}

TEST_F(MemberList, SameRowsAsTheGroupedStatement) {
    // A small gym: an imported batch (one instant, payments recorded), registrations
    // with payments, photos and cards, two of them at one instant, visits over two
    // months and freezes of every status around today.
    Json rows = Json::array();
    // Rows 0, 3 and 6 are male and the other five female; odd rows are fully paid, even ones have
    // paid 100 of 400.
    for (int i = 0; i < 8; ++i)
        rows.push_back({{"fullName", mt::id("Imported ", i)},
                        {"phone", mt::id("0122000000", i)},
                        {"gender", i % 3 ? "female" : "male"},
                        {"price", 400},
                        {"paid", i % 2 ? 400 : 100}});
    app.call("import_members", {{"token", adm}, {"rows", rows}, {"recordPayments", true}});
    clock.advance(60'000);
    for (int i = 0; i < 6; ++i) {
        // Paid and remaining always add up to 300, from 0/300 for R0 to 250/50 for R5.
        Json extra = {{"paidAmount", 50 * i}, {"remainingAmount", 300 - 50 * i}};
        if (i % 2 == 0) extra["photo"] = "data:image/jpeg;base64,AAAA";
        if (i % 3 == 0) extra["qrCode"] = mt::id("MEM-00000", i);
        app.call("add_member", {{"token", adm},
                                {"member", member(mt::id("R", i), mt::id("Registered ", i), i % 2 ? "female" : "male", extra)},
                                {"paymentMethod", "cash"}});
        if (i != 2) clock.advance(1000);   // R2 and R3 share an instant
    }
    // Read back because the import rows carry no ids. In rowid order, indexes 0 to 7 are the
    // imported members and 8 to 13 the registered ones.
    std::vector<std::string> ids = db::collect<std::string>(app.conn(), "SELECT id FROM members ORDER BY rowid", {},
                                                            [](const db::Stmt& s) { return s.text(0); });
    // The clock must not move after this line: edge is bound into the grouped statement, while
    // get_members works out its own limit from the clock.
    const int64_t now = clock.now, edge = now - 30 * db::DAY_MS;
    for (size_t k = 0; k < ids.size(); ++k) {
        // Gives member k a repeatable set of k % 5 visits at scattered times. For k = 4 and j = 3
        // the offset is 4 * 7919 + 3 * 104729 = 345863 seconds, about four days ago.
        for (size_t j = 0; j < k % 5; ++j) visit(ids[k], now - int64_t((k * 7919 + j * 104729) % (60 * db::DAY_MS / 1000)) * 1000);
        // Members 1, 5, 9 and 13 get a visit exactly on the 30-day limit; 2, 6 and 10 get one a
        // millisecond too old.
        if (k % 4 == 1) visit(ids[k], edge);
        if (k % 4 == 2) visit(ids[k], edge - 1);
    }
    const char* statuses[] = {"active", "scheduled", "completed", "cancelled"};
    const char* ends[] = {"2025-03-09", "2025-03-10", "2025-03-11", "2025-04-01"};
    // Three freezes for every second member, with the pairing of end date and status shifting
    // along. Member 0 gets 9 March active, 10 March scheduled and 11 March completed; member 2
    // starts with 11 March scheduled. Odd members have none, which covers the null case.
    for (size_t k = 0; k < ids.size(); k += 2)
        for (size_t j = 0; j < 3; ++j) freeze(ids[k], ends[(k + j) % 4], statuses[(k / 2 + j) % 4]);

    // The four computed columns follow the member's own columns, so this order must match the
    // select list of grouped_member_list.
    auto reader = [](const db::Stmt& s) {
        members::Member m = members::map_member(s);
        m.lastVisit = s.opt_i64(members::MEMBER_COL_COUNT);
        m.visits30d = s.i64(members::MEMBER_COL_COUNT + 1);
        m.totalVisits = s.i64(members::MEMBER_COL_COUNT + 2);
        m.frozenUntil = s.opt_text(members::MEMBER_COL_COUNT + 3);
        return m;
    };
    for (std::string scope : {"all", "male", "female"}) {
        SCOPED_TRACE(scope);
        std::string token = scope == "all" ? adm : app.user_token({}, scope);
        // Bound by position: ?1 is the 30-day limit and ?2 today's date. The gender becomes ?3 and
        // is added only when the clause that uses it is.
        db::Params ps{edge, std::string("2025-03-10")};
        std::string where;
        if (scope != "all") {
            where = " WHERE m.gender = ?3";
            ps.push_back(scope);
        }
        // The grouped statement's order among equal created_at was the plan's: the stated one is added.
        auto before = db::collect<members::Member>(
            app.conn(), members::grouped_member_list() + where + " ORDER BY m.created_at DESC, m.rowid DESC", ps, reader);
        Json list = app.call("get_members", {{"token", token}});
        // Males are 3 imported plus 3 registered, females 5 plus 3, which makes 14 in all. The
        // fixed counts keep two equally empty lists from passing.
        ASSERT_EQ(list.size(), scope == "all" ? 14u : scope == "male" ? 6u : 8u);
        // The statement's rows are written out as JSON and parsed again, so both sides are
        // compared in the form a caller receives.
        std::string grouped;
        jrec::write(grouped, before);
        EXPECT_EQ(list, Json::parse(grouped));
    }
}

TEST_F(MemberList, MembersOfOneInstantComeNewestRowFirst) {
    add(member("EARLY", "Early"));
    app.call("import_members", {{"token", adm},
                                {"rows", {{{"fullName", "First"}, {"phone", "01220000001"}},
                                          {{"fullName", "Second"}, {"phone", "01220000002"}},
                                          {{"fullName", "Third"}, {"phone", "01220000003"}}}},
                                {"recordPayments", false}});
    // Registered at the very instant of the batch.
    app.call("add_member", {{"token", adm}, {"member", member("SAME", "Same instant")}});
    std::vector<std::string> names;
    for (const auto& m : app.call("get_members", {{"token", adm}})) names.push_back(m["fullName"]);
    // Four members share one createdAt and come in reverse row order; Early was registered a
    // second before them and stays last.
    EXPECT_EQ(names, (std::vector<std::string>{"Same instant", "Third", "Second", "First", "Early"}));
}

TEST_F(MemberList, GenderScope) {
    add(member("M1", "Male", "male", {{"qrCode", "MEM-000001"}}));
    add(member("F1", "Female", "female", {{"qrCode", "MEM-000002"}}));
    std::string female = app.user_token({}, "female");
    Json list = app.call("get_members", {{"token", female}});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], "F1");
    // A member outside the scope is answered with null, just like an unknown code, and not with an
    // error.
    EXPECT_TRUE(app.call("get_member_by_qr", {{"token", female}, {"code", "MEM-000001"}}).is_null());
    EXPECT_EQ(app.call("get_member_by_qr", {{"token", female}, {"code", "MEM-000002"}})["id"], "F1");
    EXPECT_EQ(app.call("get_members", {{"token", adm}}).size(), 2u);
}

TEST_F(MemberList, LookupByCodeIdAndNumber) {
    add(member("1741600000001", "Coded", "male", {{"qrCode", "MEM-000123"}, {"phoneNumber", " 01012345678 "}}));
    // The text is trimmed and then has to match a code, id or phone number in full: MEM-00012 is a
    // prefix of the stored code and finds nothing. A null in found means that no member is
    // expected.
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
    // A bad session is an error even in the lookup, where an unknown code only gives null.
    EXPECT_EQ(app.err("get_members", {{"token", "nope"}}), "SESSION_INVALID");
    EXPECT_EQ(app.err("get_member_by_qr", {{"token", "nope"}, {"code", "x"}}), "SESSION_INVALID");
}

}  // namespace
