// Start-up: where gym.db is found, what stops start-up, and the daily backup.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "db/db.hpp"
#include "fixture.hpp"
#include "startup/startup.hpp"

namespace fs = std::filesystem;

namespace {

// Runs the body in another working directory and with other XDG/HOME values.
struct Env {
    // These initializers run before the constructor body, so they hold the values from before the
    // change. Both settings belong to the whole process. Tests declare the temporary directories
    // first, so that this object is destroyed earlier and the process has left them before they
    // are removed.
    fs::path old_cwd = fs::current_path();
    std::string old_xdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    // Kept apart from the text because an unset variable and an empty one must be restored
    // differently.
    bool had_xdg = std::getenv("XDG_DATA_HOME") != nullptr;
    Env(const fs::path& cwd, const fs::path& xdg) {
        fs::current_path(cwd);
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    }
    ~Env() {
        fs::current_path(old_cwd);
        if (had_xdg) setenv("XDG_DATA_HOME", old_xdg.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
    }
};

// The hosts' start-up: setup_app(), then the daily backup beside the commands once they
// serve (the state waits for it when it closes).
std::unique_ptr<AppState> hosted() {
    // The backup runs on a background thread. A block that only creates this state and lets it go
    // therefore ends with the backup finished.
    auto st = app::setup_app();
    app::start_daily_backup(*st);
    return st;
}

size_t backups_in(const fs::path& dir) {
    size_t n = 0;
    // Iterating over a folder that does not exist would throw, so a missing one counts as zero
    // backups.
    if (!fs::exists(dir / "backups")) return 0;
    for (auto& e : fs::directory_iterator(dir / "backups"))
        if (e.path().extension() == ".db") ++n;
    return n;
}

// A gym.db in the working directory wins; otherwise the path lies in the application's folder
// under XDG_DATA_HOME, which the call creates if needed.
TEST(Startup, DatabaseLocationRule) {
    fx::TempDir work, data;
    fs::create_directory(work.path / "cwd");
    {
        Env env(work.path / "cwd", data.path);
        EXPECT_EQ(app::resolve_db_path(), data.path / "com.stelvarhub.app" / "gym.db");
        EXPECT_TRUE(fs::is_directory(data.path / "com.stelvarhub.app"));
    }
    // The folder made by the first half has to go, or the last check could not tell whether the
    // second call created it again.
    fs::remove_all(data.path / "com.stelvarhub.app");
    std::ofstream(work.path / "cwd" / "gym.db").close();
    {
        Env env(work.path / "cwd", data.path);
        // The expected path goes through canonical, so symbolic links in the temporary path are
        // resolved before comparing.
        EXPECT_EQ(app::resolve_db_path(), fs::canonical(work.path / "cwd" / "gym.db"));
        EXPECT_FALSE(fs::exists(data.path / "com.stelvarhub.app"));  // not consulted, not created
    }
}

// setup_app prepares the database without making a backup; start_daily_backup makes it afterwards
// in the background. The date it leaves in last_auto_backup is what keeps a second start on the
// same day from making another.
TEST(Startup, FreshDataDirectoryGetsSchemaAndOneBackup) {
    fx::TempDir work, data;
    Env env(work.path, data.path);
    fs::path dir = data.path / "com.stelvarhub.app";
    {
        auto st = app::setup_app();
        EXPECT_EQ(st->db_path, dir / "gym.db");
        EXPECT_GT(db::q_i64(st->db.unlocked_conn(), "SELECT COUNT(*) FROM settings"), 30);
        // Nothing waits for the backup before the host serves: it comes after.
        EXPECT_EQ(backups_in(dir), 0u);
        app::start_daily_backup(*st);
        // Waits for the thread, so that the setting below is read after the backup has been
        // recorded.
        st->background.join();
        EXPECT_EQ(db::get_setting(st->db.unlocked_conn(), "last_auto_backup"), db::today_str());
    }
    EXPECT_EQ(backups_in(dir), 1u);
    { auto st = hosted(); }
    EXPECT_EQ(backups_in(dir), 1u);  // a second start on the same day makes none
}

// Only the exact text "0" switches the backup off: " 0" and "false" leave it on. Unlike setup_app,
// open_state makes the backup before it returns, so its result can be checked at once.
TEST(Startup, AutoBackupSwitch) {
    struct Case {
        const char* value;
        size_t backups;
    } cases[] = {{"0", 0}, {" 0", 1}, {"false", 1}, {"", 1}, {"1", 1}};
    for (const auto& c : cases) {
        fx::TempDir dir;
        {
            auto st = app::open_state(dir.path / "gym.db");
            // The first opening has already made today's backup. Both its files and its date are
            // cleared, or the second opening would find nothing due and every case would look
            // switched off.
            fs::remove_all(dir.path / "backups");
            db::set_setting(st->db.unlocked_conn(), "auto_backup", c.value);
            db::exec(st->db.unlocked_conn(), "DELETE FROM settings WHERE key = 'last_auto_backup'");
        }
        auto st = app::open_state(dir.path / "gym.db");
        EXPECT_EQ(backups_in(dir.path), c.backups) << "'" << c.value << "'";
        // The date is written only when a backup was made.
        EXPECT_EQ(db::get_setting(st->db.unlocked_conn(), "last_auto_backup").has_value(), c.backups == 1);
    }
}

// Planner statistics are made at start only for a file that has none and holds a gym (a
// file of an earlier version): statistics already there are left for the optimize pass to
// keep, and a new gym's empty tables teach the planner nothing.
TEST(Startup, StatisticsOnlyWhereTheFileHasNone) {
    struct Case {
        const char* label;
        const char* change;
        bool analysed;
    } cases[] = {
        {"a new gym", "", false},
        {"no statistics table", "DROP TABLE IF EXISTS sqlite_stat1; INSERT INTO members (id, full_name, gender, "
                                "phone_number, subscription_price, subscription_start_date, subscription_end_date) "
                                "VALUES ('m1', 'M', 'male', '0100', 0, '2025-01-01', '2025-02-01')", true},
        {"an empty one", "INSERT INTO members (id, full_name, gender, phone_number, subscription_price, "
                         "subscription_start_date, subscription_end_date) VALUES ('m1', 'M', 'male', '0100', 0, "
                         "'2025-01-01', '2025-02-01'); ANALYZE sqlite_master; "
                         "DELETE FROM sqlite_stat1", true},
        {"statistics kept", "INSERT INTO members (id, full_name, gender, phone_number, subscription_price, "
                            "subscription_start_date, subscription_end_date) VALUES ('m1', 'M', 'male', '0100', 0, "
                            "'2025-01-01', '2025-02-01'); ANALYZE sqlite_master; "
                            "INSERT INTO sqlite_stat1 VALUES ('members', 'idx_members_phone', '7 1')", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fx::TempDir dir;
        const fs::path file = dir.path / "gym.db";
        { auto st = app::open_state(file); }
        // This connection skips the start-up steps, so the change is not analysed before the
        // second start; it is closed before that start opens the file.
        db::Conn* raw = db::open_connection(file);
        db::exec_batch(raw, c.change);
        db::close_connection(raw);
        auto st = app::open_state(file);
        db::Conn* conn = st->db.unlocked_conn();
        // The settings table is filled on every new database, so a statistics row for it appears
        // whenever the whole file has been analysed. Members alone would not tell, because one
        // case plants a row for that table by hand.
        EXPECT_EQ(db::q_i64(conn, "SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'settings'") > 0, c.analysed);
        if (std::string(c.label) == "statistics kept") {
            // A fresh analysis would have replaced the planted row, so finding it shows that the
            // old statistics survived.
            EXPECT_EQ(db::q_i64(conn, "SELECT COUNT(*) FROM sqlite_stat1 WHERE stat = '7 1'"), 1);
        }
    }
}

TEST(Startup, BackupAtUtcPlusTwo) {
    // The instant is 81,000 seconds after midnight UTC, which is 22:30; two hours more make it
    // 00:30 on the next day.
    fx::FixedClock clock(1'709'591'400'000);  // 2024-03-04 23:30 UTC is already the 5th
    fx::TempDir dir;
    auto st = app::open_state(dir.path / "gym.db");
    // The file name carries the local date, so a name built from the UTC date would say the 4th.
    EXPECT_TRUE(fs::exists(dir.path / "backups" / "gym-2024-03-05-auto.db"));
}

// A regular file named "backups" makes it impossible to create the folder. Start-up still returns
// a working state and leaves last_auto_backup unset, so the day does not count as done.
TEST(Startup, FailedBackupDoesNotStopStartup) {
    fx::TempDir dir;
    { auto st = app::open_state(dir.path / "gym.db"); }
    fs::remove_all(dir.path / "backups");
    std::ofstream(dir.path / "backups").close();  // a file where the folder should be
    {
        auto st = app::open_state(dir.path / "gym.db");
        // The second opening found today's date already stored and tried no backup. Removing the
        // date makes the third opening try one and fail.
        db::exec(st->db.unlocked_conn(), "DELETE FROM settings WHERE key = 'last_auto_backup'");
    }
    // The capture has to be in place before start-up, which writes its message during open_state.
    fx::CapturedStderr err;
    auto st = app::open_state(dir.path / "gym.db");
    EXPECT_FALSE(db::get_setting(st->db.unlocked_conn(), "last_auto_backup").has_value());
    // Said once, on standard error, with the reason.
    const std::string said = err.text();
    // Position 0 means that nothing else was printed before the message.
    EXPECT_EQ(said.find("gym: the daily backup was not made ("), 0u) << said;
    EXPECT_NE(said.find("the earlier backups stay"), std::string::npos) << said;
}

// Two kinds of unusable file surface as CommandError with SQLite's own wording. A directory in
// place of the file cannot be opened, and the path is added to the text; a file with other content
// opens but is rejected, without a path. FAIL() covers the case where nothing is thrown.
TEST(Startup, UnusableFilesStopStartupWithTheEngineText) {
    fx::TempDir dir;
    fs::create_directory(dir.path / "gym.db");
    try {
        app::open_state(dir.path / "gym.db");
        FAIL();
    } catch (const CommandError& e) {
        EXPECT_EQ(std::string(e.what()), "unable to open database file: " + (dir.path / "gym.db").string());
    }
    fx::TempDir dir2;
    // The unnamed stream is closed at the end of this statement, so the text is on disk before
    // open_state reads it.
    std::ofstream(dir2.path / "gym.db") << "this is not a database, just some text long enough to matter\n";
    try {
        app::open_state(dir2.path / "gym.db");
        FAIL();
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "file is not a database");
    }
}

TEST(Startup, InvokeToolPrintsTheFatalText) {
    fx::TempDir dir;
    fs::create_directory(dir.path / "gym.db");
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// GCC 12 misreads libstdc++'s string + literal as copying past the string's inline buffer.
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    // The command line gives the database path first and the command name second. 2>&1 folds
    // standard error into the pipe, the only stream popen reads here.
    std::string cmd = std::string(GYM_INVOKE_PATH) + " " + (dir.path / "gym.db").string() + " needs_setup 2>&1";
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512] = {0};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    // pclose waits for the program and returns its wait status, which is zero only after a normal
    // exit with code 0.
    int status = pclose(p);
    EXPECT_NE(status, 0);
    // The whole output is compared, so any extra line from the tool would fail the test too.
    EXPECT_EQ(std::string(buf, n), "Failed to setup app: error encountered during setup hook: unable to open database file: " +
                                       (dir.path / "gym.db").string() + "\n");
}

// ---- file modes ----

unsigned mode_of(const fs::path& p) {
    // Only the permission bits are returned. A file that cannot be examined gives 0, which matches
    // none of the expected modes, so a missing file fails the check.
    struct stat st {};
    if (stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// The mask belongs to the process and is restored at the end. With 022 in force, a mode of 0600 or
// 0700 cannot come from the mask alone.
struct Umask {
    mode_t old = umask(022);  // the usual one: files 0644, folders 0755 unless set
    ~Umask() { umask(old); }
};

// The first start creates the folder, the database and the backup, all closed to other users. The
// second start meets loosened modes and must tighten them again, including those of a subfolder it
// did not make.
TEST(StartupModes, DataFolderAndItsFilesAreTheOwnersAlone) {
    Umask um;
    fx::TempDir work, data;
    fs::path dir = data.path / "com.stelvarhub.app";
    {
        Env env(work.path, data.path);
        { auto st = hosted(); }
        EXPECT_EQ(mode_of(dir), 0700u);
        EXPECT_EQ(mode_of(dir / "gym.db"), 0600u);
        EXPECT_EQ(mode_of(dir / "backups"), 0700u);
        // Without at least one backup the loop below would check nothing.
        ASSERT_EQ(backups_in(dir), 1u);
        for (auto& e : fs::directory_iterator(dir / "backups")) EXPECT_EQ(mode_of(e.path()), 0600u) << e.path();
    }
    // Files left readable by an earlier version are set right at the next start.
    fs::create_directory(dir / "webview");
    for (const fs::path& p : {dir, dir / "webview"}) chmod(p.c_str(), 0755);
    chmod((dir / "gym.db").c_str(), 0644);
    {
        Env env(work.path, data.path);
        auto st = app::setup_app();
        // The side files SQLite makes while the database is open take its mode.
        db::exec(st->db.unlocked_conn(), "INSERT INTO settings (key, value) VALUES ('probe', '1')");
        for (const char* side : {"gym.db-wal", "gym.db-shm"}) {
            // Whether the side files exist depends on the journal state at this moment, so only
            // those present are checked.
            if (fs::exists(dir / side)) {
                EXPECT_EQ(mode_of(dir / side), 0600u) << side;
            }
        }
    }
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(mode_of(dir / "webview"), 0700u);
    EXPECT_EQ(mode_of(dir / "gym.db"), 0600u);
}

// A database found in the working directory sits in a folder the application does not own, so
// neither the folder nor the file has its mode changed, here 0755 and 0640. The backups folder is
// the application's own and is private as usual.
TEST(StartupModes, DatabaseInTheWorkingDirectoryKeepsItsMode) {
    Umask um;
    fx::TempDir work, data;
    { auto st = app::open_state(work.path / "seed.db"); }
    fs::rename(work.path / "seed.db", work.path / "gym.db");
    // Removing the folder made for seed.db means the modes checked below come from the later
    // start.
    fs::remove_all(work.path / "backups");
    chmod((work.path / "gym.db").c_str(), 0640);
    chmod(work.path.c_str(), 0755);
    {
        Env env(work.path, data.path);
        auto st = app::setup_app();
        // Today's backup was already recorded when the database was created, so the date is
        // removed for hosted() to make a new one.
        db::exec(st->db.unlocked_conn(), "DELETE FROM settings WHERE key = 'last_auto_backup'");
    }
    {
        Env env(work.path, data.path);
        auto st = hosted();
    }
    EXPECT_EQ(mode_of(work.path / "gym.db"), 0640u);
    EXPECT_EQ(mode_of(work.path), 0755u);
    // Its backups are private all the same.
    EXPECT_EQ(mode_of(work.path / "backups"), 0700u);
    ASSERT_EQ(backups_in(work.path), 1u);
    for (auto& e : fs::directory_iterator(work.path / "backups")) EXPECT_EQ(mode_of(e.path()), 0600u) << e.path();
    EXPECT_FALSE(fs::exists(data.path / "com.stelvarhub.app"));
}

}  // namespace
