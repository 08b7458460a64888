// The writer in the write-ahead log and the readers beside it: which connection runs in
// which journal mode, reads answering beside a held writer in one snapshot, the bounded
// pool the photos share, the checks on what a reader prepares, abnormal ends on either
// side, checkpoints away from the committing command, and stopping.
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <stdexcept>
#include <vector>

#include "auth/ctx.hpp"
#include "db/shared.hpp"
#include "fixture.hpp"
#include "members/photo.hpp"
#include "members_util.hpp"
#include "readers_util.hpp"

namespace {

namespace fs = std::filesystem;

// Bytes 18 and 19 of a database file: 1 1 in the rollback journal, 2 2 in the log.
std::string header_modes(const fs::path& db) {
    std::ifstream in(db, std::ios::binary);
    char b[20] = {};
    in.read(b, sizeof b);
    return std::to_string(int(b[18])) + " " + std::to_string(int(b[19]));
}

std::string pragma(db::Conn* c, const std::string& name) {
    return db::query_row<std::string>(c, "PRAGMA " + name, {}, [](db::Stmt& s) {
        return sqlite3_column_type(s.raw(), 0) == SQLITE_INTEGER ? std::to_string(s.i64(0)) : s.text(0);
    });
}

// Standard error of this process, caught for the life of the object.
struct CapturedStderr {
    fx::TempDir dir;
    fs::path file = dir.path / "stderr.txt";
    int saved = ::dup(2);
    CapturedStderr() {
        std::fflush(stderr);
        FILE* f = std::fopen(file.c_str(), "w");
        ::dup2(::fileno(f), 2);
        std::fclose(f);
    }
    std::string text() {
        std::fflush(stderr);
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ~CapturedStderr() {
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
    }
};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// ---- commands of a table of our own, marked as the product's rows are ------------------

std::function<void()> g_between;  // run by count_twice between its two counts

// Two counts of the members in one command.
Json count_twice(AppState& st, std::string token) {
    auto ctx = auth::ctx(st, token);
    int64_t first = db::q_i64(ctx.conn(), "SELECT COUNT(*) FROM members");
    if (g_between) g_between();
    return Json::array({first, db::q_i64(ctx.conn(), "SELECT COUNT(*) FROM members")});
}

std::string g_sql;  // what `writes` runs on its connection
void writes(AppState& st, std::string token) {
    auto ctx = auth::ctx(st, token);
    db::exec_batch(ctx.conn(), g_sql);
}
// A write whose failure the handler swallows, as the audit helper does.
void writes_quietly(AppState& st, std::string token) {
    auto ctx = auth::ctx(st, token);
    db::log_audit(ctx.conn(), ctx.user_id, "probe", "test", std::nullopt, std::nullopt);
}

void crashes_on_reader(AppState& st, std::string token) {
    auto ctx = auth::ctx(st, token);
    db::q_i64(ctx.conn(), "SELECT COUNT(*) FROM members");
    throw std::logic_error("broken invariant");
}
void crashes_on_writer(AppState& st) {
    auto guard = st.db.lock();
    throw std::logic_error("broken invariant");
}

const std::vector<dispatch::Command>& table() {
    using dispatch::cmd;
    static const std::vector<dispatch::Command> t = [] {
        std::vector<dispatch::Command> v;
        v.push_back(cmd<&count_twice>("count_twice", "token").reads());
        v.push_back(cmd<&count_twice>("count_twice_on_writer", "token"));
        v.push_back(cmd<&writes>("writes", "token").reads());
        v.push_back(cmd<&writes_quietly>("writes_quietly", "token").reads());
        v.push_back(cmd<&crashes_on_reader>("crashes_on_reader", "token").reads());
        v.push_back(cmd<&crashes_on_writer>("crashes_on_writer").reads());
        return v;
    }();
    return t;
}

dispatch::Reply own(fx::TestApp& app, const std::string& name, const Json& args) {
    auto r = dispatch::dispatch_in(table(), *app.state, name, &args);
    return r ? *r : dispatch::Reply{false, "not found"};
}

// ---- journal modes --------------------------------------------------------------------

TEST(JournalModes, TheWriterRunsInTheLogEveryOtherConnectionInTheRollbackJournal) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    EXPECT_EQ(pragma(app.conn(), "journal_mode"), "wal");
    EXPECT_EQ(pragma(app.conn(), "synchronous"), "2");  // FULL
    EXPECT_EQ(pragma(app.conn(), "journal_size_limit"), std::to_string(db::JOURNAL_SIZE_LIMIT));
    EXPECT_EQ(header_modes(app.dir.path / "gym.db"), "2 2");

