// The gender scope on every command that names a member, and the decoding cases of
// the command rows (absent versus null, wrong JSON types, extra keys).
#include <gtest/gtest.h>

#include "features_helpers.hpp"

namespace {

using ft::Gym;

// One text serves all the refused commands, so the answer doesn't depend on which of them was
// tried.
const char* const REFUSED = "You're not allowed to see this member's data";

TEST(FeaturesScope, OtherGendersMembersAreRefusedAndNothingIsWritten) {
    Gym g;
    g.member("m1", "male");
    g.member("f1", "female");
    g.trainer("TRN-1", "Coach");
    // Two lockers are needed: number 2 is rented to m1 during set-up, and number 1 stays free for
    // the refused attempt. That way the refusal can't come from the locker being taken.
    g.call("add_lockers", {{"from", 1}, {"to", 2}, {"size", "small"}, {"priceMonth", 0}});
    g.call("save_class", {{"class", {{"title", "Yoga"}, {"startTs", 1000}, {"durationMin", 60}, {"capacity", 5}}}});
    std::string locker = g.str("SELECT id FROM lockers WHERE number = '1'");
    std::string klass = g.str("SELECT id FROM classes");
    g.call("book_class", {{"classId", klass}, {"memberId", "m1"}});
    g.call("assign_locker", {{"id", g.str("SELECT id FROM lockers WHERE number = '2'")}, {"memberId", "m1"},
                             {"months", 1}, {"amount", 0}});
    // The administrator may mix genders in one family. The refused save later on uses the same two
    // members.
    g.call("save_family", {{"name", "Mixed"}, {"discountPct", 5}, {"memberIds", {"m1", "f1"}}});
    g.call("save_challenge", {{"title", "All"}, {"target", 1}, {"startDate", "2025-01-01"}, {"endDate", "2025-12-31"}});
    // The visit gives m1 a place among the challenge leaders, which the last part of the test
    // looks for.
    fdt::add_visit(g.app, "m1", g.clock.now);

    // She holds the keys for all the commands tried below. Otherwise a permission refusal would
    // come first and the gender rule would never be reached.
    std::string female = g.app.user_token({"lockers:create", "lockers:view", "classes:create", "classes:view",
                                           "members:create", "members:edit", "members:view", "trainers:edit",
                                           "trainers:view", "challenges:view"},
                                          "female");
    // The count is taken after the set-up, which writes rows of its own. It is compared again
    // after the refusals, so one extra row in any of the four tables shows up.
    const int64_t before = g.count("SELECT (SELECT COUNT(*) FROM payments) + (SELECT COUNT(*) FROM audit_logs) + "
                                   "(SELECT COUNT(*) FROM member_contracts) + (SELECT COUNT(*) FROM pt_sessions)");
    // Joining member and status for each booking also catches a changed status, which a row count
    // would miss. Cancelling or marking attendance could alter a booking without adding a row.
    const std::string bookings = "SELECT group_concat(member_id || status) FROM class_bookings";
    const std::string booked = g.str(bookings);
    struct Case {
        const char* name;
        Json args;
    };
    const std::vector<Case> cases = {
        {"assign_locker", {{"id", locker}, {"memberId", "m1"}, {"months", 1}, {"amount", 100}}},
        {"book_class", {{"classId", klass}, {"memberId", "m1"}}},
        {"cancel_class_booking", {{"classId", klass}, {"memberId", "m1"}}},
        {"mark_class_attended", {{"classId", klass}, {"memberId", "m1"}, {"attended", true}}},
        {"sign_contract", {{"memberId", "m1"}, {"signature", "data:image/png;base64,AA"}, {"terms", ""}}},
        {"get_member_contract", {{"memberId", "m1"}}},
        {"set_face_descriptor", {{"memberId", "m1"}, {"descriptor", nullptr}}},
        {"record_pt_session", {{"trainerId", "TRN-1"}, {"memberId", "m1"}, {"amount", 100}}},
        {"save_family", {{"name", "Girls"}, {"discountPct", 5}, {"memberIds", {"f1", "m1"}}}},
    };
    // Each case is copied because the table is const and the token has to be added to its
    // arguments.
    for (auto c : cases) {
        c.args["token"] = female;
        EXPECT_EQ(g.app.err(c.name, c.args), REFUSED) << c.name;
    }
    EXPECT_EQ(g.count("SELECT (SELECT COUNT(*) FROM payments) + (SELECT COUNT(*) FROM audit_logs) + "
                      "(SELECT COUNT(*) FROM member_contracts) + (SELECT COUNT(*) FROM pt_sessions)"),
              before);
    EXPECT_EQ(g.str(bookings), booked);
    // The one rented locker is still number 2 from the set-up. Number 1 wasn't handed to m1,
    // although the call asked for it with an amount of 100.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM lockers WHERE member_id IS NOT NULL"), 1);
    // "Girls" lists an allowed member first and m1 second. One refused member rejects the whole
    // family, so only "Mixed" exists.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM family_groups"), 1);

    // Her own gender's members pass; a member id that matches nobody passes too.
    g.app.call("record_pt_session", {{"token", female}, {"trainerId", "TRN-1"}, {"memberId", "f1"}, {"amount", 1}});
    // Nobody has this id, so there is no gender to compare and the session is recorded.
    g.app.call("record_pt_session", {{"token", female}, {"trainerId", "TRN-1"}, {"memberId", "nobody"}, {"amount", 1}});
    g.app.call("record_pt_session", {{"token", female}, {"trainerId", "TRN-1"}, {"amount", 1}});

    // The gym-wide lists still show everyone.
    auto as_her = [&](const std::string& name, Json a = Json::object()) {
        a["token"] = female;
        return g.app.call(name, a);
    };
    // Lockers are listed by number, so index 1 is locker 2, the one m1 rents.
    EXPECT_EQ(as_her("get_lockers")[1]["memberId"], "m1");
    // The class starts at 1000, inside the range 0 to 2000, so it must be listed with its booking.
    EXPECT_EQ(as_her("get_classes", {{"from", 0}, {"to", 2000}})[0]["booked"][0]["memberId"], "m1");
    EXPECT_EQ(as_her("get_families")[0]["members"].size(), 2u);
    EXPECT_EQ(as_her("get_challenges")[0]["leaders"][0]["memberId"], "m1");
    // INT64_MAX serves as an open upper end, and the command must cope with it. The result has one
    // row because there is one trainer, although three sessions were recorded.
    EXPECT_EQ(as_her("get_trainer_payouts", {{"from", 0}, {"to", INT64_MAX}}).size(), 1u);
}

TEST(FeaturesRows, AbsentAndNullReachTheHandlerAsNoValue) {
    Gym g;
    g.trainer("TRN-1", "Coach");
    g.member("m1");
    // This call leaves out memberId, method and note, and the next sends null for each. The
    // amounts 10 and 11 keep the two sessions apart.
    g.call("record_pt_session", {{"trainerId", "TRN-1"}, {"amount", 10}});
    g.call("record_pt_session", {{"trainerId", "TRN-1"}, {"memberId", nullptr}, {"amount", 11}, {"method", nullptr},
                                 {"note", nullptr}});
    // Both forms store the same thing: no member, no note and the default method "cash".
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM pt_sessions WHERE member_id IS NULL AND method = 'cash' AND note IS NULL"), 2);
    std::string a = g.call("save_family", {{"name", "A"}, {"discountPct", 1}, {"memberIds", Json::array()}});
    std::string b = g.call("save_family", {{"id", nullptr}, {"name", "B"}, {"discountPct", 1}, {"memberIds", Json::array()}});
    // A null id means a new family, just like no id. Had null been taken as a value, the second
    // save could not be relied on to create its own group.
    EXPECT_NE(a, b);
    g.call("save_challenge", {{"title", "T"}, {"target", 1}, {"startDate", "a"}, {"endDate", "b"}});
    g.call("save_challenge", {{"id", nullptr}, {"title", "T"}, {"target", 1}, {"startDate", "a"}, {"endDate", "b"}});
    // The two saves have the same content and differ only in how the id is left out, yet both
    // create a challenge. Equal titles aren't treated as duplicates.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM challenges"), 2);
    g.call("set_face_descriptor", {{"memberId", "m1"}, {"descriptor", nullptr}});
    // Leaving out the descriptor removes the print just as null does. The second removal finds
    // nothing left to remove but is still logged, hence the count of 2.
    g.call("set_face_descriptor", {{"memberId", "m1"}});
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'face_removed'"), 2);
    // "colour" and "x" aren't fields of a class and are ignored, not refused. The price is left
    // out and is stored as 0.
    Json k = {{"title", "Extra"}, {"startTs", 5}, {"durationMin", 60}, {"capacity", 3}, {"colour", "red"}, {"x", {1, 2}}};
    g.call("save_class", {{"class", k}});
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM classes WHERE title = 'Extra' AND price = 0"), 1);
}

TEST(FeaturesRows, BadArgumentsAreRefusedBeforeTheHandler) {
    Gym g;
    struct Case {
        const char* name;
        Json args;
        const char* text;
    };
    // Values are never converted to fit: the string "true" isn't a boolean and 1.5 isn't rounded
    // to whole months. A field missing inside an object is reported under the outer argument, so a
    // missing capacity names `class`. A wrong list element is reported under the list's name.
    const std::vector<Case> cases = {
        {"save_family", {{"name", "A"}, {"discountPct", 1}},
         "invalid args `memberIds` for command `save_family`: command save_family missing required key memberIds"},
        {"mark_class_attended", {{"classId", "k"}, {"memberId", "m"}},
         "invalid args `attended` for command `mark_class_attended`: command mark_class_attended missing required key attended"},
        {"mark_class_attended", {{"classId", "k"}, {"memberId", "m"}, {"attended", "true"}},
         "invalid args `attended` for command `mark_class_attended`: invalid type: string \"true\", expected a boolean"},
        {"assign_locker", {{"id", "l"}, {"memberId", "m"}, {"months", 1.5}, {"amount", 0}},
         "invalid args `months` for command `assign_locker`: invalid type: floating point `1.5`, expected i64"},
        {"save_class", {{"class", {{"title", "T"}, {"startTs", 1}, {"durationMin", 60}}}},
         "invalid args `class` for command `save_class`: missing field `capacity`"},
        {"create_gift", {{"gift", {{"buyerName", "b"}, {"recipientName", "r"}}}},
         "invalid args `gift` for command `create_gift`: missing field `amount`"},
        {"save_family", {{"name", "A"}, {"discountPct", 1}, {"memberIds", {"a", 2}}},
         "invalid args `memberIds` for command `save_family`: invalid type: integer `2`, expected a string"},
    };
    for (const auto& c : cases) EXPECT_EQ(g.err(c.name, c.args), c.text) << c.name;
    // Two of the cases are save_family calls with a usable name, and neither left a group behind,
    // not even the one whose first member id was a proper string.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM family_groups"), 0);
}

}  // namespace
