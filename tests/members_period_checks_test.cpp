// The period that registration and editing store: readable dates in order, amounts
// that are not negative and stay within the money bound. Each refusal comes before
// anything is written.
#include <gtest/gtest.h>

#include "db/db.hpp"
#include "fixture.hpp"
#include "members_util.hpp"

namespace {

using mt::member;

// Lays each row of one table of unsound periods over a good member record and sends it to both
// registration and editing, expecting the exact refusal text and no trace in the database. What
// "no trace" means is measured by comparing mt::footprint, and for edits also row(), before and
// after. Around the table stand the limits that must be accepted, a card fee and an old stored
// amount that break the money bound by other routes, and the same refusals in Arabic. These
// strings are the English texts.
const std::string DATES = "Enter a valid start date and end date";
const std::string ORDER = "The end date is before the start date";
const std::string NEGATIVE = "Price and paid amount can't be negative";
const std::string DISCOUNT = "The discount can't be negative";

// Keys of the member record that make a period unsound, and the refusal.
struct Bad {
    // Printed when a case fails, since the refusal text alone is shared by several rows.
    const char* what;
    // Only the keys that differ from mt::member's defaults. An end date of 2025-03-09, for
    // example, is one day before the default start.
    Json keys;
    std::string text;
};
// Built once, on the first call from a running test, when the strings above that it copies already
// exist. The 64-bit row would overflow if amounts were added before being checked. In the period
// total row both amounts are allowed alone, but MONEY_MAX + 1 together is one too many.
const std::vector<Bad>& bad_periods() {
    static const std::vector<Bad> cases = {
        {"both dates cleared", {{"subscriptionStartDate", ""}, {"subscriptionEndDate", ""}}, DATES},
        {"start cleared", {{"subscriptionStartDate", "  "}}, DATES},
        {"end unreadable", {{"subscriptionEndDate", "next month"}}, DATES},
        {"end before start", {{"subscriptionEndDate", "2025-03-09"}}, ORDER},
        {"negative price and paid", {{"subscriptionPrice", -100}, {"paidAmount", -200}}, NEGATIVE},
        {"negative paid", {{"paidAmount", -1}}, NEGATIVE},
        {"negative discount", {{"discountAmount", -50}}, DISCOUNT},
        {"price beyond the bound", {{"subscriptionPrice", db::MONEY_MAX + 1}}, fx::MONEY_LIMIT},
        {"paid of 64 bits", {{"paidAmount", INT64_MAX}}, fx::MONEY_LIMIT},
        {"discount beyond the bound", {{"discountAmount", db::MONEY_MAX + 1}}, fx::MONEY_LIMIT},
        {"remaining beyond the bound", {{"remainingAmount", db::MONEY_MAX + 1}}, fx::MONEY_LIMIT},
        {"remaining below minus the bound", {{"remainingAmount", -db::MONEY_MAX - 1}}, fx::MONEY_LIMIT},
        {"period total beyond the bound", {{"paidAmount", db::MONEY_MAX}, {"remainingAmount", 1}}, fx::MONEY_LIMIT},
    };
    return cases;
}

// Works on its own copy of m. Keys already in the record are replaced and new ones are added, so
// the rest of the record stays sound.
Json with(Json m, const Json& keys) {
    for (auto it = keys.begin(); it != keys.end(); ++it) m[it.key()] = it.value();
    return m;
}

struct PeriodChecks : ::testing::Test {
    fx::FixedClock clock{mt::local_ms("2025-03-10")};
    fx::TestApp app;
    std::string adm = app.admin_token();

