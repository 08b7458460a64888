// Gift cards (codes, sale, validity) and signed contracts through the dispatcher.
#include <set>

#include <gtest/gtest.h>

#include "features/features.hpp"
#include "features_helpers.hpp"

namespace {

using ft::Gym;

// The 32 characters leave out I, O, 0 and 1. Their order matters too: the tests use positions from
// find(), and the first 16 run from A to R.
const std::string ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// The spaces around both names are deliberate: the sale test expects "Omar" and "Sara" back. The
// amount is a parameter so that zero and negative sales can share the same input.
Json gift(int64_t amount = 500) {
    return {{"packageId", nullptr}, {"amount", amount}, {"buyerName", "  Omar "}, {"buyerPhone", "0100"},
            {"recipientName", " Sara  "}, {"recipientPhone", nullptr}, {"message", "Happy birthday"}};
}

// ASSERT_EQ leaves only this helper, not the test that called it, so a code of the wrong length
// never reaches the fixed indexes below. The layout is GIFT-XXXX-XXXX: 5 + 4 + 1 + 4 = 14
// characters, with the second dash at index 9.
void expect_code_shape(const std::string& code) {
    ASSERT_EQ(code.size(), 14u) << code;
    EXPECT_EQ(code.substr(0, 5), "GIFT-");
    EXPECT_EQ(code[9], '-');
    for (size_t i : {5, 6, 7, 8, 10, 11, 12, 13}) EXPECT_NE(ALPHABET.find(code[i]), std::string::npos) << code;
    // The 7th character comes from the UUID's version byte.
    EXPECT_LT(ALPHABET.find(code[12]), 16u) << code;
}

TEST(FeaturesGifts, CodesAreAlwaysInTheAlphabetWithTheVersionCharacter) {
    std::set<char> seventh, others;
    // With this many draws, a character missing from either set points to a wrong generator and
    // not to bad luck: for one of 32 equally likely characters the chance of never appearing is
    // (31/32)^20000, practically zero.
    for (int i = 0; i < 20'000; ++i) {
        std::string c = features::gift_code();
        expect_code_shape(c);
        // Without this return, a broken generator would print a failure for each remaining round,
        // because the helper's assertions don't stop the loop.
        if (HasFailure()) return;
        // Index 12 is the seventh character once the prefix and dashes are skipped, and it draws
        // from half the alphabet. Index 5 stands for the unrestricted positions.
        seventh.insert(c[12]);
        others.insert(c[5]);
    }
    EXPECT_EQ(seventh.size(), 16u);  // every one of the first 16 appears
    EXPECT_EQ(others.size(), 32u);   // and every character elsewhere
    Gym g;
    // The same shape must hold for codes that come through the command, not just for direct calls
    // to the generator.
    for (int i = 0; i < 50; ++i) expect_code_shape(g.call("create_gift", {{"gift", gift(0)}})["code"]);
}

TEST(FeaturesGifts, SaleStoresTheCardTakesTheMoneyAndAudits) {
    Gym g;
    // The package is written straight into its table so that the sale can resolve packageId to the
    // name "Month" checked below.
    db::exec(g.app.conn(), "INSERT INTO packages (id, name, price, duration_days, created_at) VALUES ('PKG-1', 'Month', 500, 30, 0)");
    Json in = gift();
    in["packageId"] = "PKG-1";
    in["code"] = "GIFT-MINE-MINE";  // made by the core, not the caller
    in["status"] = "redeemed";
    Json card = g.call("create_gift", {{"gift", in}});
    EXPECT_NE(card["code"], "GIFT-MINE-MINE");
    EXPECT_EQ(card["status"], "active");
    EXPECT_EQ(card["buyerName"], "Omar");
    EXPECT_EQ(card["recipientName"], "Sara");
    EXPECT_EQ(card["packageName"], "Month");
    EXPECT_EQ(card["createdAt"], g.clock.now);
    // Counting from 10 January: 21 days to the end of January, then 28, 31, 30, 31 and 30 reach 30
    // June at 171, and 9 more give 9 July.
    EXPECT_EQ(card["expiresAt"], "2025-07-09");  // 180 days after 2025-01-10
    // The exact field count catches a field added to or dropped from the reply, which the checks
    // by name would miss.
    EXPECT_EQ(card.size(), 14u);
    std::string code = card["code"];
    // The buyer need not be a member, so member_id stays NULL and the name is stored as text. The
    // card's code in ref_id ties the payment to the card, and a sale without a method counts as
    // cash.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM payments WHERE kind = 'gift' AND amount = 500 AND method = 'cash' "
                      "AND member_id IS NULL AND member_name = 'Omar' AND note = 'Gift subscription for Sara' "
                      "AND ref_id = '" + code + "'"),
              1);
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'create_gift' AND resource_type = 'gifts' "
                      "AND resource_id = '" + code + "' AND details = 'Sara'"),
              1);

    // A negative amount stores 0 and writes no payment; the Arabic note by the language.
    Json free = g.call("create_gift", {{"gift", gift(-50)}, {"method", "wallet"}});
    EXPECT_EQ(free["amount"], 0);
    {
        // The guard restores the language at the closing brace. The refusals further down are
        // compared with English text and would fail if Arabic stayed on.
        ft::Language ar(false);
        g.call("create_gift", {{"gift", gift(20)}, {"method", "bitcoin"}});
    }
    EXPECT_EQ(g.str("SELECT note FROM payments WHERE amount = 20"), "اشتراك هدية لـ Sara");
    // "bitcoin" isn't a known method, and the sale goes through with "cash" instead of being
    // refused.
    EXPECT_EQ(g.str("SELECT method FROM payments WHERE amount = 20"), "cash");
    // Three sales so far, of 500, -50 and 20, but the one clamped to 0 left no payment.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM payments"), 2);

    // A name made only of spaces counts as missing, just like an empty one. Each pair spoils one
    // name and keeps the other valid, so both are shown to be required.
    for (auto [buyer, recipient] : {std::pair{"  ", "Sara"}, std::pair{"Omar", ""}}) {
        Json bad = gift();
        bad["buyerName"] = buyer;
        bad["recipientName"] = recipient;
        EXPECT_EQ(g.err("create_gift", {{"gift", bad}}), "Enter the buyer's name and the recipient's name");
    }
    // The three successful sales are all there is: the two refused ones stored no card.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM gift_cards"), 3);
}

