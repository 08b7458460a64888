// Gender scope over every command that reaches one member's records by id: a caller
// scoped to women, holding every key, is refused each male member's record (the member,
// a visit, a payment, a freeze, a measurement, a program, a plan, a booking, a locker,
// a family, a contract, a face print, a sale) and nothing is written. A command that
// takes a member id lands here or in the list of gym-wide ones, so a new one cannot
// skip the check.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"

namespace {

// Builds one gym as admin, gives the male member m1 records of many kinds, then replays a table of
// commands against them with a token limited to women. A row passes when its reply fails with
// exactly this text, and a fingerprint of the tables taken before and after must match. A second
// table shows that the same token still works on f1 and on records without a member. Last, the
// command names of the first table are compared with dispatch::table(). The order matters: set-up,
// first fingerprint, refused calls, second fingerprint, then the permitted calls, which write.
const char* const REFUSED = "You're not allowed to see this member's data";

// Commands that take a member id yet answer the same for every caller: their checks
// live elsewhere (the scoped list they read from, or no member data in the reply).
const std::set<std::string> kGymWide = {};

// Fields are initialised in the order they are declared: the clock is fixed before the app starts,
// and the admin token is asked of an app that already exists. Moving a field changes that order.
struct Gym {
    // Ten hours, 10 * 3,600,000 = 36,000,000 ms, are added to what parse_date_ms gives for the
    // day, so the present of the test falls on the first day of the members' subscriptions.
    fx::FixedClock clock{*db::parse_date_ms("2025-03-10", 120) + 10 * 3'600'000};
    fx::TestApp app;
    std::string admin = app.admin_token();

