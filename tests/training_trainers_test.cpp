// Trainers, workout plans and trainer bookings through the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>

#include "training_helpers.hpp"

namespace {

// Drives the trainer, workout plan and booking commands by name through the app, then checks the
// replies, the stored rows and the audit entries. Each test starts with a new fixture holding a
// fixed clock, an app and an admin token, and the helpers trainer() and book() do the repetitive
// setup. Within a test the steps share one app and run in order, so later expectations rest on
// rows, deletions and status changes made earlier. Members and trainers have to be added before a
// booking or plan can name them.
struct Trainers : ::testing::Test {
    // Time stands still unless a test advances it, so createdAt can be compared with clock.now
    // exactly.
    fx::FixedClock clock{tt::local_ms("2025-03-10")};
    fx::TestApp app;
    // Members are initialised in declaration order, so this has to stay below app, which issues
    // the token.
    std::string admin = app.admin_token();

    // createdAt is sent as 5, a value far from the clock's, so a test can tell which of the two
    // was stored.
    void trainer(const std::string& id, const std::string& name, int active = 1) {
        app.call("add_trainer", {{"token", admin},
                                 {"trainer", {{"id", id}, {"fullName", name}, {"active", active}, {"createdAt", 5}}}});
    }
    // Goes through raw() and returns "ok" or the error text, so accepted and refused bookings are
    // compared the same way. trainer is Json so that a caller can pass null for a booking without
    // one. Despite their names, from_h and to_h count half hours: 20 gives 20 * 1,800,000 ms,
    // which is 10:00.
    std::string book(const std::string& id, const Json& trainer, int64_t from_h, int64_t to_h,
                     const std::string& member = "M1") {
        int64_t base = tt::local_ms("2025-03-11", 0);
        auto r = app.raw("add_booking", {{"token", admin},
                                         {"booking",
                                          {{"id", id},
                                           {"memberId", member},
                                           {"trainerId", trainer},
                                           {"bookingType", "PT"},
                                           {"startTime", base + from_h * 1'800'000},
                                           {"endTime", base + to_h * 1'800'000},
                                           {"status", "confirmed"}}}});
        return r.ok ? "ok" : r.text;
    }
};

TEST_F(Trainers, OrderUpdateDeleteAndAudit) {
    trainer("TRN-1", "Zed");
    trainer("TRN-2", "Adam", 0);
    trainer("TRN-3", "Bob");
    std::string plain = app.user_token({});
    Json list = app.call("get_trainers", {{"token", plain}});   // a session is enough
    ASSERT_EQ(list.size(), 3u);
    // Added as Zed, Adam, Bob. Active trainers come first and by name, so Bob precedes Zed; Adam
    // would lead by name alone but has active 0.
    EXPECT_EQ(list[0]["fullName"], "Bob");
    EXPECT_EQ(list[1]["fullName"], "Zed");
    EXPECT_EQ(list[2]["fullName"], "Adam");   // inactive after every active one
    EXPECT_EQ(list[0]["createdAt"], clock.now);   // the record's createdAt is not used
    // A duplicate id is the database's error and writes no audit.
    EXPECT_NE(app.err("add_trainer", {{"token", admin}, {"trainer", {{"id", "TRN-1"}, {"fullName", "Again"}}}})
                  .find("UNIQUE"),
              std::string::npos);
    // No TRN-9 exists, yet the update is accepted and audited under that id, as is the delete
    // further down.
    app.call("update_trainer", {{"token", admin}, {"trainer", {{"id", "TRN-9"}, {"fullName", "Nobody"}}}});
    app.call("update_trainer",
             {{"token", admin}, {"trainer", {{"id", "TRN-1"}, {"fullName", "Zed B"}, {"specialty", "boxing"}}}});
    // The update sent no active key, and the row still reads 1.
    EXPECT_EQ(tt::str(app, "SELECT specialty || '/' || active FROM trainers WHERE id = 'TRN-1'"), "boxing/1");
    app.call("delete_trainer", {{"token", admin}, {"id", "TRN-9"}});
    EXPECT_EQ(tt::audits(app), (std::vector<std::string>{
                                   "create_trainer/trainers/TRN-1/Zed", "create_trainer/trainers/TRN-2/Adam",
                                   "create_trainer/trainers/TRN-3/Bob", "update_trainer/trainers/TRN-9/Nobody",
                                   "update_trainer/trainers/TRN-1/Zed B", "delete_trainer/trainers/TRN-9/-"}));
}

// Deleting a trainer clears the reference held by bookings, plans and classes; deleting a member
// removes the member's bookings and plans together with the plans' exercises.
TEST_F(Trainers, ForeignKeysOnDeletingTrainerOrMember) {
    tt::member(app, "M1");
    trainer("TRN-1", "T");
    EXPECT_EQ(book("B1", "TRN-1", 20, 22), "ok");
    app.call("add_workout_plan", {{"token", admin},
                                  {"plan",
                                   {{"id", "WKT-1"},
                                    {"memberId", "M1"},
                                    {"trainerId", "TRN-1"},
                                    {"name", "Quick"},
                                    {"exercises", {{{"exerciseName", "Squat"}, {"sets", 3}}}}}}});
    // Each refusal isolates one foreign key: B2 has a real member and an unknown trainer, B3 has
    // no trainer at all and an unknown member.
    EXPECT_NE(book("B2", "TRN-404", 0, 2).find("FOREIGN KEY"), std::string::npos);
    EXPECT_NE(book("B3", nullptr, 0, 2, "M404").find("FOREIGN KEY"), std::string::npos);
    trainer("TRN-2", "Other");
    // The title repeats the trainer's id, so the loop below can still tell the classes apart once
    // trainerId is null, whatever order they come in. startTs 1 lies inside the 0 to 2 window
    // queried later.
    for (const char* who : {"TRN-1", "TRN-2"})
        app.call("save_class", {{"token", admin},
                                {"class", {{"title", who}, {"trainerId", who}, {"startTs", 1}, {"durationMin", 60},
                                           {"capacity", 5}}}});
    app.call("delete_trainer", {{"token", admin}, {"id", "TRN-1"}});
    EXPECT_EQ(tt::str(app, "SELECT trainer_id FROM bookings WHERE id = 'B1'"), "<null>");
    EXPECT_EQ(tt::str(app, "SELECT trainer_id FROM workout_plans WHERE id = 'WKT-1'"), "<null>");
    // Its class keeps no trainer ("No trainer" on screen); the other trainer's keeps its own.
    Json classes = app.call("get_classes", {{"token", admin}, {"from", 0}, {"to", 2}});
    ASSERT_EQ(classes.size(), 2u);
    for (const Json& k : classes) {
        bool gone = k["title"] == "TRN-1";
        EXPECT_EQ(k["trainerId"], gone ? Json(nullptr) : Json("TRN-2")) << k["title"];
        EXPECT_EQ(k["trainerName"], gone ? Json(nullptr) : Json("Other")) << k["title"];
    }
    app.call("delete_member", {{"token", admin}, {"id", "M1"}});
    // Counts can't be negative, so a sum of 0 means that each of the three tables is empty.
    EXPECT_EQ(tt::num(app, "SELECT COUNT(*) FROM bookings") + tt::num(app, "SELECT COUNT(*) FROM workout_plans") +
                  tt::num(app, "SELECT COUNT(*) FROM workout_exercises"),
              0);
}

// The rows form one sequence, not independent cases: each booking is tried against those accepted
// before it, so reordering or removing a row can change later results.
TEST_F(Trainers, BookingOverlapTable) {
    tt::member(app, "M1");
    trainer("T", "T");
    trainer("U", "U");
    // Half-hour slots after midnight on 2025-03-11: 20 = 10:00, 22 = 11:00, 24 = 12:00.
    struct Step {
        const char* what;
        const char* id;
        const char* trainer;   // nullptr: no trainer
        int from, to;
        // What book() should return: "ok" or the exact error text.
        std::string want;
        const char* then_status = nullptr;   // status set on the first booking afterwards
    } steps[] = {
        {"10-11 with T", "A", "T", 20, 22, "ok"},
        {"11-12 touches it", "B", "T", 22, 24, "ok"},
        {"10:30-11:30 overlaps", "C", "T", 21, 23, "The trainer has another booking at the same time", "cancelled"},
        {"cancelled frees it", "D", "T", 20, 21, "ok"},
        {"other trainer never conflicts", "E", "U", 20, 22, "ok"},
        {"no trainer never conflicts", "F", nullptr, 20, 22, "ok"},
        {"no trainer again", "G", nullptr, 20, 22, "ok", nullptr},
        {"end equal to start", "H", "T", 30, 30, "The end time must be after the start time"},
        {"end before start", "I", nullptr, 30, 29, "The end time must be after the start time"},
    };
    // A (20-22) and B (22-24) only touch, so both fit. C (21-23) cuts into both and is refused,
    // after which A is cancelled. That leaves T free before 22, so D (20-21) is accepted.
    for (const auto& s : steps) {
        // A null pointer has to become a JSON null here; it can't be turned into a string.
        EXPECT_EQ(book(s.id, s.trainer ? Json(s.trainer) : Json(nullptr), s.from, s.to), s.want) << s.what;
        // The status goes to A, not to the row's own booking, which in C's case was refused and
        // doesn't exist.
        if (s.then_status) app.call("update_booking_status", {{"token", admin}, {"id", "A"}, {"status", s.then_status}});
    }
    // "no_show" blocks like a live booking; D (10:00-10:30) is live, so move it away first.
    app.call("delete_booking", {{"token", admin}, {"id", "D"}});
    app.call("update_booking_status", {{"token", admin}, {"id", "A"}, {"status", "no_show"}});
    // B starts at 22, so with D gone only A (20-22) can stand in the way of J (20-21).
    EXPECT_EQ(book("J", "T", 20, 21), "The trainer has another booking at the same time");
    // Statuses are matched by case: "cancelled" was accepted above, "Cancelled" is not.
    EXPECT_EQ(app.err("update_booking_status", {{"token", admin}, {"id", "A"}, {"status", "Cancelled"}}),
              "Invalid status");
    Json all = app.call("get_bookings", {{"token", admin}});
    ASSERT_EQ(all.size(), 5u);   // A B E F G
    // A, E, F and G all start at slot 20, so the first entry is checked by time and not by id. B
    // alone starts at 22, which makes the last entry certain.
    EXPECT_EQ(all[0]["startTime"], tt::local_ms("2025-03-11", 0) + 20 * 1'800'000);
    EXPECT_EQ(all.back()["id"], "B");   // by start time
    EXPECT_EQ(all[0]["createdAt"], clock.now);
    auto log = tt::audits(app);
    EXPECT_EQ(std::count(log.begin(), log.end(), "update_booking/booking/A/no_show"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "delete_booking/booking/D/-"), 1);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& l) { return l.rfind("create_booking/", 0) == 0; }), 6);
}

