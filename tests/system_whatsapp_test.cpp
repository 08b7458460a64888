// WhatsApp Cloud API settings: the access token is never stored in clear.
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "fixture.hpp"
#include "system/system.hpp"

namespace {

namespace fs = std::filesystem;

// Keys go to a key file in a temporary folder; the desktop keyring is never asked.
struct KeyDir {
    // The destructor body runs before this member is destroyed, so the override is lifted while
    // the folder still exists. The tests declare KeyDir ahead of TestApp, which keeps the folder
    // in place until the app is gone.
    fx::TempDir dir;
    KeyDir() { sys::set_key_dir_for_tests(dir.path); }
    ~KeyDir() { sys::set_key_dir_for_tests(std::nullopt); }
    fs::path key_file() const { return dir.path / "wa_token.key"; }
};

// Long and distinctive, so that a search through raw file bytes cannot hit it by chance.
const char* TOKEN = "EASUw0ZY5JTrjLHYjy7Oyjspb7SlhhsNiN";

// A file that cannot be opened yields an empty string. The disk check below relies on this,
// because the side files of the database need not exist.
std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string stored_token(fx::TestApp& app) { return db::get_setting(app.conn(), "wa_token").value_or("<none>"); }

// The phone id has a blank on each side so that the round trip also proves trimming.
Json config(const std::string& token, const std::string& lang = "en_US") {
    return {{"phoneNumberId", " 1234567890 "}, {"token", token}, {"templateName", "fallback"}, {"templateLang", lang}};
}

TEST(SystemWhatsApp, RoundTripAndPermissions) {
    KeyDir keys;
    fx::TestApp app;
    auto sender = app.user_token({"messages:create"});
    auto editor = app.user_token({"settings:edit"});
    // Before the first save all four fields are present as empty strings.
    EXPECT_EQ(app.call("get_wa_config", {{"token", sender}}),
              (Json{{"phoneNumberId", ""}, {"token", ""}, {"templateName", ""}, {"templateLang", ""}}));

    // Saving needs settings:edit and reading needs messages:create. Each user holds one of the two
    // and is refused the other command.
    EXPECT_EQ(app.err("save_wa_config", {{"token", sender}, {"config", config(TOKEN)}}),
              "PERMISSION_DENIED:settings:edit");
    EXPECT_EQ(app.err("get_wa_config", {{"token", editor}}), "PERMISSION_DENIED:messages:create");
    // The escaped underscore is matched literally. wa_api_mode is excluded from the count; no
    // other wa_ row may exist after the refused save.
    EXPECT_EQ(app.count("SELECT count(*) FROM settings WHERE key LIKE 'wa\\_%' ESCAPE '\\' AND key <> 'wa_api_mode'"),
              0);

    app.call("save_wa_config", {{"token", editor}, {"config", config(std::string("  ") + TOKEN + "\n")}});
    EXPECT_EQ(app.call("get_wa_config", {{"token", sender}}),
              (Json{{"phoneNumberId", "1234567890"}, {"token", TOKEN}, {"templateName", "fallback"},
                    {"templateLang", "en_US"}}));
    // rfind(prefix, 0) looks at position 0 alone, so this is a starts-with test.
    EXPECT_EQ(stored_token(app).rfind("enc1:file:", 0), 0u) << stored_token(app);
    // Details stay NULL, so the audit log holds no part of the configuration. The count of one
    // also shows that the refused save was not logged.
    EXPECT_EQ(app.count("SELECT count(*) FROM audit_logs WHERE action = 'update_wa_config' AND details IS NULL"), 1);
    EXPECT_FALSE(app.call("get_settings", {{"token", sender}}).contains("wa_token"));

    // The four texts as an array; a blank template language becomes "ar".
    app.call("save_wa_config", {{"token", editor}, {"config", Json::array({"9", TOKEN, "t", "   "})}});
    auto got = app.call("get_wa_config", {{"token", sender}});
    EXPECT_EQ(got["templateLang"], "ar");
    EXPECT_EQ(got["token"], TOKEN);
    // The array form is positional (phone id, token, template name, language) and needs all four
    // texts; three fail in decoding.
    std::string e = app.err("save_wa_config", {{"token", editor}, {"config", Json::array({"9", TOKEN, "t"})}});
    EXPECT_NE(e.find("struct WaConfig"), std::string::npos) << e;
}

TEST(SystemWhatsApp, TokenNeverInClearOnDisk) {
    KeyDir keys;
    fx::TestApp app;
    auto admin = app.admin_token();
    app.call("save_wa_config", {{"token", admin}, {"config", config(TOKEN)}});
    std::string backup = app.call("backup_now", {{"token", admin}}).get<std::string>();

    fs::path db = app.state->db_path;
    // In WAL mode fresh commits can sit in the -wal file before they reach the main file, and a
    // rollback journal holds older pages, so all three are searched together.
    std::string disk = file_bytes(db) + file_bytes(db.string() + "-wal") + file_bytes(db.string() + "-journal");
    EXPECT_FALSE(disk.empty());
    EXPECT_EQ(disk.find(TOKEN), std::string::npos);
    std::string copy = file_bytes(backup);
    EXPECT_FALSE(copy.empty());
    EXPECT_EQ(copy.find(TOKEN), std::string::npos);
    // Shows that the backup really contains the token row; without this the search for the clear
    // text could succeed on a copy that lacks it.
    EXPECT_NE(copy.find("enc1:file:"), std::string::npos);

    // The key lives outside the database, readable by its owner only.
    struct stat sb {};
    ASSERT_EQ(stat(keys.key_file().c_str(), &sb), 0);
    // The mask drops the file type bits and keeps the permissions.
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    EXPECT_EQ(sb.st_size, 32);

    // A second save reuses the key: both values decrypt with the one file.
    app.call("save_wa_config", {{"token", admin}, {"config", config("second-token")}});
    EXPECT_EQ(sys::reveal_secret(db::query_row<std::string>(
                  app.conn(), "SELECT value FROM settings WHERE key = 'wa_token'", {},
                  [](db::Stmt& s) { return s.text(0); })),
              "second-token");
}

TEST(SystemWhatsApp, LegacyPlainValueIsProtectedAtNextSave) {
    KeyDir keys;
    fx::TestApp app;
    auto admin = app.admin_token();
    db::set_setting(app.conn(), "wa_token", "legacy-plain-token");
    // A stored value without the enc1 prefix is handed out as it is, so an older plain token keeps
    // working until the next save.
    EXPECT_EQ(app.call("get_wa_config", {{"token", admin}})["token"], "legacy-plain-token");
    // The same token is sent again on purpose: an unchanged value must still be encrypted and not
    // skipped.
    app.call("save_wa_config", {{"token", admin}, {"config", config("legacy-plain-token")}});
    EXPECT_EQ(stored_token(app).rfind("enc1:file:", 0), 0u);
    EXPECT_EQ(app.call("get_wa_config", {{"token", admin}})["token"], "legacy-plain-token");
    std::string backup = app.call("backup_now", {{"token", admin}}).get<std::string>();
    // SQLite may leave overwritten content in unused parts of its pages, so the backup is searched
    // for the old text and not just its current row.
    EXPECT_EQ(file_bytes(backup).find("legacy-plain-token"), std::string::npos);
}

TEST(SystemWhatsApp, UndecryptableReadsEmpty) {
    KeyDir keys;
    fx::TestApp app;
    auto admin = app.admin_token();
    app.call("save_wa_config", {{"token", admin}, {"config", config(TOKEN)}});
    const std::string good = stored_token(app);

    std::string flipped = good;
    // Picks a letter that differs from the one in place, so the value is certain to be altered
    // whatever it held.
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A';
    // One altered character, a prefix with nothing after it, a malformed payload, an unknown key
    // source and a keyring entry: each must read as an empty token without failing the command.
    for (const std::string& bad : {flipped, std::string("enc1:file:"), std::string("enc1:file:!!!!"),
                                   std::string("enc1:other:abcd"), std::string("enc1:keyring:ab12:AAAA")}) {
        db::set_setting(app.conn(), "wa_token", bad);
        EXPECT_EQ(app.call("get_wa_config", {{"token", admin}})["token"], "") << bad;
    }

    // A lost key file makes the stored token unreadable, never an error.
    db::set_setting(app.conn(), "wa_token", good);
    // The intact value was put back first, so the missing key is the single reason for the empty
    // answer.
    fs::remove(keys.key_file());
    EXPECT_EQ(app.call("get_wa_config", {{"token", admin}})["token"], "");
}

TEST(SystemWhatsApp, DamagedKeyFileIsNeverReplaced) {
    KeyDir keys;
    fx::TestApp app;
    auto admin = app.admin_token();
    app.call("save_wa_config", {{"token", admin}, {"config", config(TOKEN)}});
    const std::string before = stored_token(app);
    // Kept so that the real key can be restored after the damage.
    std::string key = file_bytes(keys.key_file());
    { std::ofstream(keys.key_file(), std::ios::binary | std::ios::trunc) << "short"; }

    // Replacing the damaged key with a new one would make the token already stored unreadable for
    // good, so the save is refused.
    EXPECT_EQ(app.err("save_wa_config", {{"token", admin}, {"config", config("new-token")}}),
              "The encryption key file is damaged");
    // Nothing was written: phone id, token and key file are as they were.
    EXPECT_EQ(stored_token(app), before);
    EXPECT_EQ(file_bytes(keys.key_file()), "short");
    { std::ofstream(keys.key_file(), std::ios::binary | std::ios::trunc) << key; }
    // With the original bytes back the old token decrypts again, which proves that neither row nor
    // key was touched.
    EXPECT_EQ(app.call("get_wa_config", {{"token", admin}})["token"], TOKEN);

    // An empty token needs no key and is stored empty.
    app.call("save_wa_config", {{"token", admin}, {"config", config("   ")}});
    // Trimming comes first, so three blanks become an empty string, stored without the enc1
    // prefix.
    EXPECT_EQ(stored_token(app), "");
}

}  // namespace
