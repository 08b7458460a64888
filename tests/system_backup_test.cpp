// Dated backups: the copy, same-day replacement, pruning and failures that must
// never cost the earlier backup.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include <future>

#include "db/db.hpp"
#include "db/paced_vfs.hpp"
#include "db/shared.hpp"
#include "fixture.hpp"
#include "members_util.hpp"
#include "readers_util.hpp"
#include "startup/startup.hpp"
#include "system/backup.hpp"

namespace fs = std::filesystem;

namespace {

// 2025-03-01 23:30 UTC is already 2025-03-02 at UTC+2.
constexpr int64_t LATE_EVENING_MS = 1740871800000;

// Reads one value from a backup file, after checking the file is a sound database.
std::string probe_in(const fs::path& file) {
    if (!fs::is_regular_file(file)) {
        ADD_FAILURE() << "no backup at " << file;
        return "";
    }
    sqlite3* c = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &c, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << file;
    std::string ok = db::query_row<std::string>(c, "PRAGMA integrity_check", {}, [](db::Stmt& s) { return s.text(0); });
    EXPECT_EQ(ok, "ok") << file;
    auto v = db::query_opt<std::string>(c, "SELECT value FROM settings WHERE key = 'probe'", {},
                                        [](db::Stmt& s) { return s.text(0); });
    sqlite3_close(c);
    return v.value_or("");
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// Without these capabilities root obeys file modes like anyone else. Capabilities are
// per thread, so this touches only the test's own thread, and only for its scope.
struct NoFileOverride {
    __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2]{};
    bool changed = false;
    NoFileOverride() {
        if (syscall(SYS_capget, &hdr, saved) != 0) return;
        __user_cap_data_struct d[2] = {saved[0], saved[1]};
        d[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        changed = syscall(SYS_capset, &hdr, d) == 0;
    }
    ~NoFileOverride() {
        if (changed) syscall(SYS_capset, &hdr, saved);
    }
};

struct Backup : ::testing::Test {
    fx::FixedClock clock{LATE_EVENING_MS};
    fx::TestApp app;
    fs::path folder = app.dir.path / "backups";
    fs::path manual = folder / "gym-2025-03-02-manual.db";

    void set_probe(const std::string& v) { db::set_setting(app.conn(), "probe", v); }
    std::string backup() { return sys::make_backup(app.conn(), app.state->db_path, "manual"); }
};

TEST_F(Backup, WritesADatedSoundCopyAndReplacesTheSameDayOne) {
    set_probe("first");
    EXPECT_EQ(backup(), manual.string());
    EXPECT_EQ(probe_in(manual), "first");

    set_probe("second");
    EXPECT_EQ(backup(), manual.string());
    EXPECT_EQ(probe_in(manual), "second");
    // The start-up's automatic backup of the same day is a file of its own.
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"gym-2025-03-02-auto.db", "gym-2025-03-02-manual.db"}));
}

// Freeing a large copy at once stalls every other sync on the disk: a copy that goes is
// cut down under a second name first. That name never outlives the backup, one left by a
// stop is tidied by the next, and it never cuts a copy another name still holds.
TEST_F(Backup, AReplacedCopyIsCutDownUnderASecondNameThatNeverCutsAKeptOne) {
    set_probe("first");
    backup();
    const fs::path kept = folder / "gym-2025-03-01-manual.db";
    fs::copy_file(manual, kept);
    fs::create_hard_link(kept, folder / "gym-2025-03-01-manual.db.retired");  // as a stop leaves it
    std::ofstream(folder / "orphan.db.retired") << std::string(1 << 20, 'x');
    const int replaced = ::open(manual.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(replaced, 0);

    set_probe("second");
    backup();
    struct stat sb {};
    ASSERT_EQ(::fstat(replaced, &sb), 0);
    ::close(replaced);
    EXPECT_EQ(sb.st_size, 0) << "the replaced copy was not cut down before it went";
    EXPECT_EQ(probe_in(manual), "second");
    EXPECT_EQ(probe_in(kept), "first");
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"gym-2025-03-02-auto.db", "gym-2025-03-02-manual.db",
                                                       "gym-2025-03-01-manual.db"}));
}

TEST_F(Backup, StaleTemporaryFileIsReplaced) {
    std::ofstream(folder / "gym-2025-03-02-manual.db.tmp") << "half a file from a crash";
    set_probe("fresh");
    backup();
    EXPECT_EQ(probe_in(manual), "fresh");
    EXPECT_FALSE(fs::exists(folder / "gym-2025-03-02-manual.db.tmp"));
}

