// Member photos at the command boundary: every reply carries the photo's address, never
// its bytes; writes take only image data URLs, null, or the member's own address (which
// keeps the stored photo); the address goes stale with every change of the photo.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "db/db.hpp"
#include "fixture.hpp"
#include "members/photo.hpp"
#include "members_util.hpp"

namespace {

using mt::member;
using mt::str;

// Every byte value, so "byte for byte" means something.
std::string sample_bytes(size_t n, unsigned seed) {
    std::string b(n, '\0');
    for (size_t i = 0; i < n; ++i) b[i] = char((i * 31 + seed) & 0xFF);
    return b;
}

std::string b64(const std::string& raw) {
    std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(raw.data()), int(raw.size()));
    out.resize(size_t(n));
    return out;
}

std::string data_url(const std::string& type, const std::string& raw) { return "data:" + type + ";base64," + b64(raw); }

struct Photos : ::testing::Test {
    fx::FixedClock clock{mt::local_ms("2025-03-10")};
    fx::TestApp app;
    std::string adm = app.admin_token();
    std::string jpeg = data_url("image/jpeg", sample_bytes(3000, 1));

    void add(const Json& m) { app.call("add_member", {{"token", adm}, {"member", m}}); }
    std::string edit_err(const Json& m) { return app.err("update_member", {{"token", adm}, {"member", m}}); }
    void edit(const Json& m) { app.call("update_member", {{"token", adm}, {"member", m}}); }
    std::string stored(const std::string& id) {
        return str(app, "SELECT COALESCE(photo, '<none>') FROM members WHERE id = ?1", {id});
    }
};

