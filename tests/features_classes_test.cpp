// Group classes through the dispatcher: series, the booked and waiting lists, the
// promotion on cancel, attendance marks and the half-open listing.
#include <gtest/gtest.h>

#include "features_helpers.hpp"

namespace {

using ft::Gym;

// Books, cancels and marks members in group classes and reads the outcome back through
// `get_classes` or plain SQL. Each test starts its own `Gym`, whose database and fixed clock are
// the shared state between calls. `klass` builds the arguments for `save_class`, and the tests
// then look the new id up in the table before using it in bookings. Booking order depends on the
// clock, so tests that care about it move the time between calls.
constexpr int64_t T0 = 1'736'500'000'000;  // a class start

// The spaces around the title are deliberate: a listing must show it as `Spinning`.
Json klass(int64_t capacity = 2, int64_t start = T0) {
    return {{"title", "  Spinning "}, {"startTs", start}, {"durationMin", 45}, {"capacity", capacity}};
}

// Meaningful only while the table holds a single class; tests with several pick theirs by start
// time or by excluding a known id.
std::string only_class(Gym& g) { return g.str("SELECT id FROM classes"); }

TEST(FeaturesClasses, WaitingListAndPromotionOfTheEarliestWaiter) {
    Gym g;
    for (auto m : {"a", "b", "c", "d"}) g.member(m);
    g.call("save_class", {{"class", klass()}});
    std::string k = only_class(g);
    struct Expect {
        const char* member;
        const char* status;
        int64_t position;
    };
    // With 2 places, a and b are booked at position 0, while c and d wait at positions 1 and 2.
    // The clock moves one second after each booking, so the waiters have distinct times and
    // "earliest" has one answer.
    for (Expect e : {Expect{"a", "booked", 0}, Expect{"b", "booked", 0}, Expect{"c", "waitlist", 1},
                     Expect{"d", "waitlist", 2}}) {
        auto r = g.call("book_class", {{"classId", k}, {"memberId", e.member}});
        EXPECT_EQ(r, Json({{"status", e.status}, {"position", e.position}})) << e.member;
        g.clock.advance(1000);
    }
    // c is only waiting, yet a second booking is refused: a row on the waiting list counts as
    // booked here.
    EXPECT_EQ(g.err("book_class", {{"classId", k}, {"memberId", "c"}}), "This member is already booked");
    EXPECT_EQ(g.err("book_class", {{"classId", "nope"}, {"memberId", "a"}}), "Class not found");

    // The answer to a cancel is the member who moved up, with name and phone. The place a leaves
    // goes to c, so b and c are booked and d is the one still waiting.
    auto promoted = g.call("cancel_class_booking", {{"classId", k}, {"memberId", "a"}});
    EXPECT_EQ(promoted["memberId"], "c");
    EXPECT_EQ(promoted["name"], "Name c");
    EXPECT_EQ(promoted["phone"], "010c");
    EXPECT_EQ(promoted["status"], "booked");
    auto list = g.call("get_classes", {{"from", T0}, {"to", T0 + 1}})[0];
    EXPECT_EQ(list["title"], "Spinning");
    ASSERT_EQ(list["booked"].size(), 2u);
    ASSERT_EQ(list["waitlist"].size(), 1u);
    EXPECT_EQ(list["waitlist"][0]["memberId"], "d");

    // An attended member frees a place but moves nobody up; a waiting one neither.
    g.call("mark_class_attended", {{"classId", k}, {"memberId", "b"}, {"attended", true}});
    EXPECT_TRUE(g.call("cancel_class_booking", {{"classId", k}, {"memberId", "b"}}).is_null());
    EXPECT_EQ(g.str("SELECT status FROM class_bookings WHERE member_id = 'd'"), "waitlist");
    // Cancelling for a member without a booking also answers null, so null means that nobody was
    // promoted and does not tell whether anything was cancelled.
    EXPECT_TRUE(g.call("cancel_class_booking", {{"classId", k}, {"memberId", "nobody"}}).is_null());

    // The cancelled row is reused with its id, at the end of the list by its new time.
    std::string old_id = g.str("SELECT id FROM class_bookings WHERE member_id = 'a'");
    g.clock.advance(1000);
    // By now c is the only place holder, so one of the 2 places is free and a gets it at once,
    // although d is still on the waiting list.
    EXPECT_EQ(g.call("book_class", {{"classId", k}, {"memberId", "a"}})["status"], "booked");
    EXPECT_EQ(g.str("SELECT id FROM class_bookings WHERE member_id = 'a'"), old_id);
    EXPECT_EQ(g.count("SELECT created_at FROM class_bookings WHERE member_id = 'a'"), g.clock.now);
}

TEST(FeaturesClasses, AttendanceMarksOnlyTouchPlaceHolders) {
    Gym g;
    for (auto m : {"a", "b"}) g.member(m);
    // One place, so a is booked and b waits; x never books. Marking all three as attended must
    // change a alone.
    g.call("save_class", {{"class", klass(1)}});
    std::string k = only_class(g);
    g.call("book_class", {{"classId", k}, {"memberId", "a"}});
    g.call("book_class", {{"classId", k}, {"memberId", "b"}});
    g.call("mark_class_attended", {{"classId", k}, {"memberId", "a"}, {"attended", true}});
    g.call("mark_class_attended", {{"classId", k}, {"memberId", "b"}, {"attended", true}});
    g.call("mark_class_attended", {{"classId", k}, {"memberId", "x"}, {"attended", true}});
    EXPECT_EQ(g.str("SELECT status FROM class_bookings WHERE member_id = 'a'"), "attended");
    EXPECT_EQ(g.str("SELECT status FROM class_bookings WHERE member_id = 'b'"), "waitlist");
    // Taking the mark back returns the member to `booked`, so the place is still held.
    g.call("mark_class_attended", {{"classId", k}, {"memberId", "a"}, {"attended", false}});
    EXPECT_EQ(g.str("SELECT status FROM class_bookings WHERE member_id = 'a'"), "booked");
}

TEST(FeaturesClasses, SeriesAndNormalisation) {
    struct Case {
        int64_t repeat;
        int64_t classes;
    };
    // `repeatWeeks` counts the extra classes after the first: 2 gives 3 rows, negative values act
    // as 0, and 30 is cut to 12 repeats, hence 13 rows.
    for (Case c : {Case{30, 13}, Case{-3, 1}, Case{0, 1}, Case{2, 3}}) {
        // A new gym for each case keeps the listing down to the series just saved.
        Gym g;
        Json in = klass();
        in["repeatWeeks"] = c.repeat;
        g.call("save_class", {{"class", in}});
        auto list = g.call("get_classes", {{"from", 0}, {"to", INT64_MAX}});
        ASSERT_EQ(int64_t(list.size()), c.classes) << c.repeat;
        // One week is 7 × 86,400,000 = 604,800,000 ms, so the classes must sit exactly that far
        // apart, in order.
        for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i]["startTs"], T0 + int64_t(i) * 604'800'000);
    }
    struct Norm {
        int64_t duration, stored;
    };
    Gym g;
    for (Norm n : {Norm{5, 15}, Norm{15, 15}, Norm{16, 16}}) {
        // Adding the duration to the start gives each class its own time, and the listing then
        // returns them in the order of the cases: 5, 15, 16.
        Json in = klass(3, T0 + n.duration);
        in["durationMin"] = n.duration;
        // A negative price is stored as 0, whereas a capacity below 1 is refused further down.
        in["price"] = -20;
        g.call("save_class", {{"class", in}});
    }
    auto list = g.call("get_classes", {{"from", 0}, {"to", INT64_MAX}});
    EXPECT_EQ(list[0]["durationMin"], 15);
    EXPECT_EQ(list[1]["durationMin"], 15);
    EXPECT_EQ(list[2]["durationMin"], 16);
    EXPECT_EQ(list[0]["price"], 0);
    for (int64_t cap : {0, -1})
        EXPECT_EQ(g.err("save_class", {{"class", klass(cap)}}), "Enter the class name and number of spots");
    Json blank = klass();
    blank["title"] = "   ";
    EXPECT_EQ(g.err("save_class", {{"class", blank}}), "Enter the class name and number of spots");
    // A series whose last start would overflow is refused whole.
    Json far = klass(2, INT64_MAX - 1'000'000'000);
    // The start is 1,000,000,000 ms below the limit. One week later still fits, two weeks are
    // 1,209,600,000 ms and do not, so only the third class overflows. The count of 3 below is the
    // three duration rows, which shows that the two classes that would fit were not saved either.
    far["repeatWeeks"] = 2;
    EXPECT_EQ(g.err("save_class", {{"class", far}}), "Arithmetic overflow");
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM classes"), 3);
}

