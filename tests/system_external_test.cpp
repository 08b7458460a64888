// External links, the opener's process handling, system information and backup_now.
#include <chrono>
#include <thread>

#include "fixture.hpp"
#include "system/system.hpp"

namespace {

namespace fs = std::filesystem;

// Captures each link handed to the opener, so a test sees what would have been opened without
// starting a process. The hook holds `this`: the object must stay where it was built, and the
// destructor clears the hook so that a later call can't write into a dead vector.
struct RecordingOpener {
    std::vector<std::string> opened;
    RecordingOpener() {
        sys::set_url_opener_for_tests([this](const std::string& u) { opened.push_back(u); });
    }
    ~RecordingOpener() { sys::set_url_opener_for_tests(nullptr); }
};

TEST(SystemExternal, OnlyAllowedLinksOpen) {
    RecordingOpener opener;
    fx::TestApp app;
    auto tok = app.user_token({});
    const std::vector<std::string> allowed = {
        "https://example.com/a?b=c", "http://x", "whatsapp://send?phone=201001234567&text=hi",
        "mailto:gym@example.com", "tel:01001234567", "https://wa.me/201001234567?text=%22quoted%22"};
    for (const auto& u : allowed) app.call("open_external", {{"token", tok}, {"url", u}});
    // Compares order and exact text, so the `%22` in the last link must arrive still encoded.
    EXPECT_EQ(opener.opened, allowed);

    opener.opened.clear();
    // Several entries are near misses of allowed links: a scheme in capitals, a leading space or
    // dash, a newline or raw quote further in, one slash after `whatsapp:` instead of two.
    for (const std::string u : {"HTTPS://example.com", "Tel:123", " https://example.com", "file:///etc/passwd",
                                "javascript:alert(1)", "https://example.com/\nsecond", "https://a/\"b",
                                "ftp://x", "whatsapp:/send", "", "-https://x"})
        EXPECT_EQ(app.err("open_external", {{"token", tok}, {"url", u}}), "Link not allowed") << u;
    EXPECT_TRUE(opener.opened.empty());

    // The link itself would pass, so this error can only come from the session check.
    EXPECT_EQ(app.err("open_external", {{"token", "bad"}, {"url", "https://x"}}), "SESSION_INVALID");
    app.call("set_language", {{"lang", "ar"}});
    EXPECT_EQ(app.err("open_external", {{"token", tok}, {"url", "ftp://x"}}), "رابط غير مسموح");
    app.call("set_language", {{"lang", "en"}});
    EXPECT_TRUE(opener.opened.empty());
}

TEST(SystemExternal, OpenerProcessIsReaped) {
    // `true` stands in for the opener: started without a shell, never waited for.
    fx::TempDir dir;
    const fs::path marker = dir.path / "shell-ran";
    sys::spawn_detached("true", "https://example.com");
    // A shell would end the command at `;` and run `touch`, with `#` hiding anything after it.
    // Passed as one plain argument, the text does nothing and the marker never appears.
    sys::spawn_detached("true", "x; touch " + marker.string() + " #");
    // Polls until no child is left, for at most 200 rounds of 10 ms, about two seconds.
    for (int i = 0; i < 200 && sys::reap_children() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sys::reap_children(), 0u);
    EXPECT_FALSE(fs::exists(marker));
    // A missing program must be reported to the caller as an exception. If none is thrown, the
    // lambda returns "started" and the comparison fails.
    EXPECT_EQ([] {
        try {
            sys::spawn_detached("gym-no-such-opener", "https://x");
        } catch (const CommandError& e) {
            return std::string(e.what());
        }
        return std::string("started");
    }(),
              "No such file or directory (os error 2)");
}

TEST(SystemInfo, ReportsPathsAndLastBackup) {
    fx::TestApp app;
    auto tok = app.user_token({});
    auto info = app.call("get_system_info", {{"token", tok}});
    EXPECT_EQ(info["dbPath"], app.state->db_path.string());
    EXPECT_EQ(info["backupDir"], (app.dir.path / "backups").string());
    EXPECT_EQ(info["version"], "0.1.3");
    // Start-up made today's automatic backup.
    EXPECT_EQ(info["lastBackup"], db::get_setting(app.conn(), "last_auto_backup").value_or(""));
    // With no backup recorded, the field is an empty string rather than an error.
    db::exec(app.conn(), "DELETE FROM settings WHERE key = 'last_auto_backup'");
    EXPECT_EQ(app.call("get_system_info", {{"token", tok}})["lastBackup"], "");
    // A bare file name has no parent folder, so the result stays relative.
    EXPECT_EQ(sys::backup_dir("gym.db"), fs::path("backups"));
}

TEST(SystemBackupNow, WritesManualCopyAndAudits) {
    fx::FixedClock clock(1'740'785'400'000);   // 2025-02-28 23:30 UTC = 2025-03-01 at UTC+2
    fx::TestApp app;
    EXPECT_EQ(app.err("backup_now", {{"token", app.user_token({"settings:view"})}}),
              "PERMISSION_DENIED:settings:edit");
    // The refused call must not leave an audit row; the later count of one relies on this.
    EXPECT_EQ(app.count("SELECT count(*) FROM audit_logs WHERE action = 'backup'"), 0);

    std::string uid;
    auto tok = app.user_token({"settings:edit"}, "all", false, &uid);
    auto path = app.call("backup_now", {{"token", tok}}).get<std::string>();
    EXPECT_EQ(path, (app.dir.path / "backups" / "gym-2025-03-01-manual.db").string());
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(app.count("SELECT count(*) FROM audit_logs WHERE action = 'backup' AND resource_type = 'settings' "
                        "AND resource_id IS NULL AND details IS NULL AND user_id = '" + uid + "'"),
              1);
    // Starts a second app from the backup, which shows that the copy is usable. No user is added
    // after it was made, so the counts must match.
    fx::TestApp copy(path);
    EXPECT_EQ(copy.count("SELECT count(*) FROM users"), app.count("SELECT count(*) FROM users"));
}

}  // namespace
