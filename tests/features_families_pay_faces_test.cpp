// Family groups, trainer pay and face prints through the dispatcher.
#include <functional>

#include <gtest/gtest.h>

#include "features_helpers.hpp"

namespace {

using ft::Gym;

// Follows three features from the saving command to the figures read back. A family save sets the
// family id on its members, and the discount is looked up through that. Trainer rates are set
// first, then sessions are recorded with a commission and, where money was paid, a ledger row; the
// monthly statement adds up sessions, classes and salary. Face prints are stored on the member,
// and a counter moves with them so that a reader can tell when to load them again. Each test has
// its own `Gym`, so ids, clock and rows are not shared between tests.
Json family(const Json& id, const std::string& name, int64_t pct, std::vector<std::string> ids) {
    return {{"id", id}, {"name", name}, {"discountPct", pct}, {"memberIds", ids}};
}

TEST(FeaturesFamilies, SavingReplacesTheMemberListAndMovesMembers) {
    Gym g;
    for (auto m : {"A", "B", "C", "D"}) g.member(m);
    std::string f1 = g.call("save_family", family(nullptr, " Smiths ", 15, {"A", "B"}));
    // The list replaces the earlier one instead of adding to it: A drops out, B stays and C joins,
    // while the family keeps its id.
    EXPECT_EQ(g.call("save_family", family(f1, "Smiths", 15, {"B", "C"})), f1);
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM members WHERE family_id IS NULL AND id = 'A'"), 1);
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM members WHERE family_id = '" + f1 + "'"), 2);

    // Without this step both families would carry the same time and newest first could not be told
    // apart.
    g.clock.advance(1000);
    // A member belongs to one family at a time, so taking C here also removes it from the first
    // family, which is left with B alone.
    std::string f2 = g.call("save_family", family("", "Friends", 10, {"C", "D"}));
    auto list = g.call("get_families");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], f2);  // newest first
    EXPECT_EQ(list[1]["members"].size(), 1u);
    EXPECT_EQ(list[1]["members"][0], Json({{"id", "B"}, {"name", "Name B"}, {"phone", "010B"},
                                           {"endDate", "2025-06-30"}, {"remaining", 0}}));
    // The answer is a pair of percentage and family name. A member without a family and an unknown
    // member both get 0 and null, so callers cannot tell the two apart.
    EXPECT_EQ(g.call("get_member_family_discount", {{"memberId", "C"}}), Json::array({10, "Friends"}));
    EXPECT_EQ(g.call("get_member_family_discount", {{"memberId", "A"}}), Json::array({0, nullptr}));
    EXPECT_EQ(g.call("get_member_family_discount", {{"memberId", "nobody"}}), Json::array({0, nullptr}));
    // Both saves of the first family are logged, each with the trimmed name.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'save_family' AND details = 'Smiths'"), 2);

    g.call("delete_family", {{"id", f2}});
    g.call("delete_family", {{"id", "nope"}});
    // Deleting the second family releases C and D without deleting them; B in the first family is
    // the one member still linked.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM members WHERE family_id IS NOT NULL"), 1);
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM family_groups"), 1);
}

TEST(FeaturesFamilies, DiscountIsClampedAndTheNameRequired) {
    struct Case {
        int64_t pct, stored;
    };
    Gym g;
    g.member("A");
    // The percentage is held between 0 and 90 instead of being refused: 150 becomes 90 and -5
    // becomes 0. Each round creates another family and takes A along, so the lookup below sees the
    // last one, at 90.
    for (Case c : {Case{150, 90}, Case{-5, 0}, Case{0, 0}, Case{90, 90}}) {
        std::string id = g.call("save_family", family(nullptr, "F", c.pct, {"A"}));
        EXPECT_EQ(g.count("SELECT discount_pct FROM family_groups WHERE id = '" + id + "'"), c.stored) << c.pct;
    }
    EXPECT_EQ(g.call("get_member_family_discount", {{"memberId", "A"}}), Json::array({90, "F"}));
    EXPECT_EQ(g.err("save_family", family(nullptr, "   ", 10, {"A"})), "Enter the family name");
    // A family may be saved without members; only the name is required.
    std::string empty = g.call("save_family", family(nullptr, "Nobody yet", 10, {}));
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM family_groups WHERE id = '" + empty + "'"), 1);
}