// No reply of these commands may carry the bytes: each photo is the current address.
TEST_F(Photos, RepliesCarryAddressesNeverBytes) {
    add(member("P", "Photo Person", "male", {{"photo", jpeg}, {"qrCode", "CARD-P"}, {"remainingAmount", 100}}));
    add(member("N", "No Photo", "male"));
    app.call("log_checkin", {{"token", adm}, {"memberId", "P"}, {"method", "qr"}});
    app.call("log_checkin", {{"token", adm}, {"memberId", "N"}, {"method", "qr"}});
    const std::string addr = members::photo_address("P");
    ASSERT_EQ(addr.rfind("/member-photo/P?v=", 0), 0u) << addr;

    int64_t now = clock.now;
    struct Case {
        const char* command;
        Json args;
        std::function<Json(const Json&)> photo_of_p;  // where P's photo sits in the reply
    } cases[] = {
        {"get_members", {}, [](const Json& r) { for (auto& m : r) if (m["id"] == "P") return m["photo"]; return Json(); }},
        {"get_member_by_qr", {{"code", "CARD-P"}}, [](const Json& r) { return r["photo"]; }},
        {"collect_member_payment", {{"memberId", "P"}, {"amount", 50}}, [](const Json& r) { return r["photo"]; }},
        {"renew_member",
         {{"req", {{"memberId", "P"}, {"basePrice", 300}, {"discount", 0}, {"startDate", "2025-04-10"},
                   {"endDate", "2025-05-09"}, {"paidAmount", 300}}}},
         [](const Json& r) { return r["photo"]; }},
        {"freeze_member", {{"memberId", "P"}, {"startDate", "2025-03-20"}, {"days", 3}},
         [](const Json& r) { return r["photo"]; }},
        {"get_daily_attendance", {{"startTimestamp", now - 1000}, {"endTimestamp", now + 1000}},
         [](const Json& r) { for (auto& a : r) if (a["memberId"] == "P") return a["memberPhoto"]; return Json(); }},
        {"get_leaderboard", {{"from", now - 1000}, {"to", now + 1000}, {"tzOffset", 120}},
         [](const Json& r) { for (auto& a : r) if (a["memberId"] == "P") return a["photo"]; return Json(); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.command);
        Json args = c.args;
        args["token"] = adm;
        Json reply = app.call(c.command, args);
        EXPECT_EQ(reply.dump().find("data:"), std::string::npos);
        EXPECT_EQ(c.photo_of_p(reply), addr);
    }
    // A member without a photo has none, in a list and a single record alike.
    Json list = app.call("get_members", {{"token", adm}});
    for (auto& m : list) {
        if (m["id"] == "N") {
            EXPECT_TRUE(m["photo"].is_null());
        }
    }
    EXPECT_TRUE(app.call("get_member_by_qr", {{"token", adm}, {"code", "N"}})["photo"].is_null());
    // Nothing above wrote the photo: the address stayed the same all along.
    EXPECT_EQ(stored("P"), jpeg);
}

// Which texts a write takes for the photo, and what is stored afterwards.
TEST_F(Photos, WhatAnEditStores) {
    add(member("P", "Photo Person", "male", {{"photo", jpeg}}));
    add(member("Q", "Other", "male", {{"photo", data_url("image/png", sample_bytes(500, 7))}}));
    const std::string png = data_url("image/png", sample_bytes(700, 3));
    const std::string webp = data_url("image/webp", sample_bytes(701, 4));
    const std::string own_now = members::photo_address("P");
    const std::string own_before_restart = "/member-photo/P?v=41&k=0123456789abcdef0123456789abcdef";
    const std::string bad = "This image isn't supported";
    const std::string others = "This photo belongs to another member";
    struct Case {
        const char* what;
        Json photo;
        const char* error;        // nullptr: accepted
        std::string stored_after; // when accepted
    } cases[] = {
        {"own current address keeps", own_now, nullptr, jpeg},
        {"own address from before a restart keeps", own_before_restart, nullptr, jpeg},
        {"own address without query keeps", "/member-photo/P", nullptr, jpeg},
        {"own address as the browser resolved it", "http://127.0.0.1:8123" + own_now, nullptr, jpeg},
        {"another member's address", members::photo_address("Q"), others.c_str(), ""},
        {"html data URL", "data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==", bad.c_str(), ""},
        {"svg data URL", "data:image/svg+xml;base64,PHN2Zy8+", bad.c_str(), ""},
        {"jpeg that does not decode", "data:image/jpeg;base64,@@not base64@@", bad.c_str(), ""},
        {"jpeg with a broken tail", "data:image/jpeg;base64,QUJDRA=A", bad.c_str(), ""},
        {"jpeg without payload", "data:image/jpeg;base64,", bad.c_str(), ""},
        {"jpeg not in base64", "data:image/jpeg,rawbytes", bad.c_str(), ""},
        {"plain text", "my photo", bad.c_str(), ""},
        {"empty text", "", bad.c_str(), ""},
        {"a path that only looks alike", "/member-photos/P", bad.c_str(), ""},
        {"png replaces", png, nullptr, png},
        {"webp replaces", webp, nullptr, webp},
        {"null clears", nullptr, nullptr, "<none>"},
        {"jpeg again", jpeg, nullptr, jpeg},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string before_photo = stored("P");
        std::string before = mt::footprint(app);
        std::string before_name = str(app, "SELECT full_name FROM members WHERE id = 'P'");
        Json m = member("P", std::string("Renamed ") + c.what, "male", {{"photo", c.photo}});
        if (c.error) {
            EXPECT_EQ(edit_err(m), c.error);
            EXPECT_EQ(stored("P"), before_photo);
            EXPECT_EQ(mt::footprint(app), before);
            EXPECT_EQ(str(app, "SELECT full_name FROM members WHERE id = 'P'"), before_name);
        } else {
            edit(m);
            EXPECT_EQ(stored("P"), c.stored_after);
            EXPECT_EQ(str(app, "SELECT full_name FROM members WHERE id = 'P'"), std::string("Renamed ") + c.what);
        }
    }
}

// Registration takes an image or nothing; an address (even of the id being added) is refused.
TEST_F(Photos, WhatRegistrationTakes) {
    add(member("Q", "Other", "male", {{"photo", jpeg}}));
    struct Case {
        const char* what;
        Json photo;
        const char* error;
    } cases[] = {
        {"jpeg", jpeg, nullptr},
        {"null", nullptr, nullptr},
        {"its own would-be address", "/member-photo/NEW?v=0&k=00", "This image isn't supported"},
        {"another member's address", members::photo_address("Q"), "This photo belongs to another member"},
        {"html", "data:text/html,<script>alert(1)</script>", "This image isn't supported"},
        {"payload that does not decode", "data:image/png;base64,***", "This image isn't supported"},
        {"plain text", "photo.jpg", "This image isn't supported"},
    };
    int i = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string id = c.error && std::string(c.what).find("would-be") != std::string::npos ? "NEW" : mt::id("R", i++);
        std::string before = mt::footprint(app);
        Json m = member(id, "Reg", "male", {{"photo", c.photo}});
        if (c.error) {
            EXPECT_EQ(app.err("add_member", {{"token", adm}, {"member", m}}), c.error);
            EXPECT_EQ(mt::footprint(app), before);
        } else {
            add(m);
            EXPECT_EQ(stored(id), c.photo.is_null() ? "<none>" : jpeg);
        }
    }
}