TEST(FeaturesClasses, UpdateChangesOneRowAndIgnoresRepeats) {
    Gym g;
    g.trainer("TRN-1", "Coach Sara");
    Json in = klass();
    in["repeatWeeks"] = 1;
    g.call("save_class", {{"class", in}});
    std::string first = g.str("SELECT id FROM classes ORDER BY start_ts LIMIT 1");
    // One minute later is still well before the second class of the series, so the edited row
    // stays first in the listing.
    Json up = klass(5, T0 + 60'000);
    up["id"] = first;
    up["trainerId"] = "TRN-1";
    // Ignored because the class has an id: the listing must still hold 2 rows, not 10 more.
    up["repeatWeeks"] = 10;
    up["note"] = "bring water";
    g.call("save_class", {{"class", up}});
    auto list = g.call("get_classes", {{"from", 0}, {"to", INT64_MAX}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["capacity"], 5);
    EXPECT_EQ(list[0]["trainerName"], "Coach Sara");
    EXPECT_EQ(list[0]["note"], "bring water");
    // The other class of the series keeps its capacity and has no trainer, since an edit reaches
    // one row and not the whole series.
    EXPECT_EQ(list[1]["capacity"], 2);
    EXPECT_TRUE(list[1]["trainerName"].is_null());
}

// A change to a class that is gone (or never was) is refused and writes nothing, where
// it used to answer success.
TEST(FeaturesClasses, ChangesToAClassThatIsGoneAreRefused) {
    Gym g;
    g.member("a");
    g.call("save_class", {{"class", klass()}});
    std::string kept = only_class(g);
    g.call("save_class", {{"class", klass(3, T0 + 1000)}});
    std::string gone = g.str("SELECT id FROM classes WHERE id <> '" + kept + "'");
    g.call("book_class", {{"classId", gone}, {"memberId", "a"}});
    g.call("delete_class", {{"id", gone}});
    // Joins id, capacity and start of every class into one text. The refused edits below carry
    // capacity 9 and another start, so a write to an existing row or a new row would change it.
    auto classes = [&] { return g.str("SELECT group_concat(id || ':' || capacity || ':' || start_ts) FROM classes"); };
    const std::string before = classes();
    for (const std::string& id : {gone, std::string("no-such-class")}) {
        Json edit = klass(9, T0 + 5000);
        edit["id"] = id;
        EXPECT_EQ(g.err("save_class", {{"class", edit}}), "Class not found") << id;
        for (bool attended : {true, false})
            EXPECT_EQ(g.err("mark_class_attended", {{"classId", id}, {"memberId", "a"}, {"attended", attended}}),
                      "Class not found")
                << id;
    }
    EXPECT_EQ(classes(), before);
    // The booking made before the delete went with its class, and the refused marks created no row
    // in its place.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM class_bookings"), 0);
}

TEST(FeaturesClasses, ListingIsHalfOpenAndNamesDeletedMembers) {
    Gym g;
    g.member("a");
    g.call("save_class", {{"class", klass(2, T0)}});
    g.call("save_class", {{"class", klass(2, T0 + 1000)}});
    std::string k = g.str("SELECT id FROM classes WHERE start_ts = " + std::to_string(T0));
    g.call("book_class", {{"classId", k}, {"memberId", "a"}});
    // No member row exists for `ghost`, but the booking is accepted; the listing shows a dash
    // where the name would be.
    g.call("book_class", {{"classId", k}, {"memberId", "ghost"}});
    // `to` equals the start of the second class, which is therefore left out.
    auto list = g.call("get_classes", {{"from", T0}, {"to", T0 + 1000}});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["booked"][1], Json({{"memberId", "ghost"}, {"name", "—"}, {"phone", ""}, {"status", "booked"},
                                          {"createdAt", g.clock.now}}));
    g.call("delete_class", {{"id", k}});
    // Deleting an unknown id is accepted and removes nothing: one class is left below.
    g.call("delete_class", {{"id", "nope"}});
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM class_bookings"), 0);
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM classes"), 1);
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM audit_logs"), 0);
}

}  // namespace