TEST(FeaturesTrainerPay, CommissionLedgerAndStatement) {
    Gym g;
    g.member("m1");
    g.trainer("TRN-1", "Coach Sara");
    g.trainer("TRN-2", "Away Coach", 0);
    // Out-of-range figures are pulled back to the nearest allowed one: 150 becomes 100, the two
    // negatives become 0. The query folds the three columns into one number, 100 × 10,000 + 0 + 0
    // = 1,000,000.
    g.call("set_trainer_pay", {{"trainerId", "TRN-1"}, {"commissionPct", 150}, {"ptRate", -20}, {"salary", -1}});
    EXPECT_EQ(g.count("SELECT commission_pct * 10000 + pt_rate * 100 + monthly_salary FROM trainers WHERE id = 'TRN-1'"),
              1'000'000);
    g.call("set_trainer_pay", {{"trainerId", "TRN-1"}, {"commissionPct", 15}, {"ptRate", 0}, {"salary", 0}});
    // The answer is the commission in whole units, rounded down: 15% of 250 is 37.5, which gives
    // 37.
    EXPECT_EQ(g.call("record_pt_session", {{"trainerId", "TRN-1"}, {"amount", 250}}), 37);
    EXPECT_EQ(g.call("record_pt_session", {{"trainerId", "TRN-1"}, {"amount", 0}}), 0);
    EXPECT_EQ(g.err("record_pt_session", {{"trainerId", "TRN-9"}, {"amount", 100}}), "Trainer not found");
    EXPECT_EQ(g.call("record_pt_session", {{"trainerId", "TRN-2"}, {"amount", 100}}), 0);  // inactive accepted

    // Methods: "instapay" kept in both places, other text kept in the session, "cash" in the ledger.
    g.call("record_pt_session", {{"trainerId", "TRN-1"}, {"memberId", "m1"}, {"amount", 100}, {"method", "instapay"}});
    // The amount 101 is used once, so the queries below can find this session and its payment by
    // amount alone.
    g.call("record_pt_session", {{"trainerId", "TRN-1"}, {"memberId", "ghost"}, {"amount", 101}, {"method", "gold"}});
    EXPECT_EQ(g.str("SELECT method FROM pt_sessions WHERE amount = 100 AND member_id = 'm1'"), "instapay");
    EXPECT_EQ(g.str("SELECT method FROM payments WHERE amount = 100 AND member_id = 'm1'"), "instapay");
    EXPECT_EQ(g.str("SELECT method FROM pt_sessions WHERE amount = 101"), "gold");
    EXPECT_EQ(g.str("SELECT method FROM payments WHERE amount = 101"), "cash");
    EXPECT_EQ(g.str("SELECT member_name FROM payments WHERE amount = 101"), "");
    EXPECT_EQ(g.str("SELECT member_name FROM payments WHERE amount = 100 AND member_id = 'm1'"), "Name m1");
    // A session recorded without a member leaves both member columns of the payment NULL, and the
    // note carries the trainer's name instead.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM payments WHERE amount = 250 AND member_id IS NULL AND member_name IS NULL "
                      "AND kind = 'pt' AND note = 'Private session with Coach Sara'"),
              1);
    // The session with amount 0 was accepted above but put no row in the ledger.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM payments WHERE amount = 0"), 0);
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM audit_logs"), 0);
}

