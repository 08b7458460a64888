// Registration through the dispatcher: the gym's day, the hooks into gifts, leads and
// referrals, and refusals that leave nothing behind.
#include <gtest/gtest.h>

#include "db/db.hpp"
#include "fixture.hpp"
#include "members_util.hpp"

namespace {

using mt::member;
using mt::num;
using mt::str;

// Sends registrations through the app's command dispatcher, then reads the tables with SQL to see
// what they left in members, history, payments, card codes, leads, referrals, gifts and the audit
// log. The clock stands at 2025-03-10, and the expected timestamps and expiry results follow from
// that day. A successful call gives back the referral reward, or null when there is none; a
// refused one gives its error text. Settings, packages and gifts have to exist before the
// registration that uses them. Refusals are proved by comparing a footprint of the database taken
// before and after.
struct Registration : ::testing::Test {
    // Members are built in declaration order and destroyed in reverse, so the fixed time is in
    // force before the app is built and until it is gone.
    fx::FixedClock clock{mt::local_ms("2025-03-10")};
    fx::TestApp app;
    std::string admin_id;
    // The initializer writes the admin's id into admin_id, so this line must stay below both app
    // and admin_id. Placed above it, the id would be written into a string not yet constructed.
    std::string adm = app.admin_token(&admin_id);