// What the backup does to the file system, in order, as its seam tells it.
std::vector<std::pair<sys::FileOp, fs::path>> g_ops;
void record_op(sys::FileOp op, const fs::path& p, const fs::path&) { g_ops.emplace_back(op, p); }

// A power cut must not take the backups folder made by the first backup along with its
// copy: the folder's name is flushed into the data folder before the copy is answered.
TEST_F(Backup, AFolderMadeForTheFirstBackupIsFlushedIntoItsParent) {
    fs::remove_all(folder);
    g_ops.clear();
    sys::set_file_op_hook_for_tests(&record_op);
    backup();
    sys::set_file_op_hook_for_tests(nullptr);
    auto at = [&](sys::FileOp op, const fs::path& p) {
        for (size_t i = 0; i < g_ops.size(); ++i)
            if (g_ops[i].first == op && g_ops[i].second == p) return int(i);
        return -1;
    };
    const int parent_synced = at(sys::FileOp::SyncFolder, app.dir.path);
    ASSERT_GE(parent_synced, 0) << "the data folder was never flushed";
    EXPECT_LT(parent_synced, at(sys::FileOp::SyncFolder, folder));
    // An existing folder needs no such flush.
    g_ops.clear();
    sys::set_file_op_hook_for_tests(&record_op);
    backup();
    sys::set_file_op_hook_for_tests(nullptr);
    EXPECT_EQ(at(sys::FileOp::SyncFolder, app.dir.path), -1);
}

TEST_F(Backup, PruningKeepsTheTwentyNewestPlainDbFiles) {
    auto now = fs::file_time_type::clock::now();
    auto aged = [&](const fs::path& p, int hours) { fs::last_write_time(p, now - std::chrono::hours(hours)); };
    for (int i = 1; i <= 25; ++i) {
        auto p = folder / ("old-" + std::to_string(i) + ".db");
        std::ofstream(p) << "x";
        aged(p, i);
    }
    fs::create_directory(folder / "x.db");  // never a backup, oldest of all
    aged(folder / "x.db", 1000);
    for (const char* other : {"keep.DB", "gym.db-journal", "notes.txt"}) {
        std::ofstream(folder / other) << "x";
        aged(folder / other, 2000);
    }
    backup();

    // 27 plain ".db" files (auto, manual, 25 old): the 7 oldest go.
    std::set<std::string> want = {"gym-2025-03-02-auto.db", "gym-2025-03-02-manual.db", "x.db", "keep.DB",
                                  "gym.db-journal", "notes.txt"};
    for (int i = 1; i <= 18; ++i) want.insert("old-" + std::to_string(i) + ".db");
    EXPECT_EQ(names_in(folder), want);
    EXPECT_TRUE(fs::is_directory(folder / "x.db"));
}

TEST_F(Backup, AFailedBackupKeepsTheEarlierOne) {
    const fs::path tmp = folder / "gym-2025-03-02-manual.db.tmp";
    struct Case {
        const char* name;
        std::function<void()> arrange, undo;
        std::function<void()> run;  // empty: plain backup()
    };
    std::vector<Case> cases = {
        {"stale temporary name is a folder that cannot go",
         [&] { fs::create_directories(tmp / "inside"); }, [&] { fs::remove_all(tmp); }, {}},
        {"copy fails inside the engine",
         [&] { app.exec("BEGIN"); }, [&] { app.exec("ROLLBACK"); }, {}},
        {"backups folder cannot be written",
         [&] { fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec); },
         [&] { fs::permissions(folder, fs::perms::owner_all); },
         [&] {
             NoFileOverride guard;
             backup();
         }},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.name);
        set_probe("earlier");
        backup();
        k.arrange();
        set_probe("later");
        try {
            if (k.run) k.run();
            else backup();
            ADD_FAILURE() << "backup reported success";
        } catch (const CommandError& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
        }
        k.undo();
        EXPECT_EQ(probe_in(manual), "earlier");
    }
}

TEST_F(Backup, FileErrorsCarryTheOsErrorNumber) {
    fs::create_directories(folder / "gym-2025-03-02-manual.db.tmp" / "inside");
    try {
        backup();
        ADD_FAILURE() << "backup reported success";
    } catch (const CommandError& e) {
        EXPECT_EQ(std::string(e.what()), db::os_error(ENOTEMPTY));
    }
}