    // Takes args by value, so the token goes into a private copy; a token already in args is
    // replaced by the admin's. The scoped calls use app.raw instead, because they need another
    // token and the ok flag and text of the reply.
    Json call(const std::string& name, Json args = Json::object()) {
        args["token"] = admin;
        return app.call(name, args);
    }
    // The query is placed inside another as a scalar subquery, so it must select a single column;
    // when several rows match, SQLite takes the first.
    std::string str(const std::string& sql) {
        // Any column type reads back as text.
        auto v = db::query_opt<std::string>(app.conn(), "SELECT CAST((" + sql + ") AS TEXT)", {},
                                            [](const db::Stmt& s) { return s.text(0); });
        return v ? *v : "<no row>";
    }
    // The sums agree (300 - 200 = 100), which leaves m1 a debt for the collect_member_payment case
    // of 50. The phone is built from the id: m1 gets 0100m1, the number that the update_member
    // case sends back.
    void member(const std::string& id, const std::string& gender) {
        call("add_member", {{"member",
                             {{"id", id},
                              {"fullName", "Member " + id},
                              {"gender", gender},
                              {"phoneNumber", "0100" + id},
                              {"subscriptionPrice", 300},
                              {"paidAmount", 200},
                              {"remainingAmount", 100},
                              {"subscriptionStartDate", "2025-03-10"},
                              {"subscriptionEndDate", "2025-04-09"}}}});
    }
    // Every row of every table, as one text: a refusal must leave it as it was.
    std::string everything() {
        // Each table adds its row count and the summed length of its quoted rowids, so added or
        // removed rows show: a table t with the rowids 9 and 10 gives "t:2/3". The sessions and
        // users tables stay out of the comparison.
        std::string out;
        auto tables = db::collect<std::string>(
            app.conn(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN ('sessions','users') "
                        "AND name NOT LIKE 'sqlite_%' ORDER BY name",
            {}, [](const db::Stmt& s) { return s.text(0); });
        for (const auto& t : tables) {
            // Table names come from the schema itself, never from input.
            out += t + ":" + str("SELECT COUNT(*) || '/' || COALESCE(SUM(length(quote(" + t + ".rowid))), 0) FROM \"" +
                                 t + "\"") + " ";
        }
        // An update leaves the row count alone, so four member columns are added by value. quote()
        // turns NULL into the word NULL; without it one empty column would make the whole
        // concatenation NULL and group_concat would skip that member.
        out += str("SELECT group_concat(quote(m.blocked) || quote(m.subscription_end_date) || quote(m.remaining_amount) "
                   "|| quote(m.face_descriptor), ',') FROM members m");
        return out;
    }
};

// One row of the tables below. args holds no token: the loops add the scoped one to a copy.
struct Case {
    const char* name;
    Json args;
};

TEST(ScopeMatrix, ScopedCallerIsRefusedEveryRecordOfAnotherGenderAndNothingIsWritten) {
    Gym g;
    g.member("m1", "male");
    g.member("f1", "female");
    g.call("log_checkin", {{"memberId", "m1"}, {"method", "manual"}});
    // Each record must exist before its id is read back, since the ids feed the case table. visit
    // and progress go through std::stoll there, which throws on text that is not a number.
    const std::string visit = g.str("SELECT id FROM attendance_logs WHERE member_id = 'm1'");
    g.call("freeze_member", {{"memberId", "m1"}, {"startDate", "2025-03-20"}, {"days", 3}});
    const std::string freeze = g.str("SELECT id FROM subscription_freezes WHERE member_id = 'm1'");
    g.call("add_progress", {{"entry", {{"memberId", "m1"}, {"weightKg", 80}}}});
    const std::string progress = g.str("SELECT id FROM member_progress WHERE member_id = 'm1'");
    const std::string program =
        g.call("save_program", {{"program", {{"title", "Plan"}, {"weeks", 1}, {"memberId", "m1"},
                                             {"data", R"({"days":[{"day":"Sat","exercises":[{"name":"a"}]}],"meals":[]})"}}}})
            .get<std::string>();
    g.call("add_workout_plan", {{"plan", {{"id", "WKT-1"}, {"memberId", "m1"}, {"name", "Quick"}, {"exercises", Json::array()}}}});
    g.call("add_booking", {{"booking", {{"id", "B1"}, {"memberId", "m1"}, {"bookingType", "PT"}, {"startTime", 1},
                                        {"endTime", 2}, {"status", "confirmed"}}}});
    // Two lockers: number 1 goes to m1 and is the target of the refused release; number 2 stays
    // free for the refused assign_locker and, still free, for the permitted release at the end.
    g.call("add_lockers", {{"from", 1}, {"to", 2}, {"size", "small"}, {"priceMonth", 0}});
    const std::string locker = g.str("SELECT id FROM lockers WHERE number = '1'");
    g.call("assign_locker", {{"id", locker}, {"memberId", "m1"}, {"months", 1}, {"amount", 0}});
    g.call("save_family", {{"name", "Boys"}, {"discountPct", 5}, {"memberIds", {"m1"}}});
    const std::string family = g.str("SELECT id FROM family_groups");
    g.call("sign_contract", {{"memberId", "m1"}, {"signature", "data:image/png;base64,AA"}, {"terms", "T"}});
    // Fifty in stock covers the one sold here and the two sold by the permitted checkouts (50 - 3
    // = 47), so stock does not run out during the test.
    g.call("add_product", {{"product", {{"id", "P1"}, {"name", "Water"}, {"price", 10}, {"stockQuantity", 50}}}});
    g.call("checkout", {{"req", {{"memberId", "m1"}, {"items", {{{"productId", "P1"}, {"quantity", 1}}}}}}});
    const std::string order = g.str("SELECT id FROM orders WHERE member_id = 'm1'");
    // The guest is female, so the refusal of mark_day_pass_converted has to come from the member
    // id m1. The same pass is later converted for f1.
    g.call("add_day_pass", {{"pass", {{"fullName", "Guest"}, {"gender", "female"}, {"price", 50}, {"visitDate", "2025-03-10"}}}});
    const std::string pass = g.str("SELECT id FROM day_passes");
    g.call("add_trainer", {{"trainer", {{"id", "TRN-1"}, {"fullName", "Coach"}}}});
    g.call("save_class", {{"class", {{"title", "Yoga"}, {"startTs", 1000}, {"durationMin", 60}, {"capacity", 5}}}});
    const std::string klass = g.str("SELECT id FROM classes");
    // m1 holds a place in the class, so cancelling it and marking it attended are aimed at a
    // booking that exists.
    g.call("book_class", {{"classId", klass}, {"memberId", "m1"}});

    // The list of keys is long so that a missing permission is not what stops a call; the last
    // argument is what limits the token to women.
    const std::string female = g.app.user_token(
        {"members:view", "members:create", "members:edit", "members:delete", "attendance:view", "attendance:delete",
         "checkin:create", "progress:view", "progress:create", "progress:delete", "workouts:view", "workouts:create",
         "workouts:edit", "workouts:delete", "booking:view", "booking:create", "booking:edit", "booking:delete",
         "lockers:view", "lockers:create", "lockers:delete", "classes:view", "classes:create", "cashbox:create",
         "cashbox:view_all", "pos:create", "pos:view", "daypass:create", "daypass:view", "trainers:view",
         "trainers:edit", "sales:refund", "packages:view"},
        "female");

    // The name differs from the stored one, so this update would change the row if it went
    // through. The gender stays male, so the command meets a male member both in its input and in
    // the table.
    Json m1 = {{"id", "m1"},          {"fullName", "Renamed"},           {"gender", "male"},
               {"phoneNumber", "0100m1"}, {"subscriptionPrice", 300}, {"subscriptionStartDate", "2025-03-10"},
               {"subscriptionEndDate", "2025-04-09"}};
    // The rows reach m1 in three ways: by memberId or his own id, by a nested object such as req,
    // entry or booking, or by the id of a record that belongs to him, such as freeze or order. In
    // the last kind the call carries no member at all, so the owner has to be found from the
    // record before it can be refused.
    const std::vector<Case> cases = {
        // the member
        {"get_member_timeline", {{"memberId", "m1"}}},
        {"update_member", {{"member", m1}}},
        {"delete_member", {{"id", "m1"}}},
        {"set_member_block", {{"memberId", "m1"}, {"blocked", true}, {"reason", "x"}}},
        {"adjust_sessions", {{"memberId", "m1"}, {"delta", 3}}},
        {"renew_member", {{"req", {{"memberId", "m1"}, {"basePrice", 300}, {"discount", 0}, {"startDate", "2025-04-10"},
                                   {"endDate", "2025-05-09"}, {"paidAmount", 300}}}}},
        {"collect_member_payment", {{"memberId", "m1"}, {"amount", 50}}},
        {"generate_unique_qr_for_member", {{"memberId", "m1"}}},
        {"get_member_achievements", {{"memberId", "m1"}, {"tzOffset", 120}}},
        {"get_referrals", {{"memberId", "m1"}}},
        // visits
        {"log_checkin", {{"memberId", "m1"}, {"method", "manual"}}},
        {"get_attendance_logs", {{"memberId", "m1"}}},
        {"delete_attendance", {{"id", std::stoll(visit)}}},
        // payments: `delete_payment` removes only rows entered by hand, which name no member
        // freezes
        {"freeze_member", {{"memberId", "m1"}, {"startDate", "2025-05-01"}, {"days", 2}}},
        {"get_member_freezes", {{"memberId", "m1"}}},
        {"unfreeze_member", {{"freezeId", freeze}}},
        // measurements
        {"add_progress", {{"entry", {{"memberId", "m1"}, {"weightKg", 70}}}}},
        {"get_progress", {{"memberId", "m1"}}},
        {"delete_progress", {{"id", std::stoll(progress)}}},
        // programs, plans and bookings
        {"get_programs", {{"memberId", "m1"}}},
        {"get_program", {{"id", program}}},
        {"set_program_status", {{"id", program}, {"status", "paused"}}},
        {"toggle_program_check", {{"programId", program}, {"week", 1}, {"day", 0}, {"ex", 0}, {"done", true}}},
        {"delete_program", {{"id", program}}},
        {"get_workout_plans", {{"memberId", "m1"}}},
        {"add_workout_plan", {{"plan", {{"id", "WKT-2"}, {"memberId", "m1"}, {"name", "Q"}, {"exercises", Json::array()}}}}},
        {"delete_workout_plan", {{"id", "WKT-1"}}},
        {"add_booking", {{"booking", {{"id", "B2"}, {"memberId", "m1"}, {"bookingType", "PT"}, {"startTime", 3},
                                      {"endTime", 4}, {"status", "confirmed"}}}}},
        {"update_booking_status", {{"id", "B1"}, {"status", "cancelled"}}},
        {"delete_booking", {{"id", "B1"}}},
        {"record_pt_session", {{"trainerId", "TRN-1"}, {"memberId", "m1"}, {"amount", 100}}},
        {"book_class", {{"classId", klass}, {"memberId", "m1"}}},
        {"cancel_class_booking", {{"classId", klass}, {"memberId", "m1"}}},
        {"mark_class_attended", {{"classId", klass}, {"memberId", "m1"}, {"attended", true}}},
        // lockers, families, contracts, face prints
        {"assign_locker", {{"id", g.str("SELECT id FROM lockers WHERE number = '2'")}, {"memberId", "m1"}, {"months", 1},
                           {"amount", 0}}},
        {"release_locker", {{"id", locker}}},
        {"save_family", {{"id", family}, {"name", "Boys"}, {"discountPct", 50}, {"memberIds", {"m1"}}}},
        {"delete_family", {{"id", family}}},
        {"get_member_family_discount", {{"memberId", "m1"}}},
        {"sign_contract", {{"memberId", "m1"}, {"signature", "data:image/png;base64,AA"}, {"terms", ""}}},
        {"get_member_contract", {{"memberId", "m1"}}},
        {"set_face_descriptor", {{"memberId", "m1"}, {"descriptor", nullptr}}},
        // sales and day passes
        {"checkout", {{"req", {{"memberId", "m1"}, {"items", {{{"productId", "P1"}, {"quantity", 1}}}}}}}},
        {"refund_order", {{"orderId", order}, {"reason", "x"}}},
        {"mark_day_pass_converted", {{"id", pass}, {"memberId", "m1"}}},
    };

    // Read after all the set-up and before the first scoped call. An admin write placed between
    // the two readings would look like one made by a refused command.
    const std::string before = g.everything();
    std::string let_through;
    // Copied by value, because the token is written into args and the table is const.
    for (auto c : cases) {
        c.args["token"] = female;
        auto r = g.app.raw(c.name, c.args);
        // Success is not the only fault: another error text, such as one about bad input, counts
        // too, since it would hide whether scope was checked. Names are gathered, so one run
        // reports all the gaps.
        if (r.ok || r.text != REFUSED) let_through += std::string("\n  ") + c.name + ": " + (r.ok ? "ok" : r.text);
    }
    EXPECT_TRUE(let_through.empty()) << "not refused for another gender's member:" << let_through;
    EXPECT_EQ(g.everything(), before);

    // Her own gender's records and member-less ones still pass.
    g.call("add_booking", {{"booking", {{"id", "BF"}, {"memberId", "f1"}, {"bookingType", "PT"}, {"startTime", 5},
                                        {"endTime", 6}, {"status", "confirmed"}}}});
    // Guards against a scope that refuses too much. The calls without a member are a checkout with
    // no memberId, get_referrals with no arguments, and the release of locker 2, still free
    // because its assignment to m1 was refused.
    const std::vector<Case> allowed = {
        {"checkout", {{"req", {{"memberId", "f1"}, {"items", {{{"productId", "P1"}, {"quantity", 1}}}}}}}},
        {"checkout", {{"req", {{"items", {{{"productId", "P1"}, {"quantity", 1}}}}}}}},
        {"update_booking_status", {{"id", "BF"}, {"status", "attended"}}},
        {"get_member_family_discount", {{"memberId", "f1"}}},
        {"get_referrals", Json::object()},
        {"release_locker", {{"id", g.str("SELECT id FROM lockers WHERE number = '2'")}}},
        {"mark_day_pass_converted", {{"id", pass}, {"memberId", "f1"}}},
    };
    for (auto c : allowed) {
        c.args["token"] = female;
        auto r = g.app.raw(c.name, c.args);
        EXPECT_TRUE(r.ok) << c.name << ": " << r.text;
    }

    // Every command that takes a member id is a row here (or named gym-wide).
    std::set<std::string> rows;
    // Only the refused cases count as coverage; a command listed just in `allowed` is still
    // reported.
    for (const auto& c : cases) rows.insert(c.name);
    std::string unlisted;
    for (const auto& cmd : dispatch::table()) {
        // Looks for the exact key memberId in cmd.keys. A command that reaches a record by another
        // key, as get_program does with id, is not found here, so its row has to be added by hand.
        bool takes_member = std::find(cmd.keys.begin(), cmd.keys.end(), "memberId") != cmd.keys.end();
        const std::string name(cmd.name);
        if (takes_member && !rows.count(name) && !kGymWide.count(name)) unlisted += " " + name;
    }
    EXPECT_TRUE(unlisted.empty()) << "commands taking a member id without a scope row:" << unlisted;
}

}  // namespace