    // A backup is a plain single file in the rollback journal, without the sessions.
    fs::path copy = app.call("backup_now", {{"token", admin}}).get<std::string>();
    EXPECT_EQ(header_modes(copy), "1 1");
    for (const auto& e : fs::directory_iterator(app.dir.path / "backups"))
        EXPECT_TRUE(e.path().string().ends_with(".db")) << "left in backups/: " << e.path();
    db::Conn* b = db::open_connection(copy);
    EXPECT_EQ(pragma(b, "journal_mode"), "delete");
    EXPECT_EQ(db::q_i64(b, "SELECT COUNT(*) FROM sessions"), 0);
    EXPECT_GT(db::q_i64(b, "SELECT COUNT(*) FROM users"), 0);
    db::close_connection(b);

    // A connection of the helper on a new file, as the tests open theirs.
    db::Conn* other = db::open_connection(app.dir.path / "other.db");
    EXPECT_EQ(pragma(other, "journal_mode"), "delete");
    db::close_connection(other);
}

// A member added straight on the writer's connection.
void add_member_row(fx::TestApp& app, const std::string& id) {
    app.exec("INSERT INTO members (id, full_name, gender, phone_number, subscription_price, subscription_start_date, "
             "subscription_end_date) VALUES ('" + id + "', 'Row', 'male', '0', 0, '2025-01-01', '2025-02-01')");
}

TEST(JournalModes, WithoutSharedMemoryEveryCommandRunsOnTheWriterAsBefore) {
    CapturedStderr err;
    db::set_vfs_for_tests("unix-none");  // a file layer without shared memory: no log
    {
        fx::TestApp app;
        fx::TestApp again;  // the notice is given once per process
        std::string admin = app.admin_token();
        EXPECT_FALSE(app.state->db.wal());
        EXPECT_EQ(pragma(app.conn(), "journal_mode"), "delete");
        EXPECT_EQ(header_modes(app.dir.path / "gym.db"), "1 1");
        // A read command runs on the writer: no snapshot of its own, no reader lent.
        add_member_row(app, "M1");
        g_between = [&] { add_member_row(app, "M2"); };
        EXPECT_EQ(own(app, "count_twice", {{"token", admin}}).text, "[1,2]");
        g_between = nullptr;
        EXPECT_EQ(app.call("get_members", {{"token", admin}}).size(), 2u);
        EXPECT_EQ(app.state->db.readers()->open_count(), 0u);
    }
    db::set_vfs_for_tests(nullptr);
    EXPECT_EQ(occurrences(err.text(), "the write-ahead log is not available"), 1u) << err.text();
}

// ---- reads beside the writer ------------------------------------------------------------

TEST(Readers, AWriteGoesOnWhileAReadIsMidwayAndTheReadKeepsItsSnapshot) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    app.call("add_member", {{"token", admin}, {"member", mt::member("M1")}});
    int n = 1;
    // Between the two counts of one read command, a write command runs to its end (kept
    // outside, so that a write that must wait for the read fails the test, not hangs it).
    std::vector<std::future<dispatch::Reply>> writes;
    g_between = [&] {
        writes.push_back(std::async(std::launch::async, [&, id = mt::id("W", n++)] {
            return app.raw("add_member", {{"token", admin}, {"member", mt::member(id)}});
        }));
        ASSERT_TRUE(rt::ready_within(writes.back(), 10'000)) << "the write waited for the read";
        EXPECT_TRUE(writes.back().get().ok);
    };
    EXPECT_EQ(own(app, "count_twice", {{"token", admin}}).text, "[1,1]");
    EXPECT_EQ(own(app, "count_twice", {{"token", admin}}).text, "[2,2]");
    // The same command on the writer (which it holds) sees a change at once: the counts
    // can tell the two apart.
    g_between = [&] { add_member_row(app, "X1"); };
    EXPECT_EQ(own(app, "count_twice_on_writer", {{"token", admin}}).text, "[3,4]");
    g_between = nullptr;
    EXPECT_EQ(app.call("get_members", {{"token", admin}}).size(), 4u);
}

TEST(Readers, AtMostFourReadersForCommandsAndPhotosTogether) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    app.call("add_member", {{"token", admin}, {"member", mt::member("P1", "Photo", "male",
                                                                        {{"photo", "data:image/png;base64,iVBORw0KGgo="}})}});
    std::string addr = app.call("get_members", {{"token", admin}})[0]["photo"];
    db::Readers* pool = app.state->db.readers();
    ASSERT_NE(pool, nullptr);

    std::vector<std::future<dispatch::Reply>> reads;
    std::future<std::optional<members::PhotoImage>> photo;
    {
        rt::ReaderGate gate;
        for (int i = 0; i < 6; ++i)
            reads.push_back(std::async(std::launch::async, [&] { return app.raw("get_members", {{"token", admin}}); }));
        ASSERT_TRUE(gate.waiting(int(db::MAX_READERS)));
        members::PhotoServer photos(pool);
        auto q = addr.find('?'), k = addr.find("&k=");
        photo = std::async(std::launch::async, [&, q, k] {
            return photos.serve(addr.substr(0, q), addr.substr(q + 3, k - q - 3), addr.substr(k + 3));
        });
        EXPECT_FALSE(rt::ready_within(photo, 300)) << "a photo got a fifth reader";
        EXPECT_EQ(gate.waiting_now(), int(db::MAX_READERS));
        EXPECT_EQ(pool->open_count(), db::MAX_READERS);
        gate.open();
        for (auto& r : reads) EXPECT_TRUE(r.get().ok);
        EXPECT_TRUE(photo.get().has_value());
    }
    EXPECT_LE(pool->open_count(), db::MAX_READERS);
}

// ---- what a reader may prepare ----------------------------------------------------------

TEST(ReadChecks, AWriteOnAReaderStopsTheProgramWhetherOrNotItWouldChangeARow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* statements[] = {
        "INSERT INTO settings (key, value) VALUES ('probe', '1')",
        "UPDATE members SET notes = 'x' WHERE 0",
        "DELETE FROM settings WHERE key = 'no such key'",
        "CREATE TEMP TABLE scratch (x)",  // the temporary schema is writable on a reader
        "SELECT 1; UPDATE settings SET value = value WHERE 0",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        EXPECT_DEATH(
            {
                fx::TestApp app;
                std::string admin = app.admin_token();
                g_sql = sql;
                own(app, "writes", {{"token", admin}});
            },
            "a statement that writes was prepared on a read-only connection");
    }
}

TEST(ReadChecks, WithoutTheChecksAWriteRunsOnceMoreOnTheWriterAndIsSaid) {
    db::set_read_checks(false);
    CapturedStderr err;
    fx::TestApp app;
    std::string admin = app.admin_token();
    g_sql = "INSERT INTO settings (key, value) VALUES ('probe', '1')";
    auto r = own(app, "writes", {{"token", admin}});
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM settings WHERE key = 'probe'"), 1);
    // The reader's refusal is noticed even where the handler swallows it.
    r = own(app, "writes_quietly", {{"token", admin}});
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'probe'"), 1);
    db::set_read_checks(true);
    std::string text = err.text();
    EXPECT_EQ(occurrences(text, "writes tried to write on a read-only connection; it ran again on the writer"), 1u)
        << text;
    EXPECT_EQ(occurrences(text, "writes_quietly tried to write on a read-only connection"), 1u) << text;
}

// ---- abnormal ends ------------------------------------------------------------------------

TEST(Readers, AnAbnormalEndOnAReaderClosesItAndPoisonsNothingOnTheWriterItPoisons) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    db::Readers* pool = app.state->db.readers();
    app.call("get_members", {{"token", admin}});
    const size_t open = pool->open_count();
    ASSERT_GE(open, 1u);

