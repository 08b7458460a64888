// Lockers through the dispatcher: ranges, order, rent and renewal dates, the ledger row
// and the refusals.
#include <gtest/gtest.h>

#include "features_helpers.hpp"

namespace {

using ft::Gym;

// add_lockers returns just a count, so the tests find an id by its number through the list. A
// missing number records a failure and gives an empty id, and the test carries on.
std::string locker_id(Gym& g, const std::string& number) {
    for (const auto& l : g.call("get_lockers"))
        if (l["number"] == number) return l["id"];
    ADD_FAILURE() << "no locker " << number;
    return "";
}

TEST(FeaturesLockers, RangesAddOnlyMissingNumbersAndRefuseBadSpans) {
    Gym g;
    EXPECT_EQ(g.call("add_lockers", {{"from", 5}, {"to", 8}, {"size", "small"}, {"priceMonth", 100}}), 4);
    // Of the 20 numbers, 5 to 8 exist already, so 16 are added. The existing four keep their size
    // and price, as the next check on locker 5 shows, and the negative price is stored as 0.
    EXPECT_EQ(g.call("add_lockers", {{"from", 1}, {"to", 20}, {"size", "large"}, {"priceMonth", -5}}), 16);
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM lockers WHERE number = '5' AND size = 'small' AND price_month = 100"), 1);
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM lockers WHERE number = '1' AND price_month = 0"), 1);
    // A range with nothing left to add is a success that returns 0, not an error.
    EXPECT_EQ(g.call("add_lockers", {{"from", 7}, {"to", 7}, {"size", "s"}, {"priceMonth", 0}}), 0);

    Gym h;
    // The widest range allowed has a difference of 500, which makes 501 lockers because both ends
    // count. The table below starts with one more, 1 to 502, which is refused.
    EXPECT_EQ(h.call("add_lockers", {{"from", 1}, {"to", 501}, {"size", "s"}, {"priceMonth", 0}}), 501);
    struct Bad {
        int64_t from, to;
    };
    // Subtracting the ends of the last two ranges would overflow: INT64_MAX - (-1) is already one
    // more than int64_t can hold. The width check must refuse them without relying on that
    // difference.
    for (Bad b : {Bad{1, 502}, Bad{5, 4}, Bad{INT64_MIN, INT64_MAX}, Bad{-1, INT64_MAX}})
        EXPECT_EQ(h.err("add_lockers", {{"from", b.from}, {"to", b.to}, {"size", "s"}, {"priceMonth", 0}}),
                  "Invalid number range")
            << b.from << ".." << b.to;
    // The top of the range: the loop counter must not wrap past the largest integer.
    EXPECT_EQ(h.call("add_lockers", {{"from", INT64_MAX - 1}, {"to", INT64_MAX}, {"size", "s"}, {"priceMonth", 0}}), 2);
    // Negative numbers are accepted, so only the width and direction of a range are limited here,
    // not its sign.
    EXPECT_EQ(h.call("add_lockers", {{"from", -2}, {"to", -1}, {"size", "s"}, {"priceMonth", 0}}), 2);
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM lockers WHERE number = '-2'"), 1);
}

TEST(FeaturesLockers, ListedByNumberWithTheRentingMember) {
    Gym g;
    g.member("m1");
    // The lockers are added out of order, and the list must sort by numeric value. Sorted as text,
    // "10" would come before "2".
    for (int n : {2, 10, 1}) g.call("add_lockers", {{"from", n}, {"to", n}, {"size", "small"}, {"priceMonth", 50}});
    auto list = g.call("get_lockers");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["number"], "1");
    EXPECT_EQ(list[1]["number"], "2");
    EXPECT_EQ(list[2]["number"], "10");
    g.call("assign_locker", {{"id", list[1]["id"]}, {"memberId", "m1"}, {"months", 1}, {"amount", 50}});
    auto l = g.call("get_lockers")[1];
    EXPECT_EQ(l["memberName"], "Name m1");
    EXPECT_EQ(l["memberPhone"], "010m1");
    EXPECT_EQ(l["startDate"], "2025-01-10");
    // A month of rent is 30 days, not a calendar month: 10 January plus 30 days is 9 February.
    EXPECT_EQ(l["endDate"], "2025-02-09");
    // This list was read before the rental and is not refreshed. Its first entry is locker 1,
    // which nobody rents in this test.
    EXPECT_TRUE(list[0]["memberId"].is_null());
    EXPECT_EQ(list[0].size(), 10u);
}

TEST(FeaturesLockers, RentTakesTheLedgerRowAndAudit) {
    Gym g;
    g.member("m1");
    g.call("add_lockers", {{"from", 12}, {"to", 12}, {"size", "small"}, {"priceMonth", 50}});
    std::string id = locker_id(g, "12");
    // The command returns the new end date, so a caller needn't read the locker again to show it.
    EXPECT_EQ(g.call("assign_locker", {{"id", id}, {"memberId", "m1"}, {"months", 1}, {"amount", 50}}), "2025-02-09");
    // The payment copies the member's name beside the id, and ref_id holds the locker's id, not
    // its number. The number appears only in the note.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM payments WHERE kind = 'locker' AND amount = 50 AND method = 'cash' "
                      "AND member_id = 'm1' AND member_name = 'Name m1' AND note = 'Locker 12' AND ref_id = '" + id + "'"),
              1);
    EXPECT_EQ(g.str("SELECT details FROM audit_logs WHERE action = 'assign_locker'"), "12 → Name m1");

    // Arabic note by the language at the moment of renting; amount 0 writes no payment.
    {
        ft::Language ar(false);
        // The locker is already with m1, so this second call is a renewal by the same member and
        // isn't refused. It still takes its own payment.
        g.call("assign_locker", {{"id", id}, {"memberId", "m1"}, {"months", 1}, {"amount", 70}, {"method", "card"}});
    }
    EXPECT_EQ(g.str("SELECT note FROM payments WHERE amount = 70 AND method = 'card'"), "خزنة 12");
    g.call("assign_locker", {{"id", id}, {"memberId", "m1"}, {"months", 1}, {"amount", 0}});
    g.call("assign_locker", {{"id", id}, {"memberId", "m1"}, {"months", 1}, {"amount", -9}});
    // Four rentals but two payments, 50 and 70: zero and negative amounts are accepted and leave
    // the ledger alone. The audit count below is 4, so free renewals are still logged.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM payments"), 2);
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'assign_locker'"), 4);
}