TEST(FeaturesTrainerPay, MonthlyStatement) {
    Gym g("2025-03-01");
    g.trainer("TRN-1", "Coach Sara");
    g.trainer("TRN-2", "Away Coach", 0);
    g.call("set_trainer_pay", {{"trainerId", "TRN-1"}, {"commissionPct", 20}, {"ptRate", 50}, {"salary", 3000}});
    // Local midnights, with the end not included, so the two dates cover exactly the local month
    // of March.
    const int64_t from = ft::at_local("2025-03-01", 0), to = ft::at_local("2025-04-01", 0);
    g.clock.set(from);
    // Recorded at the very first millisecond of the range, which must count. Each session earns
    // 20% of 200 = 40.
    for (int i = 0; i < 10; ++i) g.call("record_pt_session", {{"trainerId", "TRN-1"}, {"amount", 200}});
    // The inactive trainer earns revenue in the same month, yet the statement below lists one
    // trainer only.
    g.call("record_pt_session", {{"trainerId", "TRN-2"}, {"amount", 200}});
    g.clock.set(to);  // local midnight of the next month: next month's statement
    g.call("record_pt_session", {{"trainerId", "TRN-1"}, {"amount", 200}});

    // One class in March with booked, attended, waiting and cancelled members.
    g.call("save_class", {{"class", {{"title", "HIIT"}, {"trainerId", "TRN-1"}, {"startTs", from + 1}, {"durationMin", 60},
                                     {"capacity", 2}}}});
    std::string k = g.str("SELECT id FROM classes");
    // With 2 places, a and b are booked while c and d wait. None of the four has a member row,
    // which booking does not require. The clock already stands in April, so the class counts for
    // March by its start and not by when it was booked.
    for (auto m : {"a", "b", "c", "d"}) g.call("book_class", {{"classId", k}, {"memberId", m}});
    g.call("mark_class_attended", {{"classId", k}, {"memberId", "a"}, {"attended", true}});
    g.call("cancel_class_booking", {{"classId", k}, {"memberId", "d"}});

    auto list = g.call("get_trainer_payouts", {{"from", from}, {"to", to}});
    ASSERT_EQ(list.size(), 1u);
    // Due is salary 3000 + commission 400 + 10 sessions × rate 50 = 3900. The 2 attendees are a,
    // who attended, and b, who is still booked; c is waiting and d cancelled, so neither counts.
    EXPECT_EQ(list[0], Json({{"trainerId", "TRN-1"}, {"name", "Coach Sara"}, {"commissionPct", 20}, {"ptRate", 50},
                             {"salary", 3000}, {"sessions", 10}, {"revenue", 2000}, {"commission", 400}, {"classes", 1},
                             {"classAttendees", 2}, {"totalDue", 3900}}));
    // A range of one millisecond at the April midnight picks up the session recorded there, the
    // one missing from March.
    EXPECT_EQ(g.call("get_trainer_payouts", {{"from", to}, {"to", to + 1}})[0]["sessions"], 1);

    // A rate, a salary or a session amount beyond the money bound is refused; a rate
    // stored before the bound gives the statement its nearest figure, not an error.
    for (const char* key : {"ptRate", "salary"}) {
        Json pay = {{"trainerId", "TRN-1"}, {"commissionPct", 20}, {"ptRate", 50}, {"salary", 3000}};
        // The other figures stay valid, so the refusal can come only from the one that is one
        // above the bound.
        pay[key] = db::MONEY_MAX + 1;
        EXPECT_EQ(g.err("set_trainer_pay", pay), fx::MONEY_LIMIT) << key;
    }
    EXPECT_EQ(g.err("record_pt_session", {{"trainerId", "TRN-1"}, {"amount", db::MONEY_MAX + 1}}), fx::MONEY_LIMIT);
    // Ten for March, one for the inactive trainer and one at midnight make 12: the refused session
    // was not stored.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM pt_sessions"), 12);
    // Written with SQL because the command would refuse it. Ten sessions at this rate pass the
    // 64-bit range, so the total must stop at the largest value instead of wrapping round.
    g.app.exec("UPDATE trainers SET pt_rate = 9223372036854775807 WHERE id = 'TRN-1'");
    EXPECT_EQ(g.call("get_trainer_payouts", {{"from", from}, {"to", to}})[0]["totalDue"], INT64_MAX);
}

// Builds the print as JSON text with the number spelled exactly as given: `print(3, "3")` is
// `[3,3,3]`. The spelling matters because the tests compare the stored text.
std::string print(int n, const std::string& each = "0.125") {
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + each;
    return s + "]";
}

TEST(FeaturesFaces, PrintsAreValidatedStoredAsSentAndScoped) {
    Gym g;
    g.member("m1");
    g.member("f1", "female");
    std::string big = print(127, "0.1") + "";
    // Inserted before the closing bracket, this makes 128 entries, the right length. The print
    // must then fail for its value alone: 1e39 is beyond what a 32-bit float can hold.
    big.insert(big.size() - 1, ",1e39");
    // Lengths 127 and 129 sit on either side of the accepted 128. The last entry also has 128
    // elements, but one of them is a string, so counting elements is not enough to accept a print.
    const std::vector<std::string> bad = {print(127), print(129), R"({"a":1})", "not json", "", big,
                                          "[" + std::string(127 * 2, ' ') + "]", print(127) .insert(1, "\"x\",")};
    for (const auto& d : bad)
        EXPECT_EQ(g.err("set_face_descriptor", {{"memberId", "m1"}, {"descriptor", d}}), "Invalid face print")
            << d.substr(0, 40);
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM members WHERE face_descriptor IS NOT NULL"), 0);

    // Whole numbers are kept as `3`, not rewritten as `3.0`: the text read back below must equal
    // the text sent.
    std::string whole = print(128, "3");
    g.call("set_face_descriptor", {{"memberId", "m1"}, {"descriptor", whole}});
    g.call("set_face_descriptor", {{"memberId", "f1"}, {"descriptor", print(128, "-0.12346")}});
    auto rows = g.call("get_face_descriptors");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'face_enrolled'"), 2);

    std::string female = g.app.user_token({"checkin:create"}, "female");
    // A caller limited to one gender gets only the prints of that gender, so m1 is missing here.
    auto scoped = g.app.call("get_face_descriptors", {{"token", female}});
    ASSERT_EQ(scoped.size(), 1u);
    EXPECT_EQ(scoped[0]["memberId"], "f1");
    // Searches for m1 instead of taking the first row, so the test does not depend on the order of
    // the listing.
    for (const auto& r : rows) {
        if (r["memberId"] == "m1") {
            EXPECT_EQ(r, Json({{"memberId", "m1"}, {"name", "Name m1"}, {"descriptor", whole}}));
        }
    }

    // Null removes the print, and the log records that as `face_removed` rather than as another
    // enrolment.
    g.call("set_face_descriptor", {{"memberId", "m1"}, {"descriptor", nullptr}});
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'face_removed' AND resource_id = 'm1'"), 1);
    g.app.exec("UPDATE members SET face_descriptor = '' WHERE id = 'f1'");
    EXPECT_EQ(g.call("get_face_descriptors").size(), 0u);
}