// A plan and its exercises are stored together or not at all, and deleting the plan takes its
// exercises along.
TEST_F(Trainers, PlansWholeOrNothing) {
    tt::member(app, "M1");
    Json plan = {{"id", "WKT-1"},
                 {"memberId", "M1"},
                 {"name", "Quick"},
                 {"goal", "endurance"},
                 {"exercises",
                  {{{"exerciseName", "Squat"}, {"sets", 3}, {"reps", 12}, {"weightKg", 62.5}},
                   {{"exerciseName", "Row"}, {"notes", "slow"}},
                   {{"exerciseName", "Plank"}, {"id", 99}, {"planId", "other"}}}}};
    app.call("add_workout_plan", {{"token", admin}, {"plan", plan}});
    // Without this second between them both plans would carry the same time, and newest first
    // would not settle their order.
    clock.advance(1000);
    Json second = plan;
    second["id"] = "WKT-2";
    second["exercises"] = Json::array();
    app.call("add_workout_plan", {{"token", admin}, {"plan", second}});
    Json plans = app.call("get_workout_plans", {{"token", admin}, {"memberId", "M1"}});
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[0]["id"], "WKT-2");   // newest first
    Json ex = plans[1]["exercises"];
    ASSERT_EQ(ex.size(), 3u);
    EXPECT_EQ(ex[0]["exerciseName"], "Squat");
    // 62.5 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(ex[0]["weightKg"], 62.5);
    EXPECT_EQ(ex[1]["notes"], "slow");
    EXPECT_EQ(ex[2]["exerciseName"], "Plank");
    // The exercise was sent with planId "other"; the id of the plan that contains it wins.
    EXPECT_EQ(ex[2]["planId"], "WKT-1");

    // A trigger makes the second exercise fail: the plan and its first exercise go too.
    app.exec("CREATE TRIGGER fail_row BEFORE INSERT ON workout_exercises WHEN NEW.exercise_name = 'boom' "
             "BEGIN SELECT RAISE(ABORT, 'exercise refused'); END");
    Json bad = plan;
    bad["id"] = "WKT-3";
    // The good exercise comes first, so a row has already been inserted when "boom" fails.
    bad["exercises"] = {{{"exerciseName", "ok"}}, {{"exerciseName", "boom"}}};
    // RAISE(ABORT) undoes only the failing insert and leaves the transaction open, so the plan and
    // the "ok" exercise disappear only if the command rolls back as a whole. The two counts below
    // check that.
    EXPECT_EQ(app.err("add_workout_plan", {{"token", admin}, {"plan", bad}}), "exercise refused");
    EXPECT_EQ(tt::num(app, "SELECT COUNT(*) FROM workout_plans WHERE id = 'WKT-3'"), 0);
    EXPECT_EQ(tt::num(app, "SELECT COUNT(*) FROM workout_exercises WHERE plan_id = 'WKT-3'"), 0);

    app.call("delete_workout_plan", {{"token", admin}, {"id", "WKT-1"}});
    // The second delete finds nothing but is still accepted, and it adds its own audit entry.
    app.call("delete_workout_plan", {{"token", admin}, {"id", "WKT-1"}});
    // WKT-2 had no exercises and WKT-3 was rolled back, so this shows that WKT-1's three went with
    // it.
    EXPECT_EQ(tt::num(app, "SELECT COUNT(*) FROM workout_exercises"), 0);
    // The refused WKT-3 has no entry here.
    EXPECT_EQ(tt::audits(app), (std::vector<std::string>{"create_workout/workouts/WKT-1/Quick",
                                                         "create_workout/workouts/WKT-2/Quick",
                                                         "delete_workout/workouts/WKT-1/-",
                                                         "delete_workout/workouts/WKT-1/-"}));
}