// The copy's pacing layer over a lower one without shared memory opens a database in the
// log's mode exactly as that lower one does, instead of calling shared memory it lacks.
TEST(PacedFiles, OverALayerWithoutSharedMemoryAFileOpensAsItDoesBelow) {
    fx::TempDir dir;
    const fs::path file = dir.path / "wal.db";
    {
        sqlite3* c = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &c), SQLITE_OK);
        db::exec_batch(c, "PRAGMA journal_mode = WAL; CREATE TABLE t (x); INSERT INTO t VALUES (1)");
        sqlite3_close(c);
    }
    auto count_through = [&](const char* vfs) {
        sqlite3* c = nullptr;
        int rc = sqlite3_open_v2(file.c_str(), &c, SQLITE_OPEN_READONLY, vfs);
        if (rc == SQLITE_OK) rc = sqlite3_exec(c, "SELECT COUNT(*) FROM t", nullptr, nullptr, nullptr);
        sqlite3_close(c);
        return rc;
    };
    const char* paced = db::paced_vfs("unix-none");
    ASSERT_STRNE(paced, "unix-none");
    EXPECT_EQ(count_through(paced), count_through("unix-none"));
    EXPECT_EQ(count_through(db::paced_vfs(nullptr)), SQLITE_OK);
}

TEST(BackupPath, DatabaseInTheWorkingDirectory) {
    fx::TempDir dir;
    auto cwd = fs::current_path();
    fs::current_path(dir.path);
    db::Conn* c = db::open_connection("gym.db");
    db::exec_batch(c, "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    std::string got;
    EXPECT_NO_THROW(got = sys::make_backup(c, "gym.db", "auto"));
    db::close_connection(c);
    fs::current_path(cwd);
    EXPECT_EQ(got, "backups/gym-" + db::today_str() + "-auto.db");
    EXPECT_TRUE(fs::is_regular_file(dir.path / got));
}

TEST(BackupPrivacy, CopiesCarryNoSessionsAndOnlyTheOwnerReadsThem) {
    mode_t old = umask(022);
    fx::TestApp app;
    std::string token = app.admin_token();
    app.user_token({"members:view"});
    ASSERT_EQ(app.count("SELECT COUNT(*) FROM sessions"), 2);
    fs::remove_all(app.state->db_path.parent_path() / "backups");  // made again, by the command
    fs::path file = app.call("backup_now", {{"token", token}}).get<std::string>();
    umask(old);

    EXPECT_EQ(probe_in(file), "");  // a sound database
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &c, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(db::q_i64(c, "SELECT COUNT(*) FROM sessions"), 0);
    EXPECT_GT(db::q_i64(c, "SELECT COUNT(*) FROM users"), 0);
    sqlite3_close(c);
    {
        // Not even in the file's free pages.
        std::ifstream f(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), {});
        EXPECT_EQ(bytes.find(token), std::string::npos);
    }
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM sessions"), 2);  // the live ones stay
    // The live session still works: the copy was cleared, not the database.
    EXPECT_TRUE(app.raw("check_session", {{"token", token}}).ok);

    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (auto& e : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(e.path().extension(), ".db") << "left behind: " << e.path();
}

// ---- backups beside the commands --------------------------------------------------------

// Bytes 18 and 19 of a database file: 1 1 in the rollback journal.
std::string header_modes(const fs::path& db) {
    std::ifstream in(db, std::ios::binary);
    char b[20] = {};
    in.read(b, sizeof b);
    return std::to_string(int(b[18])) + " " + std::to_string(int(b[19]));
}

int64_t count_in(const fs::path& file, const std::string& sql) {
    sqlite3* c = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &c, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    int64_t n = db::q_i64(c, sql);
    sqlite3_close(c);
    return n;
}

// The checks every backup passes: a plain single file in the rollback journal, sound,
// without sessions, the owner's alone, nothing of the log beside it.
void expect_sound_backup(const fs::path& file) {
    EXPECT_EQ(probe_in(file), "");
    EXPECT_EQ(header_modes(file), "1 1");
    EXPECT_EQ(count_in(file, "SELECT COUNT(*) FROM sessions"), 0);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (auto& e : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(e.path().extension(), ".db") << "left in backups/: " << e.path();
}

// Holds every copy inside its snapshot until released.
struct HeldCopy {
    std::promise<void> inside, release;
    std::shared_future<void> released = release.get_future().share();
    HeldCopy() {
        db::set_copy_hook_for_tests([this] {
            inside.set_value();
            released.wait();
            return true;
        });
    }
    ~HeldCopy() { db::set_copy_hook_for_tests(nullptr); }
};

TEST(BackupBeside, WritesAndReadsGoOnWhileTheCopyRunsAndItHoldsOneSnapshot) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    app.call("add_member", {{"token", admin}, {"member", mt::member("M1")}});
    std::future<dispatch::Reply> backup;
    {
        HeldCopy held;
        auto inside = held.inside.get_future();
        backup = std::async(std::launch::async, [&] { return app.raw("backup_now", {{"token", admin}}); });
        ASSERT_EQ(inside.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // Mid-copy: the door reads, a member registers, a check-in is written.
        auto work = std::async(std::launch::async, [&] {
            EXPECT_EQ(app.call("get_member_by_qr", {{"token", admin}, {"code", "M1"}})["id"], "M1");
            app.call("add_member", {{"token", admin}, {"member", mt::member("M2")}});
            app.call("log_checkin", {{"token", admin}, {"memberId", "M2"}, {"method", "qr"}});
            return app.call("get_members", {{"token", admin}}).size();
        });
        ASSERT_TRUE(rt::ready_within(work, 10'000)) << "a command waited for the backup";
        EXPECT_EQ(work.get(), 2u);
        EXPECT_FALSE(rt::ready_within(backup, 0));
        held.release.set_value();
        backup.wait();  // the hook is still running until the copy ends: keep it until then
    }
    auto r = backup.get();
    ASSERT_TRUE(r.ok) << r.text;
    const fs::path file = Json::parse(r.text).get<std::string>();
    expect_sound_backup(file);
    // The copy is the snapshot it began with.
    EXPECT_EQ(count_in(file, "SELECT COUNT(*) FROM members"), 1);
    EXPECT_EQ(count_in(file, "SELECT COUNT(*) FROM attendance_logs"), 0);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'backup'"), 1);
}

TEST(BackupBeside, AWriteInProgressNeitherHoldsTheCopyNorGetsIntoIt) {
    fx::TestApp app;
    rt::HeldWriter held(*app.state, "INSERT INTO settings (key, value) VALUES ('probe', 'uncommitted')");
    auto copy = std::async(std::launch::async, [&] { return sys::back_up(*app.state, "manual"); });
    ASSERT_TRUE(rt::ready_within(copy, 10'000)) << "the copy waited for the write";
    const fs::path file = copy.get();
    expect_sound_backup(file);
    EXPECT_EQ(probe_in(file), "");
}

TEST(BackupBeside, ACopyStoppedInsideTheEngineKeepsTheEarlierBackup) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    db::set_setting(app.conn(), "probe", "earlier");
    fs::path file = app.call("backup_now", {{"token", admin}}).get<std::string>();
    db::set_setting(app.conn(), "probe", "later");
    db::set_copy_hook_for_tests([] { return false; });  // the engine stops the copy
    std::string err = app.err("backup_now", {{"token", admin}});
    db::set_copy_hook_for_tests(nullptr);
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(probe_in(file), "earlier");
    for (auto& e : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(e.path().extension(), ".db") << "left in backups/: " << e.path();
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'backup'"), 1);
}

TEST(DailyBackup, RunsBesideTheCommandsAndAStoppingStateWaitsForIt) {
    fx::TempDir dir;
    const fs::path db = dir.path / "gym.db";
    std::string admin;
    {
        auto st = app::open_state(db, app::DailyBackup::Later);
        EXPECT_FALSE(fs::exists(dir.path / "backups"));
        HeldCopy held;
        auto inside = held.inside.get_future();
        app::start_daily_backup(*st);
        ASSERT_EQ(inside.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // The host serves meanwhile.
        auto r = dispatch::dispatch_command(*st, "needs_setup", "{}");
        ASSERT_TRUE(r && r->ok);
        EXPECT_EQ(r->text, "true");
        r = dispatch::dispatch_command(*st, "set_language", R"({"lang":"en"})");
        ASSERT_TRUE(r && r->ok);
        // A host that stops waits for the backup.
        auto stopping = std::async(std::launch::async, [&] { st.reset(); });
        EXPECT_FALSE(rt::ready_within(stopping, 300)) << "the state closed under the backup";
        held.release.set_value();
        ASSERT_TRUE(rt::ready_within(stopping, 10'000));
    }
    const fs::path file = dir.path / "backups" / ("gym-" + db::today_str() + "-auto.db");
    expect_sound_backup(file);
    auto st = app::open_state(db, app::DailyBackup::Later);
    EXPECT_EQ(db::get_setting(st->db.unlocked_conn(), "last_auto_backup"), db::today_str());
}

}  // namespace