    EXPECT_EQ(own(app, "crashes_on_reader", {{"token", admin}}).text, "broken invariant");
    EXPECT_FALSE(app.state->db.poisoned());
    EXPECT_EQ(pool->open_count(), open - 1) << "the reader of the failed command was lent again";
    app.call("add_member", {{"token", admin}, {"member", mt::member("M1")}});
    EXPECT_EQ(app.call("get_members", {{"token", admin}}).size(), 1u);

    EXPECT_EQ(own(app, "crashes_on_writer", Json::object()).text, "broken invariant");
    EXPECT_TRUE(app.state->db.poisoned());
    const std::string poisoned = "poisoned lock: another task failed inside";
    EXPECT_EQ(app.err("get_members", {{"token", admin}}), poisoned);
    EXPECT_EQ(app.err("needs_setup", Json::object()), poisoned);
    EXPECT_EQ(app.err("add_member", {{"token", admin}, {"member", mt::member("M2")}}), poisoned);
}

// ---- checkpoints and stopping ---------------------------------------------------------------

// gym.db by itself, copied without its log: what the checkpoints have put in it.
int64_t count_in_file_alone(const fs::path& db, const std::string& sql) {
    fx::TempDir alone;
    fs::copy_file(db, alone.path / "gym.db");
    db::Conn* c = db::open_connection(alone.path / "gym.db");
    int64_t n = db::q_i64(c, sql);
    db::close_connection(c);
    return n;
}