    // The entries of extra become arguments beside token and member, not fields of the member.
    // Gift code, lead, referrer and payment method travel that way, and a key already in args
    // would be overwritten.
    Json add(const Json& m, const Json& extra = Json::object()) {
        Json args = {{"token", adm}, {"member", m}};
        for (auto it = extra.begin(); it != extra.end(); ++it) args[it.key()] = it.value();
        return app.call("add_member", args);
    }
    // An empty token stands for the admin, which lets the table of refusals leave the token blank
    // unless a case needs another caller.
    std::string add_err(const Json& m, const Json& extra = Json::object(), const std::string& token = "") {
        Json args = {{"token", token.empty() ? adm : token}, {"member", m}};
        for (auto it = extra.begin(); it != extra.end(); ++it) args[it.key()] = it.value();
        return app.err("add_member", args);
    }
};

TEST_F(Registration, AGymsDay) {
    // The fee charged for a card comes from this setting, so it must be written before A and B
    // register with a fee of 50.
    db::set_setting(app.conn(), "qr_card_fee", "50");
    app.call("add_package", {{"token", adm},
                             {"package", {{"id", "PKG-1"}, {"name", "Monthly"}, {"price", 500}, {"durationDays", 30}}}});
    app.call("add_package", {{"token", adm},
                             {"package",
                              {{"id", "PKG-2"}, {"name", "12 sessions"}, {"price", 400}, {"durationDays", 60}, {"sessions", 12}}}});
    app.call("add_offer", {{"token", adm},
                           {"offer", {{"id", "1741600000000"}, {"name", "Ten"}, {"offerType", "percent"}, {"value", 10}, {"active", true}}}});
    // A types the second of these codes and B is later given the first, so the stock check at the
    // end of the test expects one free code.
    auto codes = app.call("generate_qr_codes", {{"token", adm}, {"count", 3}, {"format", "qr"}});
    ASSERT_EQ(codes.size(), 3u);

    // The referrer, registered without anything special; its period ends in ten days.
    EXPECT_TRUE(add(member("R", "Referrer Ref", "male", {{"subscriptionEndDate", "2025-03-20"}})).is_null());
    mt::add_gift(app, "GIFT-ABCD-EFGH", "active", "2025-09-01", "PKG-1");
    // The lead starts as new with a follow-up date, so both the change to won and the clearing of
    // that date can be seen after A registers.
    db::exec(app.conn(), "INSERT INTO leads (id, name, phone, status, next_follow_up) VALUES ('L1', 'Ann', '0101', 'new', '2025-03-12')");

    // A: session package with the offer, a typed card code, a partial payment by card,
    // a referrer and the lead she came from. Bill: 400 - 40 + 50 card = 410, paid 200.
    Json a = member("A", "  Ann Member ", "female",
                    {{"packageId", "PKG-2"}, {"offerId", "1741600000000"}, {"qrCode", "MEM-000002"},
                     {"subscriptionPrice", 400}, {"discountAmount", 40}, {"qrCardFee", 50},
                     {"paidAmount", 200}, {"remainingAmount", 210}, {"paymentStatus", "paid"},
                     {"sessionsUsed", 5}, {"blocked", 1}, {"createdAt", 7}});
    // R is a known member whose period ends on 2025-03-20, so seven reward days move the end to
    // 2025-03-27 and the call returns an object instead of null.
    Json reward = add(a, {{"paymentMethod", "card"}, {"referredBy", "R"}, {"leadId", "L1"}});
    EXPECT_EQ(reward, Json({{"referrerId", "R"}, {"referrerName", "Referrer Ref"}, {"referrerPhone", "0100R"},
                            {"days", 7}, {"newEndDate", "2025-03-27"}}));

    // Several sent values must not survive. The status paid becomes partial, as 200 is paid and
    // 210 is open; sessionsUsed 5 and blocked 1 become 0; createdAt 7 becomes the clock's time.
    // The 12 sessions come from the package, and the name is stored trimmed.
    EXPECT_EQ(str(app, "SELECT full_name || '|' || payment_status || '|' || qr_code || '|' || qr_card_fee || '|' || "
                       "sessions_total || '|' || sessions_used || '|' || blocked || '|' || created_at || '|' || referred_by "
                       "FROM members WHERE id = 'A'"),
              "Ann Member|partial|MEM-000002|50|12|0|0|" + std::to_string(clock.now) + "|R");
    // The history row keeps price and discount apart, while its total of 410 is paid plus
    // remaining, 200 + 210, and so includes the card fee.
    EXPECT_EQ(str(app, "SELECT kind || '|' || package_id || '|' || offer_id || '|' || base_price || '|' || discount || '|' || "
                       "total || '|' || paid || '|' || user_id FROM subscriptions WHERE member_id = 'A'"),
              "new|PKG-2|1741600000000|400|40|410|200|" + admin_id);
    // One ledger row holds the whole 200, with the card fee not split off. The name in it is the
    // one sent, spaces included, unlike the trimmed name in members.
    EXPECT_EQ(str(app, "SELECT group_concat(kind || ':' || amount || ':' || method || ':' || member_name) FROM payments "
                       "WHERE member_id = 'A'"),
              "subscription:200:card:  Ann Member ");
    EXPECT_EQ(str(app, "SELECT assigned_member_id FROM qr_codes WHERE code = 'MEM-000002'"), "A");
    // COALESCE is needed because joining a NULL with || makes the whole string NULL, which would
    // hide the other columns.
    EXPECT_EQ(str(app, "SELECT status || '|' || member_id || '|' || COALESCE(next_follow_up, 'none') || '|' || updated_at "
                       "FROM leads WHERE id = 'L1'"),
              "won|A|none|" + std::to_string(clock.now));
    EXPECT_EQ(str(app, "SELECT subscription_end_date FROM members WHERE id = 'R'"), "2025-03-27");
    EXPECT_EQ(str(app, "SELECT referrer_id || '>' || referred_id || ':' || reward_days FROM referrals"), "R>A:7");
    // The inner ORDER BY feeds the rows to group_concat in id order, so the string also shows that
    // A's creation is logged before the reward it triggers.
    EXPECT_EQ(str(app, "SELECT group_concat(action || ':' || resource_id || ':' || COALESCE(details, ''), ',') FROM "
                       "(SELECT * FROM audit_logs WHERE action IN ('create_member', 'referral_reward') ORDER BY id)"),
              "create_member:R:Referrer Ref,create_member:A:  Ann Member ,referral_reward:R:7 days");

    // B: a gift pays the monthly package; only the card fee reaches the ledger.
    Json b = member("B", "Bob Gift", "male",
                    {{"packageId", "PKG-1"}, {"subscriptionPrice", 500}, {"qrCardFee", 50},
                     {"paidAmount", 550}, {"remainingAmount", 0}});
    // The code is sent in lower case with spaces around it and still finds GIFT-ABCD-EFGH. The
    // result is null because B names no referrer.
    EXPECT_TRUE(add(b, {{"paymentMethod", "wallet"}, {"giftCode", "  gift-abcd-efgh "}}).is_null());
    // Of the 550 sent as paid, the gift covers the 500 for the package. The remaining 50 is booked
    // as qr_card, with no subscription row beside it.
    EXPECT_EQ(str(app, "SELECT group_concat(kind || ':' || amount || ':' || method) FROM payments WHERE member_id = 'B'"),
              "qr_card:50:wallet");
    EXPECT_EQ(str(app, "SELECT status || '|' || redeemed_member_id || '|' || redeemed_at FROM gift_cards"),
              "redeemed|B|" + std::to_string(clock.now));
    EXPECT_EQ(str(app, "SELECT resource_type || ':' || resource_id || ':' || details FROM audit_logs WHERE action = 'redeem_gift'"),
              "gifts:GIFT-ABCD-EFGH:Bob Gift");
    // The fee is kept although no code was sent: paying for a card and holding a code are
    // separate, and the code can be bound later.
    EXPECT_EQ(str(app, "SELECT payment_status || '|' || qr_card_fee || '|' || COALESCE(qr_code, 'none') FROM members WHERE id = 'B'"),
              "paid|50|none");

    // The form then binds the first free pre-printed card to B.
    EXPECT_EQ(app.call("generate_unique_qr_for_member", {{"token", adm}, {"memberId", "B"}}), "MEM-000001");
    EXPECT_EQ(app.call("check_qr_stock", {{"token", adm}}), 1);
}

TEST_F(Registration, GiftWithoutCardFeeLeavesNoPayment) {
    mt::add_gift(app, "GIFT-AAAA-BBBB");
    // The 300 sent as paid is covered by the gift, and no card fee is sent, so nothing is left to
    // book as money received.
    add(member("G", "Gifted", "male", {{"paidAmount", 300}}), {{"giftCode", "GIFT-AAAA-BBBB"}});
    EXPECT_EQ(num(app, "SELECT COUNT(*) FROM payments"), 0);
}

TEST_F(Registration, RefusalsWriteNothing) {
    // HOLDER serves three cases: its code and its id are each taken, and it is the referrer whose
    // end date would move if a refused registration still gave a reward.
    add(member("HOLDER", "Holder", "male", {{"qrCode", "MEM-000009"}, {"paidAmount", 100}}));
    mt::add_gift(app, "GIFT-USED-USED", "redeemed");
    mt::add_gift(app, "GIFT-OLD0-OLD0", "active", "2025-03-09");
    // This card is both used and past its date, which fixes the order of the checks: the used
    // message wins over the expired one.
    mt::add_gift(app, "GIFT-OLDU-OLDU", "redeemed", "2025-01-01");
    db::exec(app.conn(), "INSERT INTO leads (id, name, phone) VALUES ('L2', 'Lead', '0102')");
    std::string female = app.user_token({"members:create"}, "female");

    // Each attempt also carries a card code, a payment, a lead and a referrer, so any
    // partial write would show in the footprint.
    Json extras = {{"leadId", "L2"}, {"referredBy", "HOLDER"}};
    struct Case {
        const char* what;
        Json m;
        Json extra;
        std::string token;
        std::string error;
    } cases[] = {
        {"code held by another member", member("N1", "New", "male", {{"qrCode", "MEM-000009"}, {"paidAmount", 100}}),
         extras, "", "This code is used by another member"},
        {"id already in use", member("HOLDER", "New", "male", {{"paidAmount", 100}}), extras, "",
         "This code is used by another member"},
        {"gift already used", member("N2", "New", "male", {{"qrCode", "MEM-000010"}, {"paidAmount", 100}}),
         {{"giftCode", "GIFT-USED-USED"}, {"leadId", "L2"}, {"referredBy", "HOLDER"}}, "", "This gift card was already used"},
        {"gift expired", member("N3", "New", "male", {{"qrCode", "MEM-000011"}, {"paidAmount", 100}}),
         {{"giftCode", "gift-old0-old0"}, {"leadId", "L2"}, {"referredBy", "HOLDER"}}, "", "This gift card has expired"},
        {"gift used and expired", member("N8", "New", "male", {{"qrCode", "MEM-000013"}}),
         {{"giftCode", "GIFT-OLDU-OLDU"}}, "", "This gift card was already used"},
        {"gift unknown", member("N4", "New", "male", {{"qrCode", "MEM-000012"}, {"paidAmount", 100}}),
         {{"giftCode", "GIFT-NONE-NONE"}, {"leadId", "L2"}, {"referredBy", "HOLDER"}}, "", "Gift code not found"},
        {"scoped caller, other gender", member("N5", "New", "male", {{"paidAmount", 100}}), extras, female,
         "You can only add members of the gender set for your account"},
        {"blank name", member("N6", "   ", "male", {{"paidAmount", 100}}), extras, "",
         "Name and phone number are required"},
        {"blank phone", member("N7", "New", "male", {{"phoneNumber", " \t"}}), extras, "",
         "Name and phone number are required"},
    };
    // Taken after the gifts, the lead and the scoped user are in place, since creating them
    // changes the database too.
    std::string before = mt::footprint(app);
    std::string holder_end = str(app, "SELECT subscription_end_date FROM members WHERE id = 'HOLDER'");
    // Comparing after each attempt, not once at the end, ties a stray write to the case that
    // caused it.
    for (const auto& c : cases) {
        EXPECT_EQ(add_err(c.m, c.extra, c.token), c.error) << c.what;
        EXPECT_EQ(mt::footprint(app), before) << c.what;
    }
    EXPECT_EQ(str(app, "SELECT subscription_end_date FROM members WHERE id = 'HOLDER'"), holder_end);
    // A scoped caller may register its own gender.
    EXPECT_TRUE(app.call("add_member", {{"token", female}, {"member", member("F1", "Fatma", "female")}}).is_null());
}

TEST_F(Registration, DecodingDefaultsAndErrors) {
    add(member("D1"));
    // The values are joined without separators: paid, a fee of 0, two dashes for the null code and
    // photo, then a zero each for vip_status, paid_amount and remaining_amount.
    EXPECT_EQ(str(app, "SELECT payment_status || qr_card_fee || COALESCE(qr_code, '-') || COALESCE(photo, '-') || "
                       "vip_status || paid_amount || remaining_amount FROM members WHERE id = 'D1'"),
              "paid0--000");
    EXPECT_EQ(num(app, "SELECT COUNT(*) FROM payments"), 0);

    // The price has no default, so leaving it out is refused while the arguments are decoded. The
    // next two cases show that numbers are not rounded and strings are not converted.
    Json no_price = member("D2");
    no_price.erase("subscriptionPrice");
    EXPECT_EQ(add_err(no_price), "invalid args `member` for command `add_member`: missing field `subscriptionPrice`");
    EXPECT_EQ(add_err(member("D3", "X", "male", {{"paidAmount", 1.5}})),
              "invalid args `member` for command `add_member`: invalid type: floating point `1.5`, expected i64");
    EXPECT_EQ(add_err(member("D4", "X", "male", {{"vipStatus", "1"}})),
              "invalid args `member` for command `add_member`: invalid type: string \"1\", expected i64");
    // The one row is D1, so none of the three badly formed requests stored a member.
    EXPECT_EQ(num(app, "SELECT COUNT(*) FROM members"), 1);
}

TEST_F(Registration, PaymentStatusAndCardFee) {
    // With nothing remaining, or less than nothing, the status is paid whatever was received: 0
    // and 0, or 10 and -5. With a balance open, any payment makes it partial and none makes it
    // unpaid.
    struct {
        int64_t paid, remaining;
        const char* status;
    } statuses[] = {{0, 0, "paid"}, {0, 50, "unpaid"}, {1, 50, "partial"}, {10, -5, "paid"}};
    // The counter runs on through both loops, giving S0 to S3 and then F4 to F8. The F7 expected
    // further down is therefore the BAR-000005 case.
    int i = 0;
    for (const auto& s : statuses) {
        std::string id = mt::id("S", i++);
        // The received status takes no part.
        add(member(id, "X", "male", {{"paidAmount", s.paid}, {"remainingAmount", s.remaining}, {"paymentStatus", "partial"}}));
        EXPECT_EQ(str(app, "SELECT payment_status FROM members WHERE id = ?1", {id}), s.status) << id;
    }

    db::set_setting(app.conn(), "qr_card_fee", "100");
    // The amount sent only says whether a card is charged; the sum comes from the setting. Sending
    // 40 stores 100, sending 0 stores 0, and a code without any fee also stores 100.
    struct {
        Json extra;
        int64_t fee;
        const char* code;
    } fees[] = {
        {{{"qrCardFee", 100}}, 100, "<null>"},
        {{{"qrCardFee", 40}}, 100, "<null>"},
        {{{"qrCardFee", 0}}, 0, "<null>"},
        {{{"qrCode", "BAR-000005"}}, 100, "BAR-000005"},
        // An empty code still counts for the fee, but is never stored as a code.
        {{{"qrCode", ""}}, 100, "<null>"},
    };
    for (const auto& f : fees) {
        std::string id = mt::id("F", i++);
        add(member(id, "X", "male", f.extra));
        EXPECT_EQ(num(app, "SELECT qr_card_fee FROM members WHERE id = ?1", {id}), f.fee) << f.extra.dump();
        EXPECT_EQ(str(app, "SELECT qr_code FROM members WHERE id = ?1", {id}), f.code) << f.extra.dump();
    }
    // A code that was never generated gets its own row in qr_codes on registration, under the
    // batch name member and already assigned.
    EXPECT_EQ(str(app, "SELECT batch_id || ':' || code_format || ':' || assigned_member_id FROM qr_codes"),
              "member:barcode:F7");
    EXPECT_EQ(num(app, "SELECT COUNT(*) FROM qr_codes WHERE code = ''"), 0);

    // History total is what the record says was owed, even when it differs from the price.
    add(member("T", "X", "male", {{"subscriptionPrice", 300}, {"paidAmount", 100}, {"remainingAmount", 50}}));
    EXPECT_EQ(num(app, "SELECT total FROM subscriptions WHERE member_id = 'T'"), 150);
}

TEST_F(Registration, GiftValidThroughItsLastDay) {
    // The expiry equals the clock's date and is still accepted, whereas the refusal test uses the
    // day before.
    mt::add_gift(app, "GIFT-LAST-DAY0", "active", "2025-03-10");
    mt::add_gift(app, "GIFT-NOEX-PIRY", "active", std::nullopt);
    add(member("G1"), {{"giftCode", "GIFT-LAST-DAY0"}});
    add(member("G2"), {{"giftCode", "gift-noex-piry"}});
    // Sorting by code puts GIFT-LAST-DAY0 ahead of GIFT-NOEX-PIRY, so the order G1,G2 also shows
    // which member used which card.
    EXPECT_EQ(str(app, "SELECT group_concat(redeemed_member_id, ',') FROM (SELECT * FROM gift_cards ORDER BY code)"), "G1,G2");
    // A second use of the same card is refused.
    EXPECT_EQ(add_err(member("G3"), {{"giftCode", "GIFT-LAST-DAY0"}}), "This gift card was already used");
}

TEST_F(Registration, MessagesFollowTheLanguage) {
    app.call("set_language", {{"lang", "ar"}});
    add(member("R", "Ref"));
    add(member("N"), {{"referredBy", "R"}});
    // The audit text is written in the language set at the time of the reward and stored as such.
    EXPECT_EQ(str(app, "SELECT details FROM audit_logs WHERE action = 'referral_reward'"), "7 يوم");
    EXPECT_EQ(add_err(member("N2", "X", "male", {{"qrCode", ""}}), {{"giftCode", "GIFT-NONE-NONE"}}), "كود الهدية مش موجود");
    EXPECT_EQ(app.err("update_member", {{"token", adm}, {"member", member("NOPE")}}), "العضو غير موجود");
    add(member("E", "X", "male", {{"paidAmount", 100}}));
    // Raising paidAmount from 100 to 150 through an edit creates an installment row, and its note
    // follows the language as well.
    app.call("update_member", {{"token", adm}, {"member", member("E", "X", "male", {{"paidAmount", 150}})}});
    EXPECT_EQ(str(app, "SELECT note FROM payments WHERE kind = 'installment'"), "تعديل بيانات العضو");
    // The other tests compare English messages, so the language is put back before this one ends.
    app.call("set_language", {{"lang", "en"}});
}

TEST_F(Registration, HooksThatGiveNothing) {
    add(member("R", "Ref"));
    // Blank gift, empty lead and referrer count as none; self and unknown referrers give no reward.
    EXPECT_TRUE(add(member("N1"), {{"giftCode", "   "}, {"leadId", ""}, {"referredBy", ""}}).is_null());
    EXPECT_TRUE(add(member("N2"), {{"referredBy", "N2"}}).is_null());
    EXPECT_TRUE(add(member("N3"), {{"referredBy", "nobody"}, {"leadId", "no-such-lead"}}).is_null());
    EXPECT_EQ(num(app, "SELECT COUNT(*) FROM referrals"), 0);
    // A referrer that gives no reward is not kept on the member either, so referred_by stays NULL
    // for the member naming itself and for the unknown id.
    EXPECT_EQ(num(app, "SELECT COUNT(*) FROM members WHERE referred_by IS NOT NULL"), 0);
    EXPECT_EQ(num(app, "SELECT COUNT(*) FROM audit_logs WHERE action = 'referral_reward'"), 0);
}

TEST_F(Registration, ReferralRewardDates) {
    // Days are added to the old end or to yesterday, whichever is later: 2025-03-09 plus 7 is
    // 2025-03-16, seven days with today included. A negative setting counts as 0 and unreadable
    // text as 7.
    struct {
        const char* end;
        const char* setting;
        int64_t days;
        const char* new_end;
    } cases[] = {
        {"2025-03-09", "7", 7, "2025-03-16"},   // ended yesterday: counted from today
        {"2025-01-01", "7", 7, "2025-03-16"},
        {"2025-03-10", "7", 7, "2025-03-17"},   // ends today
        {"2025-03-20", "7", 7, "2025-03-27"},
        {"2025-03-20", "0", 0, "2025-03-20"},
        {"2025-03-20", "-5", 0, "2025-03-20"},
        {"2025-03-20", "junk", 7, "2025-03-27"},
    };
    int i = 0;
    for (const auto& c : cases) {
        // The two initializers run one after the other, so both ids get the same number before i
        // moves on.
        std::string ref = mt::id("R", i), id = mt::id("N", i++);
        db::set_setting(app.conn(), "referral_reward_days", c.setting);
        // The early start date keeps the period in order even for the case that ended on
        // 2025-01-01.
        add(member(ref, "Ref", "male", {{"subscriptionStartDate", "2024-12-01"}, {"subscriptionEndDate", c.end}}));
        Json r = add(member(id), {{"referredBy", ref}});
        ASSERT_TRUE(r.is_object()) << c.end;
        EXPECT_EQ(r["days"], c.days) << c.end << " " << c.setting;
        EXPECT_EQ(r["newEndDate"], c.new_end) << c.end << " " << c.setting;
        EXPECT_EQ(str(app, "SELECT subscription_end_date FROM members WHERE id = ?1", {ref}), c.new_end);
        // The referral is recorded even when the setting gives 0 days, so the link between the two
        // members is not lost.
        EXPECT_EQ(num(app, "SELECT reward_days FROM referrals WHERE referred_id = ?1", {id}), c.days);
    }
}

}  // namespace