TEST(FeaturesLockers, RenewalExtendsFromTheLaterOfEndAndToday) {
    struct Case {
        const char* renew_on;
        int64_t months;
        const char* end;
    };
    // Renewing on 1 February, before the end on the 9th, adds 60 days to that end and gives 10
    // April, so paid days aren't lost. Renewing on 1 March, after the end, counts 30 days from
    // that day and gives 31 March.
    for (Case c : {Case{"2025-02-01", 2, "2025-04-10"}, Case{"2025-03-01", 1, "2025-03-31"}}) {
        Gym g;  // a separate gym per case: rented 2025-01-10, ends 2025-02-09
        g.member("m1");
        g.call("add_lockers", {{"from", 1}, {"to", 1}, {"size", "small"}, {"priceMonth", 0}});
        std::string id = locker_id(g, "1");
        g.call("assign_locker", {{"id", id}, {"memberId", "m1"}, {"months", 1}, {"amount", 0}});
        g.clock.set(ft::at_local(c.renew_on));
        EXPECT_EQ(g.call("assign_locker", {{"id", id}, {"memberId", "m1"}, {"months", c.months}, {"amount", 0}}), c.end);
        // The first start date survives even a renewal made after the rental had run out.
        EXPECT_EQ(g.str("SELECT start_date FROM lockers"), "2025-01-10") << c.renew_on;
    }
}

TEST(FeaturesLockers, MonthsAreClampedToOneAndTwentyFour) {
    struct Case {
        int64_t months, days;
    };
    // Zero and negative months count as one, so 30 days. 36 is cut to 24, so 24 * 30 = 720 days.
    for (Case c : {Case{0, 30}, Case{-4, 30}, Case{36, 720}}) {
        Gym g;
        g.member("m1");
        g.call("add_lockers", {{"from", 1}, {"to", 1}, {"size", "small"}, {"priceMonth", 0}});
        EXPECT_EQ(g.call("assign_locker", {{"id", locker_id(g, "1")}, {"memberId", "m1"}, {"months", c.months}, {"amount", 0}}),
                  db::add_days_str("2025-01-10", c.days))
            << c.months;
    }
}

TEST(FeaturesLockers, AnotherMembersLockerAndRentedDeletesAreRefused) {
    Gym g;
    g.member("m1");
    g.member("m2");
    g.call("add_lockers", {{"from", 1}, {"to", 1}, {"size", "small"}, {"priceMonth", 0}});
    std::string id = locker_id(g, "1");
    g.call("assign_locker", {{"id", id}, {"memberId", "m1"}, {"months", 1}, {"amount", 0}});
    // Passing the end date doesn't free a locker: the member keeps it until release_locker is
    // called.
    g.clock.set(ft::at_local("2025-06-01"));  // long overdue: still m1's
    EXPECT_EQ(g.err("assign_locker", {{"id", id}, {"memberId", "m2"}, {"months", 1}, {"amount", 40}}),
              "This locker is with another member");
    // An unknown locker id comes back as the database's own missing-row error, not as a message
    // written for the user.
    EXPECT_EQ(g.err("assign_locker", {{"id", "nope"}, {"memberId", "m2"}, {"months", 1}, {"amount", 40}}),
              "Query returned no rows");
    // Both refused calls asked for 40, so an empty ledger shows that no money is booked for a
    // refused rental.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM payments"), 0);
    EXPECT_EQ(g.err("delete_locker", {{"id", id}}), "This locker is rented — free it first");
    g.call("release_locker", {{"id", id}});
    // Releasing clears the member and both dates together. After that the delete, refused a moment
    // ago, goes through.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM lockers WHERE member_id IS NULL AND start_date IS NULL AND end_date IS NULL"), 1);
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'release_locker' AND details IS NULL"), 1);
    g.call("delete_locker", {{"id", id}});
    // Deleting an id that doesn't exist succeeds silently, unlike renting one.
    g.call("delete_locker", {{"id", "nope"}});
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM lockers"), 0);
}

TEST(FeaturesLockers, UpdateKeepsTheRentalAndClampsThePrice) {
    Gym g;
    g.call("add_lockers", {{"from", 1}, {"to", 1}, {"size", "small"}, {"priceMonth", 10}});
    g.call("update_locker", {{"id", locker_id(g, "1")}, {"size", "large"}, {"priceMonth", -3}, {"note", "by the door"}});
    auto l = g.call("get_lockers")[0];
    EXPECT_EQ(l["size"], "large");
    EXPECT_EQ(l["priceMonth"], 0);
    EXPECT_EQ(l["note"], "by the door");
    // Neither adding nor updating a locker writes an audit row of this resource type, although
    // both calls ran just above.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM audit_logs WHERE resource_type = 'lockers'"), 0);
}

}  // namespace
