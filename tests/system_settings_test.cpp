// Settings allow-list, card fee and branding through the dispatcher.
#include <sqlite3.h>

#include <future>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "readers_util.hpp"
#include "system/system.hpp"

namespace {

// The action is pasted into the SQL between quotes, so pass plain literals without an apostrophe
// in them.
int64_t audit_rows(fx::TestApp& app, const std::string& action) {
    return app.count("SELECT count(*) FROM audit_logs WHERE action = '" + action + "'");
}

// Turns a NULL details column into '<null>', so a row without details can be told from one whose
// details are an empty string. The highest id is the newest row, so call this right after the
// command whose audit row is wanted.
std::string last_details(fx::TestApp& app, const std::string& action) {
    return db::query_row<std::string>(app.conn(),
                                      "SELECT COALESCE(details, '<null>') FROM audit_logs WHERE action = ?1 "
                                      "ORDER BY id DESC LIMIT 1",
                                      {action}, [](db::Stmt& s) { return s.text(0); });
}

// Reads the table directly, past the allow-list of the commands. No value means that the key has
// no row, while a stored blank comes back as "". The tests below depend on that difference.
std::optional<std::string> setting(fx::TestApp& app, const std::string& key) {
    return db::get_setting(app.conn(), key);
}

TEST(SystemSettings, GetReturnsOnlyAllowListedKeys) {
    fx::TestApp app;
    // Seeded by start-up; written here too so this test covers only the reader.
    db::exec(app.conn(), "INSERT OR IGNORE INTO settings(key, value) VALUES('default_password', 'velum847')");
    // Keys with commands of their own, and core-only keys, must never leak through.
    for (const char* k : {"language", "last_auto_backup", "brand_logo", "brand_mode", "wa_token", "wa_phone_id",
                          "wa_template_name", "wa_template_lang", "templates_seed_v1", "GYM_NAME"})
        db::set_setting(app.conn(), k, "x");
    // A session with an empty list of rights is enough to read the settings.
    auto got = app.call("get_settings", {{"token", app.user_token({})}});
    ASSERT_TRUE(got.is_object());
    for (auto& [k, v] : got.items()) {
        // default_password is the one exception: the reader returns it although is_settings_key()
        // refuses it, which is also why it cannot be written through save_settings.
        EXPECT_TRUE(sys::is_settings_key(k) || k == "default_password") << k;
        EXPECT_TRUE(v.is_string()) << k;
    }
    // The seeded defaults are all there; the two keys without defaults are not.
    EXPECT_EQ(got.size(), 31u + 1u);
    // An exact count: 31 seeded allow-listed keys plus default_password make 32. Seeding a default
    // for another allow-listed key means raising this number.
    EXPECT_EQ(got["gym_name"], "Gym Quorvel");
    EXPECT_EQ(got["currency"], "EGP");
    EXPECT_FALSE(got.contains("expense_categories"));
    EXPECT_FALSE(got.contains("receipt_footer"));
    // Compared with the stored row and not with a literal, because INSERT OR IGNORE above leaves a
    // value that start-up has already written.
    EXPECT_EQ(got["default_password"], setting(app, "default_password").value_or("?"));
    EXPECT_FALSE(sys::is_settings_key("default_password"));
}

TEST(SystemSettings, SaveTrimsAllowedKeysAndSkipsOthers) {
    fx::TestApp app;
    std::string uid;
    auto tok = app.user_token({"settings:edit"}, "all", false, &uid);
    // Taken before the save, to prove afterwards that the attempt to overwrite the password
    // changed nothing.
    std::string before_pw = setting(app, "default_password").value_or("");
    app.call("save_settings", {{"token", tok},
                               {"values",
                                {{"gym_name", "  Iron \xC2\xA0House\t"},
                                 {"gym_phone", "   "},
                                 {"receipt_footer", "Thanks"},
                                 {"language", "ar"},
                                 {"GYM_NAME", "caps"},
                                 {"default_password", "letmein"},
                                 {"brand_mode", "light"}}}});
    // Trimming works at the two ends: two leading spaces and the trailing tab go, while the inner
    // space and the no-break space (C2 A0) stay as typed.
    EXPECT_EQ(setting(app, "gym_name"), "Iron \xC2\xA0House");
    // A value of nothing but blanks is stored as an empty string; the row is not removed.
    EXPECT_EQ(setting(app, "gym_phone"), "");
    EXPECT_EQ(setting(app, "receipt_footer"), "Thanks");
    // These check that no row exists at all. GYM_NAME shows that keys are matched with their case,
    // so it is neither stored under its own name nor taken for gym_name.
    EXPECT_FALSE(setting(app, "language"));
    EXPECT_FALSE(setting(app, "GYM_NAME"));
    EXPECT_FALSE(setting(app, "brand_mode"));
    EXPECT_EQ(setting(app, "default_password").value_or(""), before_pw);
    // Details name every key sent, the skipped ones included.
    std::string details = last_details(app, "update_settings");
    for (const char* k : {"gym_name", "gym_phone", "receipt_footer", "language", "GYM_NAME", "default_password",
                          "brand_mode"})
        EXPECT_NE(details.find(k), std::string::npos) << k;
    // One audit row covers the whole save, however many keys were sent, and it has no resource id
    // because no single record was changed.
    EXPECT_EQ(app.count("SELECT count(*) FROM audit_logs WHERE action = 'update_settings' AND resource_type = "
                        "'settings' AND resource_id IS NULL AND user_id = '" + uid + "'"),
              1);

    // A save with no keys still succeeds and is audited. Its details are an empty string and not
    // NULL, or last_details() would answer '<null>'.
    app.call("save_settings", {{"token", tok}, {"values", Json::object()}});
    EXPECT_EQ(last_details(app, "update_settings"), "");
}

TEST(SystemSettings, SaveRefusals) {
    fx::TestApp app;
    // No right: nothing written, no audit row.
    EXPECT_EQ(app.err("save_settings", {{"token", app.user_token({"qr:create"})}, {"values", {{"gym_name", "X"}}}}),
              "PERMISSION_DENIED:settings:edit");
    EXPECT_EQ(app.err("save_settings", {{"token", "nope"}, {"values", Json::object()}}), "SESSION_INVALID");
    // A non-string value fails in decoding before any key is stored.
    auto tok = app.user_token({"settings:edit"});
    // gym_name is valid here and tax_percent is a number. All values are decoded before the first
    // write, so the valid key must not slip in ahead of the error.
    std::string e = app.err("save_settings", {{"token", tok}, {"values", {{"gym_name", "Y"}, {"tax_percent", 14}}}});
    EXPECT_NE(e.find("invalid args `values` for command `save_settings`"), std::string::npos) << e;
    EXPECT_EQ(setting(app, "gym_name"), "Gym Quorvel");
    // Covers all three refusals above: missing right, bad session and undecodable value.
    EXPECT_EQ(audit_rows(app, "update_settings"), 0);
}

TEST(SystemSettings, CardFee) {
    fx::TestApp app;
    auto viewer = app.user_token({});
    auto qr = app.user_token({"qr:create"});
    EXPECT_EQ(app.call("get_qr_card_fee", {{"token", viewer}}), 0);
    // The fee sent and the fee read back. A negative one is raised to zero (-5 gives 0), and
    // MONEY_MAX itself is still accepted. Keep the MONEY_MAX case last, since the check after the
    // loop relies on the value it leaves behind.
    struct Case { int64_t fee; int64_t stored; };
    for (Case c : {Case{25, 25}, Case{-5, 0}, Case{0, 0}, Case{db::MONEY_MAX, db::MONEY_MAX}}) {
        app.call("set_qr_card_fee", {{"token", qr}, {"fee", c.fee}});
        EXPECT_EQ(app.call("get_qr_card_fee", {{"token", viewer}}), c.stored) << c.fee;
    }
    // Above the limit the fee is refused and not lowered to fit, so the next read still finds the
    // MONEY_MAX stored by the last loop case.
    EXPECT_EQ(app.err("set_qr_card_fee", {{"token", qr}, {"fee", db::MONEY_MAX + 1}}), fx::MONEY_LIMIT);
    EXPECT_EQ(app.call("get_qr_card_fee", {{"token", viewer}}), db::MONEY_MAX);
    // The right qr:create was enough to set the fee above, yet the refusal names settings:edit.
    EXPECT_EQ(app.err("set_qr_card_fee", {{"token", viewer}, {"fee", 3}}), "PERMISSION_DENIED:settings:edit");
    // Written past the command to imitate a hand-edited row: text that is no number reads as 0,
    // and blanks around the digits are ignored, so " 40 " reads as 40.
    db::set_setting(app.conn(), "qr_card_fee", "ten");
    EXPECT_EQ(app.call("get_qr_card_fee", {{"token", viewer}}), 0);
    db::set_setting(app.conn(), "qr_card_fee", " 40 ");
    EXPECT_EQ(app.call("get_qr_card_fee", {{"token", viewer}}), 40);
    // Setting the fee leaves no update_settings row in the audit log.
    EXPECT_EQ(audit_rows(app, "update_settings"), 0);
}

TEST(SystemBranding, ReadWithoutSession) {
    fx::TestApp app;
    // Compared as a whole object: on a fresh database the gym name is the single field, with no
    // brand keys alongside it.
    EXPECT_EQ(app.call("get_branding"), (Json{{"gym_name", "Gym Quorvel"}}));
    // In an SQL LIKE pattern the underscore matches any one character, so "brand_%" would also let
    // brandX_test through. brand_unknown has the right prefix but must be left out as well.
    db::set_setting(app.conn(), "brandX_test", "no");
    db::set_setting(app.conn(), "brand_primary", "#112233");
    db::set_setting(app.conn(), "brand_unknown", "no");
    auto got = app.call("get_branding", {{"token", "whatever"}});
    // gym_name and brand_primary; neither of the other two rows may appear.
    EXPECT_EQ(got.size(), 2u) << got.dump();
    EXPECT_EQ(got["brand_primary"], "#112233");
}

TEST(SystemBranding, SaveOnlyBySuperAdmin) {
    fx::TestApp app;
    auto admin = app.admin_token();
    // Even all:all does not open this command to an ordinary user; the token from admin_token()
    // below does.
    EXPECT_EQ(app.err("save_branding", {{"token", app.user_token({"settings:edit", "all:all"})},
                                        {"values", {{"brand_mode", "light"}}}}),
              "PERMISSION_DENIED:settings");
    EXPECT_FALSE(setting(app, "brand_mode"));

    // Blanks at both ends, to show that the logo escapes the trimming applied to brand_app_name.
    std::string logo = "  data:image/png;base64,AAAA  ";
    app.call("save_branding", {{"token", admin},
                               {"values",
                                {{"brand_app_name", "  Iron  "},
                                 {"brand_logo", logo},
                                 {"gym_name", "Renamed"},
                                 {"brand_other", "x"}}}});
    EXPECT_EQ(setting(app, "brand_app_name"), "Iron");
    EXPECT_EQ(setting(app, "brand_logo"), logo);   // stored exactly as sent
    // gym_name is part of the get_branding reply but cannot be changed through save_branding. The
    // audit details name it all the same.
    EXPECT_EQ(setting(app, "gym_name"), "Gym Quorvel");
    EXPECT_FALSE(setting(app, "brand_other"));
    std::string details = last_details(app, "update_branding");
    EXPECT_NE(details.find("gym_name"), std::string::npos);
    EXPECT_NE(details.find("brand_other"), std::string::npos);
}

TEST(SystemBranding, LogoSizeLimit) {
    fx::TestApp app;
    auto admin = app.admin_token();
    // The limit is inclusive: exactly MAX_LOGO_BYTES is stored, and one byte more is refused
    // below.
    std::string exact(sys::MAX_LOGO_BYTES, 'a');
    app.call("save_branding", {{"token", admin}, {"values", {{"brand_logo", exact}}}});
    EXPECT_EQ(setting(app, "brand_logo").value_or("").size(), sys::MAX_LOGO_BYTES);

    // The accepted save above has already written a row, so the refusal is measured against this
    // count and not against zero.
    int64_t audits = audit_rows(app, "update_branding");
    EXPECT_EQ(app.err("save_branding", {{"token", admin},
                                        {"values", {{"brand_logo", exact + "b"}, {"brand_tagline", "new"}}}}),
              "The logo file is too large");
    // Refused as a whole: the other key was not stored either, and no audit row.
    EXPECT_FALSE(setting(app, "brand_tagline"));
    EXPECT_EQ(setting(app, "brand_logo").value_or("").size(), sys::MAX_LOGO_BYTES);
    EXPECT_EQ(audit_rows(app, "update_branding"), audits);

    app.call("set_language", {{"lang", "ar"}});
    EXPECT_EQ(app.err("save_branding", {{"token", admin}, {"values", {{"brand_logo", exact + "b"}}}}),
              "حجم اللوجو كبير جدًا");
    // The message language is a process-wide flag, so it is put back for tests that expect English
    // texts.
    app.call("set_language", {{"lang", "en"}});
}

// A save of several settings is one commit: a read beside it, at each commit the save
// makes, answers all of the new values or none.
TEST(SystemSettings, ASaveOfSeveralKeysIsSeenWholeOrNotAtAllBesideIt) {
    fx::TestApp app;
    const std::string admin = app.admin_token();
    struct Case {
        const char* save;
        Json args;
        const char* read;
        std::vector<std::pair<const char*, const char*>> fields;  // reply field, its new value
    };
    // Each listed field must change its value in the save, otherwise it would count as new before
    // the commit. The WhatsApp token is therefore missing from its field list: it is empty before
    // and after. Being empty it also needs no encryption key, so this test sets up no key folder.
    const std::vector<Case> cases = {
        {"save_settings", {{"values", {{"gym_name", "New Gym"}, {"gym_phone", "0100"}, {"currency", "USD"}}}},
         "get_settings", {{"gym_name", "New Gym"}, {"gym_phone", "0100"}, {"currency", "USD"}}},
        {"save_branding", {{"values", {{"brand_app_name", "New App"}, {"brand_tagline", "New line"}, {"brand_mode", "dark"}}}},
         "get_branding", {{"brand_app_name", "New App"}, {"brand_tagline", "New line"}, {"brand_mode", "dark"}}},
        {"save_wa_config",
         {{"config", {{"phoneNumberId", "123"}, {"token", ""}, {"templateName", "tpl"}, {"templateLang", "en"}}}},
         "get_wa_config", {{"phoneNumberId", "123"}, {"templateName", "tpl"}, {"templateLang", "en"}}},
    };
    // Carries the state into the commit hook, which is a plain C callback without captures and
    // receives it as a void pointer. It has to outlive the registration of the hook.
    struct Seen {
        fx::TestApp* app;
        Json args;
        const char* read;
        std::vector<Json> replies;
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.save);
        Seen seen{&app, {{"token", admin}}, k.read, {}};
        // SQLite calls the hook while the commit is still under way, and the callback must not use
        // the connection that is committing. The read therefore runs as a command of its own on
        // another thread while the save waits here.
        sqlite3_commit_hook(app.conn(), [](void* p) -> int {
            auto* s = static_cast<Seen*>(p);
            auto r = std::async(std::launch::async, [s] { return s->app->raw(s->read, s->args); });
            if (rt::ready_within(r, 10'000)) {
                auto reply = r.get();
                if (reply.ok) s->replies.push_back(Json::parse(reply.text));
            }
            // Zero lets the commit go ahead; any other value would turn it into a rollback.
            return 0;
        }, &seen);
        Json args = k.args;
        args["token"] = admin;
        app.call(k.save, args);
        // Unhook before `seen` goes out of scope at the end of this round, or a later commit would
        // call back into a dead object.
        sqlite3_commit_hook(app.conn(), nullptr, nullptr);
        // Without at least one reply the loop below would pass having checked nothing.
        ASSERT_FALSE(seen.replies.empty());
        for (const Json& reply : seen.replies) {
            // Counts the fields that already show their new value; a missing field reads as null
            // and does not match. With one commit the hook sees 0 of 3. If each key were committed
            // separately, the second commit would show the first key, 1 of 3, and fail.
            size_t fresh = 0;
            for (const auto& [field, value] : k.fields) fresh += reply.value(field, Json()) == value;
            EXPECT_TRUE(fresh == 0 || fresh == k.fields.size()) << fresh << " of " << k.fields.size() << ": " << reply.dump();
        }
    }
}

}  // namespace