// The address follows the photo: a change makes every earlier one stale, an edit that
// keeps the photo does not.
TEST_F(Photos, AddressGoesStaleWithEveryChange) {
    add(member("P", "Photo Person", "male", {{"photo", jpeg}}));
    auto addr = [&] { return app.call("get_member_by_qr", {{"token", adm}, {"code", "P"}})["photo"]; };
    auto v_k = [](const std::string& a) {
        auto q = a.find("?v=");
        auto k = a.find("&k=");
        return std::pair{a.substr(q + 3, k - q - 3), a.substr(k + 3)};
    };
    std::string first = addr();
    edit(member("P", "Kept", "male", {{"photo", first}}));
    EXPECT_EQ(addr(), first);
    edit(member("P", "Changed", "male", {{"photo", data_url("image/png", sample_bytes(100, 9))}}));
    std::string second = addr();
    EXPECT_NE(second, first);
    auto [v1, k1] = v_k(first);
    auto [v2, k2] = v_k(second);
    EXPECT_FALSE(members::photo_address_valid("P", v1, k1));
    EXPECT_TRUE(members::photo_address_valid("P", v2, k2));
    // The key names the member: the same v and k open no other.
    EXPECT_FALSE(members::photo_address_valid("Q", v2, k2));
    edit(member("P", "Cleared", "male", {{"photo", nullptr}}));
    EXPECT_TRUE(addr().is_null());
    EXPECT_FALSE(members::photo_address_valid("P", v2, k2));
}

// Ids with characters outside a path segment still make an address that names them.
TEST(PhotoAddress, IdsReadBack) {
    for (std::string id : {"1735200000000", "a/b", "x?y&z", "سارة", "100%", "a b"}) {
        SCOPED_TRACE(id);
        std::string a = members::photo_address(id);
        EXPECT_EQ(a.find('/', 14), std::string::npos);  // one segment after the prefix
        EXPECT_EQ(members::photo_address_member(a), id);
    }
    for (const char* text : {"/member-photo/", "/member-photo/a%zz", "/member-photo/a/b", "member-photo/a",
                             "http://host", "data:image/png;base64,AAAA"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(members::photo_address_member(text).has_value());
    }
}

// A blank card code stores no code and frees the old one, yet counts as a code for the fee.
TEST_F(Photos, BlankCardCodeFee) {
    struct Case {
        const char* what;
        Json stored_code;  // the member's code before the edit
        Json received;
        const char* after;  // "code:fee"
    } cases[] = {
        {"blank, member had a card: the fee charged then", "MEM-1", "", "none:70"},
        {"spaces, member had a card", "MEM-1", "   ", "none:70"},
        {"blank, no card before: the setting", nullptr, "", "none:90"},
        {"null, member had a card", "MEM-1", nullptr, "none:0"},
        {"null, no card", nullptr, nullptr, "none:0"},
        {"a code, member had a card", "MEM-1", "MEM-2", "MEM-2:70"},
    };
    int i = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string id = mt::id("C", i++);
        db::set_setting(app.conn(), "qr_card_fee", "70");
        add(member(id, "Card", "male", {{"qrCode", c.stored_code}}));
        db::set_setting(app.conn(), "qr_card_fee", "90");
        edit(member(id, "Card", "male", {{"qrCode", c.received}}));
        EXPECT_EQ(str(app, "SELECT COALESCE(qr_code, 'none') || ':' || qr_card_fee FROM members WHERE id = ?1", {id}),
                  c.after);
        // The old code is free again whenever the member no longer holds it.
        EXPECT_EQ(app.count("SELECT COUNT(*) FROM qr_codes WHERE assigned_member_id = '" + id +
                            "' AND code NOT IN (SELECT qr_code FROM members WHERE id = '" + id +
                            "' AND qr_code IS NOT NULL)"),
                  0);
        app.call("delete_member", {{"token", adm}, {"id", id}});
    }
}

// What the photo server decodes at every request: every length and padding the encoder
// writes comes back byte for byte, unpadded too; anything else is refused.
TEST(PhotoBytes, Base64RoundTripsEveryTailAndRefusesTheRest) {
    for (size_t n : {1, 2, 3, 4, 5, 6, 7, 8, 64, 3000, 3001, 3002}) {
        SCOPED_TRACE(n);
        const std::string raw = sample_bytes(n, unsigned(n));
        std::string text = b64(raw);
        EXPECT_EQ(db::decode_base64(text), raw);
        while (!text.empty() && text.back() == '=') text.pop_back();
        EXPECT_EQ(db::decode_base64(text), raw);
    }
    for (const char* bad : {"", "Q", "QUJDR", "QUJD=", "QU=D", "QUJ@", "@UJD", "Q===", "QUJDRA=A", "QUJDRA==\n", "QU JD",
                            "QUJDRA=", "QUJDR==="}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(db::decode_base64(bad).has_value());
    }
}

}  // namespace