TEST(FeaturesGifts, CheckFindsTheCardByAnyCaseAndAppliesValidity) {
    Gym g;
    std::string code = g.call("create_gift", {{"gift", gift()}})["code"];
    std::string typed = "  " + code + " ";
    // Lower case and outer spaces together imitate a code typed by hand. The reply must still
    // carry the stored upper-case code.
    for (auto& ch : typed) ch = char(std::tolower(ch));
    EXPECT_EQ(g.call("check_gift", {{"code", typed}})["code"], code);
    EXPECT_EQ(g.err("check_gift", {{"code", "GIFT-NONE-NONE"}}), "This code doesn't exist");

    // The expiry date itself is still valid up to its last minute. The refusal starts at local
    // midnight of the next day, so the two clock settings here are one minute apart.
    g.clock.set(ft::at_local("2025-07-09", 23, 59));  // day 180
    EXPECT_EQ(g.call("check_gift", {{"code", code}})["status"], "active");
    g.clock.set(ft::at_local("2025-07-10", 0, 0));    // day 181
    EXPECT_EQ(g.err("check_gift", {{"code", code}}), "This gift card has expired");
}

TEST(FeaturesGifts, AlreadyUsedWinsOverExpired) {
    Gym g;
    std::string code = g.call("create_gift", {{"gift", gift()}})["code"];
    auto got = features::redeem_gift(g.app.conn(), code, "m1");
    // The returned card still says "active", although the call has just used it up. The check_gift
    // refusal below is what shows that the redemption was stored.
    EXPECT_EQ(got.status, "active");
    // This is past the 2025-07-09 expiry, so both refusals apply at once and the order of the
    // checks decides which message comes out.
    g.clock.set(ft::at_local("2026-01-01"));
    EXPECT_EQ(g.err("check_gift", {{"code", code}}), "This gift card was already used");
    try {
        features::redeem_gift(g.app.conn(), "GIFT-NONE-NONE", "m1");
        ADD_FAILURE() << "redeemed a missing card";
    } catch (const CommandError& e) {
        EXPECT_EQ(std::string(e.what()), "Gift code not found");
    }
}