// Plans and bookings of one member follow the caller's gender scope; the booking list
// stays gym-wide.
TEST_F(Trainers, ScopeOnPlansAndBookings) {
    tt::member(app, "M1", "male");
    tt::member(app, "F1", "female");
    // The token holds the permissions for these commands, so the refusals below come from the
    // member's gender and not from a missing right.
    std::string female = app.user_token({"workouts:view", "workouts:create", "booking:create", "booking:view"},
                                        "female");
    const std::string denied = "You're not allowed to see this member's data";
    Json plan = {{"id", "WKT-1"}, {"memberId", "M1"}, {"name", "Quick"}, {"exercises", Json::array()}};
    EXPECT_EQ(app.err("add_workout_plan", {{"token", female}, {"plan", plan}}), denied);
    EXPECT_EQ(app.err("get_workout_plans", {{"token", female}, {"memberId", "M1"}}), denied);
    // With no trainer and an end after the start, the booking passes the overlap and time checks,
    // leaving the member as the only ground for refusal.
    Json b = {{"id", "B1"}, {"memberId", "M1"}, {"bookingType", "PT"}, {"startTime", 1}, {"endTime", 2},
              {"status", "confirmed"}};
    EXPECT_EQ(app.err("add_booking", {{"token", female}, {"booking", b}}), denied);
    EXPECT_EQ(tt::num(app, "SELECT COUNT(*) FROM workout_plans") + tt::num(app, "SELECT COUNT(*) FROM bookings"), 0);
    // Only the member changes. The ids WKT-1 and B1 can be used again because the denied calls
    // stored nothing.
    plan["memberId"] = "F1";
    b["memberId"] = "F1";
    app.call("add_workout_plan", {{"token", female}, {"plan", plan}});
    app.call("add_booking", {{"token", female}, {"booking", b}});
    b["id"] = "B2";
    b["memberId"] = "M1";
    app.call("add_booking", {{"token", admin}, {"booking", b}});
    // One booking belongs to F1 and the other to M1, so a count of 2 means the female caller also
    // sees the male member's.
    EXPECT_EQ(app.call("get_bookings", {{"token", female}}).size(), 2u);
}

}  // namespace