TEST(Checkpoints, ALargeCommitIsCopiedIntoTheFileByTheCheckpointerWhileTheProgramRuns) {
    fx::TestApp app;
    const fs::path db = app.dir.path / "gym.db";
    db::Checkpointer* ck = app.state->db.checkpointer();
    ASSERT_NE(ck, nullptr);
    const int64_t runs = ck->runs();
    // About 1,500 pages in one commit, on the writer as a command writes.
    app.exec("CREATE TABLE bulk (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
             "INSERT INTO bulk SELECT randomblob(3000) FROM n");
    for (int i = 0; i < 1000 && ck->runs() == runs; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(ck->runs(), runs) << "no checkpoint ran";
    EXPECT_EQ(count_in_file_alone(db, "SELECT COUNT(*) FROM bulk"), 1500);
    EXPECT_TRUE(fs::exists(db.string() + "-wal"));  // the program still runs in the log
}

TEST(Checkpoints, SmallCommitsAddingUpToTheThresholdAreCopiedIntoTheFile) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    const fs::path db = app.dir.path / "gym.db";
    db::Checkpointer* ck = app.state->db.checkpointer();
    const int64_t runs = ck->runs();
    // A page or so each, as the front desk's commits are.
    for (int i = 0; i < db::Checkpointer::CHECKPOINT_PAGES + 200; ++i)
        app.call("set_qr_card_fee", {{"token", admin}, {"fee", 10 + i}});
    for (int i = 0; i < 1000 && ck->runs() == runs; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(ck->runs(), runs) << "no checkpoint ran";
    EXPECT_GE(count_in_file_alone(db, "SELECT CAST(value AS INTEGER) FROM settings WHERE key = 'qr_card_fee'"),
              10 + db::Checkpointer::CHECKPOINT_PAGES / 2);
}

TEST(Stopping, ClosesAfterTheReadsInFlightAndLeavesGymDbHoldingEveryCommit) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    const fs::path db = app.dir.path / "gym.db";
    for (int i = 0; i < 5; ++i) app.call("add_member", {{"token", admin}, {"member", mt::member(mt::id("M", i))}});
    ASSERT_EQ(count_in_file_alone(db, "SELECT COUNT(*) FROM members"), 0) << "the commits are in the log yet";

    std::future<dispatch::Reply> read;
    {
        rt::ReaderGate gate;
        read = std::async(std::launch::async, [&] { return app.raw("get_members", {{"token", admin}}); });
        ASSERT_TRUE(gate.waiting(1));
        // The state is stopped while the read holds its reader: the stop waits for it.
        auto stopping = std::async(std::launch::async, [&] { app.state->db.stop(); });
        EXPECT_FALSE(rt::ready_within(stopping, 300)) << "the stop did not wait for the read";
        gate.open();
        stopping.get();
    }
    auto r = read.get();
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(Json::parse(r.text).size(), 5u);
    app.state.reset();
    EXPECT_FALSE(fs::exists(db.string() + "-wal"));
    EXPECT_FALSE(fs::exists(db.string() + "-shm"));
    EXPECT_EQ(count_in_file_alone(db, "SELECT COUNT(*) FROM members"), 5);
}

}  // namespace