TEST(FeaturesGifts, ListIsTheNewest500) {
    Gym g;
    db::Stmt ins(g.app.conn(),
                 "INSERT INTO gift_cards (code, amount, buyer_name, recipient_name, created_at) VALUES (?1, 0, 'b', 'r', ?2)");
    for (int i = 0; i < 510; ++i) {
        // The statement is prepared once and run 510 times, and it has to be reset before new
        // values can be bound.
        ins.reset();
        ins.bind_all({"GIFT-" + std::to_string(1000 + i), int64_t(i)});
        ins.exec();
    }
    auto list = g.call("get_gifts");
    ASSERT_EQ(list.size(), 500u);
    EXPECT_EQ(list[0]["createdAt"], 509);
    // Rows carry times 0 to 509. The newest 500 start at 509 and end at 10, so the ten oldest, 0
    // to 9, are cut off.
    EXPECT_EQ(list[499]["createdAt"], 10);
}

TEST(FeaturesContracts, SignatureRulesAndTheLatestContract) {
    Gym g;
    g.member("m1");
    const std::string head = "data:image/png;base64,";
    struct Case {
        std::string signature;
        bool ok;
    };
    // The limit covers the whole string with its prefix: 600,000 characters pass and 600,001
    // don't. The prefix is matched with its case, so "DATA:" is refused.
    const std::vector<Case> cases = {
        {head + std::string(600'000 - head.size(), 'A'), true},
        {head + std::string(600'001 - head.size(), 'A'), false},
        {"DATA:image/png;base64,AAAA", false},
        {"data:text/plain;base64,AAAA", false},
        {"data:image", false},
        {"", false},
    };
    for (const auto& c : cases) {
        Json args = {{"memberId", "m1"}, {"signature", c.signature}, {"terms", ""}};
        // The failure message is cut to 30 characters because one refused signature is over half a
        // million long.
        if (c.ok) g.call("sign_contract", args);
        else EXPECT_EQ(g.err("sign_contract", args), "Invalid signature") << c.signature.substr(0, 30);
    }
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM member_contracts"), 1);
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'sign_contract' AND resource_id = 'm1'"), 1);

    // The clock moves so that the two contracts have different signing times and "latest" has one
    // clear answer.
    g.clock.advance(1000);
    g.call("sign_contract", {{"memberId", "m1"}, {"signature", head + "BBBB"}, {"terms", "Rules for Name m1"}});
    auto k = g.call("get_member_contract", {{"memberId", "m1"}});
    EXPECT_EQ(k["signature"], head + "BBBB");
    EXPECT_EQ(k["terms"], "Rules for Name m1");
    EXPECT_EQ(k["signedAt"], g.clock.now);
    EXPECT_TRUE(k["userName"].is_string());
    // Signing again adds a row and keeps the old one: the first contract, with empty terms, is
    // still stored.
    EXPECT_EQ(g.count("SELECT COUNT(*) FROM member_contracts WHERE terms = ''"), 1);
    EXPECT_TRUE(g.call("get_member_contract", {{"memberId", "never"}}).is_null());
}

}  // namespace