// The version a scanner asks before reading every print: it moves with each change of
// the prints it would read, and only then.
TEST(FeaturesFaces, VersionMovesWithEachChangeOfThePrints) {
    Gym g;
    for (auto m : {"m1", "m2", "plain"}) g.member(m);
    g.member("f1", "female");
    Json version = g.call("get_face_descriptors_version");
    EXPECT_EQ(version, Json({{"count", 0}, {"counter", 0}}));
    // `moves` compares with the step before, not with the start, and `count` is the number of
    // prints after the step.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool moves;
        int64_t count;
    };
    // The id and the print are captured by value because the returned function runs later, from
    // the table, when the parameters of this lambda are gone. The gym is captured by reference and
    // outlives the steps.
    auto face = [&](const char* id, Json d) { return [&g, id, d] { g.call("set_face_descriptor", {{"memberId", id}, {"descriptor", d}}); }; };
    auto drop = [&](const char* id) { return [&g, id] { g.call("delete_member", {{"id", id}}); }; };
    // The steps build on each other, so their order matters: deleting m2 brings the count from 2
    // to 1 only because both prints were saved earlier. Saving the same print again still moves
    // the version, while a refused print, an unknown member and the deletion of a member without a
    // print do not.
    const std::vector<Step> steps = {
        {"a new print", face("m1", print(128)), true, 1},
        {"a second member's print", face("m2", print(128)), true, 2},
        {"a changed print (the count stays)", face("m1", print(128, "0.5")), true, 2},
        {"the same print saved again", face("m1", print(128, "0.5")), true, 2},
        {"a print refused as invalid", [&] { g.err("set_face_descriptor", {{"memberId", "m1"}, {"descriptor", "[1]"}}); }, false, 2},
        {"a print for no member", face("nobody", print(128)), false, 2},
        {"deleting a member without a print", drop("plain"), false, 2},
        {"deleting a member with a print", drop("m2"), true, 1},
        {"a removed print", face("m1", nullptr), true, 0},
        {"the other gender's print", face("f1", print(128)), true, 1},
    };
    for (const auto& s : steps) {
        s.act();
        Json now = g.call("get_face_descriptors_version");
        EXPECT_EQ(now["count"], s.count) << s.what;
        // The whole answer is compared, count and counter together. For a changed print the count
        // stays at 2, so the counter alone must show the difference.
        EXPECT_EQ(now != version, s.moves) << s.what << ": " << version.dump() << " then " << now.dump();
        // Without this, each later step would be measured against an old version and would look as
        // if it had moved.
        version = now;
    }
    // A scoped caller counts the prints it may read; the counter is the gym's.
    Json men = g.app.call("get_face_descriptors_version", {{"token", g.app.user_token({"checkin:create"}, "male")}});
    EXPECT_EQ(men, Json({{"count", 0}, {"counter", version["counter"]}}));
}

// The mark is written with the change or not at all: a refused mark leaves the print,
// and the member, as they were.
TEST(FeaturesFaces, VersionMarkStandsOrFallsWithTheChange) {
    Gym g;
    g.member("m1");
    // Saved before the trigger exists, so there is a print and a version to fall back to.
    g.call("set_face_descriptor", {{"memberId", "m1"}, {"descriptor", print(128)}});
    Json version = g.call("get_face_descriptors_version");
    // Makes the database refuse an update of the counter row, which fails the mark while the
    // change to the member itself would succeed.
    g.app.exec(
        "CREATE TRIGGER no_mark BEFORE UPDATE ON settings WHEN NEW.key = 'face_prints_counter' "
        "BEGIN SELECT RAISE(ABORT, 'mark refused'); END");
    EXPECT_EQ(g.err("set_face_descriptor", {{"memberId", "m1"}, {"descriptor", print(128, "0.5")}}), "mark refused");
    EXPECT_EQ(g.err("delete_member", {{"id", "m1"}}), "mark refused");
    // One listing proves both refusals: m1 is still there, so the delete was undone, and the print
    // still holds the first values and not 0.5.
    EXPECT_EQ(g.call("get_face_descriptors"),
              Json::array({{{"memberId", "m1"}, {"name", "Name m1"}, {"descriptor", print(128)}}}));
    EXPECT_EQ(g.call("get_face_descriptors_version"), version);
}

}  // namespace