    // Every stored column of one member, to show an edit changed nothing.
    std::string row(const std::string& id) {
        // In SQL a single NULL makes the whole joined text NULL, so the comparison relies on these
        // columns being filled.
        return mt::str(app,
                       "SELECT full_name || '|' || subscription_price || '|' || subscription_start_date || '|' || "
                       "subscription_end_date || '|' || paid_amount || '|' || remaining_amount || '|' || "
                       "discount_amount || '|' || payment_status FROM members WHERE id = ?1",
                       {id});
    }
};

TEST_F(PeriodChecks, RegistrationRefusesAnUnsoundPeriod) {
    // Taken once for the whole table: a write by any of the cases makes the comparison after the
    // loop fail.
    std::string before = mt::footprint(app);
    for (const auto& c : bad_periods())
        EXPECT_EQ(app.err("add_member", {{"token", adm}, {"member", with(member("N"), c.keys)}}), c.text) << c.what;
    EXPECT_EQ(mt::footprint(app), before);

    // The edges that stand: a one-day period, amounts at the bound, an overpaid period.
    app.call("add_member", {{"token", adm},
                            {"member", member("ONE", "One day", "male", {{"subscriptionEndDate", "2025-03-10"}})}});
    // All three amounts sit exactly on the bound, and paid plus the default remaining of 0 is
    // still MONEY_MAX, so nothing goes over.
    app.call("add_member", {{"token", adm},
                            {"member", member("TOP", "Top", "male",
                                              {{"subscriptionPrice", db::MONEY_MAX},
                                               {"discountAmount", db::MONEY_MAX},
                                               {"paidAmount", db::MONEY_MAX}})}});
    // 350 paid and -50 remaining add up to the price of 300. A negative remaining amount is
    // accepted, unlike a negative price, paid amount or discount.
    app.call("add_member", {{"token", adm},
                            {"member", member("OVER", "Over", "male", {{"paidAmount", 350}, {"remainingAmount", -50}})}});
    // The fields are name, price, start, end, paid, remaining, discount and status. Start and end
    // are the same day.
    EXPECT_EQ(row("ONE"), "One day|300|2025-03-10|2025-03-10|0|0|0|paid");
    EXPECT_EQ(row("OVER"), "Over|300|2025-03-10|2025-04-09|350|-50|0|paid");
    // The payment is entered in the ledger in full, so the bound itself is a valid amount there.
    EXPECT_EQ(mt::num(app, "SELECT amount FROM payments WHERE member_id = 'TOP'"), db::MONEY_MAX);

    // A card fee setting beyond the bound is not charged either.
    db::set_setting(app.conn(), "qr_card_fee", "2000000000");
    // Taken again because the three registrations above changed the database.
    before = mt::footprint(app);
    // The member's own amounts are fine. The card code brings in the fee, which is twice the bound
    // of 1,000,000,000.
    EXPECT_EQ(app.err("add_member", {{"token", adm}, {"member", member("C", "Card", "male", {{"qrCode", "MEM-1"}})}}),
              fx::MONEY_LIMIT);
    EXPECT_EQ(mt::footprint(app), before);
}

TEST_F(PeriodChecks, EditingRefusesAnUnsoundPeriodAndChangesNothing) {
    app.call("add_member", {{"token", adm}, {"member", member("E", "Edited", "male", {{"paidAmount", 300}})}});
    // 300 is stored as paid, while the edits below send the helper's default of 0 unless their row
    // sets paidAmount, so an edit that slipped through would show in row().
    const std::string stored = row("E"), before = mt::footprint(app);
    for (const auto& c : bad_periods()) {
        EXPECT_EQ(app.err("update_member", {{"token", adm}, {"member", with(member("E", "Edited"), c.keys)}}), c.text)
            << c.what;
        // Checked inside the loop, so a failure names the case that changed the member.
        EXPECT_EQ(row("E"), stored) << c.what;
    }
    EXPECT_EQ(mt::footprint(app), before);

    // Stored before amounts were bounded: correcting it would put the difference in the
    // ledger, an adjustment beyond the bound. Refused like any such amount.
    app.exec("UPDATE members SET paid_amount = 5000000000 WHERE id = 'E'");
    // The new amount of 100 is fine by itself, but the correction would be 100 - 5,000,000,000 =
    // -4,999,999,900, well beyond the bound.
    EXPECT_EQ(app.err("update_member", {{"token", adm}, {"member", member("E", "Edited", "male", {{"paidAmount", 100}})}}),
              fx::MONEY_LIMIT);
    // This still equals the value from before the direct UPDATE, so the footprint does not see
    // paid_amount. That is why the column is read separately below.
    EXPECT_EQ(mt::footprint(app), before);
    EXPECT_EQ(mt::num(app, "SELECT paid_amount FROM members WHERE id = 'E'"), 5'000'000'000);
}

TEST_F(PeriodChecks, RefusalsSpeakArabic) {
    // Needs no token, and holds for the calls that follow on this app.
    app.call("set_language", {{"lang", "ar"}});
    struct {
        Json keys;
        const char* text;
    } cases[] = {
        {{{"subscriptionStartDate", ""}}, "اكتب تاريخ بداية ونهاية صحيحين"},
        {{{"subscriptionEndDate", "2025-03-01"}}, "تاريخ النهاية قبل تاريخ البداية"},
        {{{"subscriptionPrice", -100}}, "السعر والمدفوع مينفعش يكونوا بالسالب"},
        {{{"discountAmount", -1}}, "الخصم مينفعش يكون بالسالب"},
        {{{"paidAmount", db::MONEY_MAX + 1}}, "المبلغ أكبر من الحد المسموح (1,000,000,000)"},
    };
    // One case for each refusal text. They have no label, so the keys themselves are printed on
    // failure.
    for (const auto& c : cases)
        EXPECT_EQ(app.err("add_member", {{"token", adm}, {"member", with(member("N"), c.keys)}}), c.text)
            << c.keys.dump();
}

}  // namespace
