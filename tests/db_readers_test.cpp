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

#include "auth/auth.hpp"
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
    fx::CapturedStderr err;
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

// A member with a photo, and the photo's path, v and k as a request carries them.
struct PhotoRequest {
    std::string path, v, k;
};
PhotoRequest add_member_with_photo(fx::TestApp& app, const std::string& admin, const std::string& id) {
    app.call("add_member", {{"token", admin},
                            {"member", mt::member(id, "Photo", "male", {{"photo", "data:image/png;base64,iVBORw0KGgo="}})}});
    std::string addr = app.call("get_member_by_qr", {{"token", admin}, {"code", id}})["photo"];
    auto q = addr.find('?'), k = addr.find("&k=");
    return {addr.substr(0, q), addr.substr(q + 3, k - q - 3), addr.substr(k + 3)};
}

// The product's waits, whatever a test set.
struct ReadWaits {
    ReadWaits(int reader_ms, int place_ms) {
        db::set_read_waits_for_tests(std::chrono::milliseconds(reader_ms), std::chrono::milliseconds(place_ms));
    }
    ~ReadWaits() { db::set_read_waits_for_tests({}, {}); }
};

// ---- the lanes ---------------------------------------------------------------------------

TEST(Lanes, ShortReadsAndPhotosAnswerWhileLongReadsFillTheirPlaces) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    PhotoRequest photo = add_member_with_photo(app, admin, "P1");
    members::PhotoServer photos(app.state->db.readers());
    ReadWaits waits(5000, 300);

    std::vector<std::future<dispatch::Reply>> lists;
    {
        rt::ReaderGate gate(db::Lane::Long);
        for (int i = 0; i < 4; ++i)
            lists.push_back(std::async(std::launch::async, [&] { return app.raw("get_members", {{"token", admin}}); }));
        // Two long reads hold their readers; the two others wait for a place.
        ASSERT_TRUE(gate.waiting(int(db::LONG_READS)));
        EXPECT_EQ(app.state->db.long_reads(), db::LONG_READS);
        const std::pair<const char*, Json> door[] = {
            {"get_member_by_qr", {{"token", admin}, {"code", "P1"}}},
            {"get_member_by_qr", {{"token", admin}, {"code", "0100P1"}}},
            {"check_session", {{"token", admin}}},
            {"get_settings", {{"token", admin}}},
            {"needs_setup", Json::object()},
            {"get_language", Json::object()},
            {"get_branding", Json::object()},
        };
        for (const auto& [name, args] : door) {
            auto r = std::async(std::launch::async, [&, name = name, args = args] { return app.raw(name, args); });
            ASSERT_TRUE(rt::ready_within(r, 10'000)) << name << " queued behind the long reads";
            auto reply = r.get();
            EXPECT_TRUE(reply.ok) << name << ": " << reply.text;
        }
        auto image = std::async(std::launch::async, [&] { return photos.serve(photo.path, photo.v, photo.k); });
        ASSERT_TRUE(rt::ready_within(image, 10'000)) << "the photo queued behind the long reads";
        EXPECT_TRUE(image.get().has_value());
        EXPECT_EQ(gate.waiting_now(), int(db::LONG_READS));
        // The long reads past the bound answer busy once their wait is over, never hang.
        int busy = 0;
        for (int i = 0; i < 500 && busy < 4 - int(db::LONG_READS); ++i) {
            for (auto& l : lists) {
                if (!l.valid() || !rt::ready_within(l, 0)) continue;
                EXPECT_EQ(l.get().text, db::busy_text());
                ++busy;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(busy, 4 - int(db::LONG_READS));
        gate.open();
    }
    for (auto& l : lists) {
        if (!l.valid()) continue;
        EXPECT_TRUE(l.get().ok);
    }
    EXPECT_EQ(app.state->db.long_reads(), 0u);
}

TEST(Lanes, AFullPoolAnswersBusyAfterItsWaitAndTheDoorWorksAgainAfter) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    PhotoRequest photo = add_member_with_photo(app, admin, "P1");
    db::Readers* pool = app.state->db.readers();
    members::PhotoServer photos(pool);
    ReadWaits waits(300, 300);

    std::vector<std::future<dispatch::Reply>> held;
    {
        rt::ReaderGate gate;  // every reader lent
        for (int i = 0; i < 2; ++i) {
            held.push_back(std::async(std::launch::async, [&] { return app.raw("get_members", {{"token", admin}}); }));
            held.push_back(std::async(std::launch::async, [&] {
                return app.raw("get_member_by_qr", {{"token", admin}, {"code", "P1"}});
            }));
        }
        ASSERT_TRUE(gate.waiting(int(db::MAX_READERS)));
        EXPECT_EQ(pool->open_count(), db::MAX_READERS);
        EXPECT_EQ(app.err("get_member_by_qr", {{"token", admin}, {"code", "P1"}}),
                  "BUSY:The program is busy right now, try again in a moment");
        EXPECT_FALSE(photos.serve(photo.path, photo.v, photo.k).has_value());  // initials, never a hang
        // The language switch needs no reader; the refusal follows it.
        app.call("set_language", {{"lang", "ar"}});
        EXPECT_EQ(app.err("needs_setup"), "BUSY:البرنامج مشغول دلوقتي، حاول تاني بعد لحظة");
        gate.open();
    }
    for (auto& h : held) EXPECT_TRUE(h.get().ok);
    EXPECT_TRUE(app.call("get_member_by_qr", {{"token", admin}, {"code", "P1"}}).is_object());
    EXPECT_TRUE(photos.serve(photo.path, photo.v, photo.k).has_value());
    app.call("set_language", {{"lang", "en"}});
}

// The place of a long read goes with its reply: the host drops it once the reply is sent.
TEST(Lanes, ALongReadKeepsItsPlaceUntilItsReplyIsDropped) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    app.call("add_member", {{"token", admin}, {"member", mt::member("M1")}});
    ReadWaits waits(5000, 300);
    std::vector<dispatch::Reply> kept;
    for (size_t i = 0; i < db::LONG_READS; ++i) {
        kept.push_back(app.raw("get_members", {{"token", admin}}));
        ASSERT_TRUE(kept.back().ok);
        EXPECT_NE(kept.back().hold, nullptr);
    }
    EXPECT_EQ(app.err("get_dashboard", {{"token", admin}}), db::busy_text());
    EXPECT_EQ(app.call("get_member_by_qr", {{"token", admin}, {"code", "M1"}})["id"], "M1");
    auto write = app.raw("add_member", {{"token", admin}, {"member", mt::member("M2")}});
    EXPECT_TRUE(write.ok);
    EXPECT_EQ(write.hold, nullptr);
    kept.pop_back();
    EXPECT_EQ(app.call("get_members", {{"token", admin}}).size(), 2u);
}

TEST(Readers, AReaderIsGivenBackWhateverThePhotoReadThrows) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    PhotoRequest photo = add_member_with_photo(app, admin, "P1");
    db::Readers* pool = app.state->db.readers();
    members::PhotoServer photos(pool);
    ReadWaits waits(300, 300);
    members::set_photo_read_hook_for_tests([] { throw std::logic_error("not a command error"); });
    for (size_t i = 0; i < db::MAX_READERS + 2; ++i) {
        EXPECT_THROW(photos.serve(photo.path, photo.v, photo.k), std::logic_error);
        EXPECT_EQ(pool->lent_count(), 0u) << "throw " << i;
    }
    members::set_photo_read_hook_for_tests(nullptr);
    EXPECT_TRUE(photos.serve(photo.path, photo.v, photo.k).has_value());
    EXPECT_TRUE(app.call("get_member_by_qr", {{"token", admin}, {"code", "P1"}}).is_object());
}

// ---- sessions on the snapshot -----------------------------------------------------------

TEST(SessionOnTheSnapshot, ReadsAnswerWhileAWriteHoldsTheWriterAndRenewLater) {
    fx::FixedClock clock(1'750'000'000'000);
    fx::TestApp app;
    std::string admin = app.admin_token();
    PhotoRequest photo = add_member_with_photo(app, admin, "P1");
    // Due for renewal: a minute and more since the last one.
    const int64_t due = clock.now + auth::SESSION_LIFETIME_MS - 120'000;
    app.exec("UPDATE sessions SET expires_at = " + std::to_string(due));
    {
        rt::HeldWriter held(*app.state, "INSERT INTO settings (key, value) VALUES ('held', '1')");
        const std::pair<const char*, Json> reads[] = {
            {"get_member_by_qr", {{"token", admin}, {"code", "P1"}}},
            {"check_session", {{"token", admin}}},
            {"get_members", {{"token", admin}}},
            {"get_dashboard", {{"token", admin}, {"tzOffset", 120}}},
            {"get_settings", {{"token", admin}}},
            {"needs_setup", Json::object()},
            {"get_language", Json::object()},
        };
        for (const auto& [name, args] : reads) {
            auto r = std::async(std::launch::async, [&, name = name, args = args] { return app.raw(name, args); });
            ASSERT_TRUE(rt::ready_within(r, 10'000)) << name << " waited for the write";
            auto reply = r.get();
            EXPECT_TRUE(reply.ok) << name << ": " << reply.text;
            // The write in progress is not in the read's snapshot.
            if (std::string(name) == "get_settings") {
                EXPECT_FALSE(Json::parse(reply.text).contains("held"));
            }
        }
        // Nothing was renewed while the writer was busy (read on a connection of our own).
        db::Conn* own = db::open_connection(app.state->db_path);
        EXPECT_EQ(db::q_i64(own, "SELECT MAX(expires_at) FROM sessions"), due);
        db::close_connection(own);
    }
    // With the writer free the next read renews, and still answers.
    EXPECT_TRUE(app.call("get_member_by_qr", {{"token", admin}, {"code", "P1"}}).is_object());
    EXPECT_EQ(app.count("SELECT MAX(expires_at) FROM sessions"), clock.now + auth::SESSION_LIFETIME_MS);
}

// A read resolves its session in the snapshot it reads from: what was committed before
// it began is seen (a sign-out, a grant taken away), what is committed after is not.
Json session_then_reads(AppState& st, std::string token) {
    auto ctx = auth::ctx(st, token);
    if (g_between) g_between();
    return Json::array({db::q_i64(ctx.conn(), "SELECT COUNT(*) FROM sessions WHERE token = ?1", {token}),
                        ctx.can("members", "view")});
}
const std::vector<dispatch::Command>& session_table() {
    static const std::vector<dispatch::Command> t = [] {
        std::vector<dispatch::Command> v;
        v.push_back(dispatch::cmd<&session_then_reads>("session_then_reads", "token").reads());
        return v;
    }();
    return t;
}

TEST(SessionOnTheSnapshot, ChangesBeforeTheReadAreSeenChangesAfterAreNot) {
    fx::TestApp app;
    std::string uid;
    std::string token = app.user_token({"members:view"}, "all", false, &uid);
    const Json args = {{"token", token}};
    auto run = [&] { return dispatch::dispatch_in(session_table(), *app.state, "session_then_reads", &args); };
    // Signed out and its grants taken away while the read runs: the read goes on as it began.
    g_between = [&] {
        auto w = std::async(std::launch::async, [&] {
            app.exec("DELETE FROM role_permissions WHERE role_id IN (SELECT role_id FROM user_roles WHERE user_id = '" +
                     uid + "')");
            return app.raw("logout", {{"token", token}});
        });
        ASSERT_TRUE(rt::ready_within(w, 10'000)) << "the sign-out waited for the read";
        EXPECT_TRUE(w.get().ok);
    };
    auto r = run();
    g_between = nullptr;
    ASSERT_TRUE(r && r->ok) << (r ? r->text : "");
    EXPECT_EQ(r->text, "[1,true]");
    // Committed before the next read: seen.
    r = run();
    EXPECT_EQ(r->text, "SESSION_INVALID");
    const std::string again(64, 'a');
    app.exec("INSERT INTO sessions VALUES ('" + again + "', '" + uid + "', 9000000000000000, 0)");
    EXPECT_EQ(app.call("check_permission", {{"token", again}, {"resource", "members"}, {"action", "view"}}), false);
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
    fx::CapturedStderr err;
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
    // A pass may already have run at a pause among the commits (a slow build makes pauses):
    // wait for the one that copies the later commits too.
    auto in_file = [&] {
        return count_in_file_alone(db, "SELECT CAST(value AS INTEGER) FROM settings WHERE key = 'qr_card_fee'");
    };
    const int64_t wanted = 10 + db::Checkpointer::CHECKPOINT_PAGES / 2;
    for (int i = 0; i < 1000 && (ck->runs() == runs || in_file() < wanted); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(ck->runs(), runs) << "no checkpoint ran";
    EXPECT_GE(in_file(), wanted);
}

int64_t wal_size(const fs::path& db) {
    std::error_code ec;
    auto n = fs::file_size(db.string() + "-wal", ec);
    return ec ? -1 : int64_t(n);
}

// True once `done` holds, looked at every 20 ms for at most 10 s.
template <class F>
bool eventually(F done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// `pages` pages of 4 KB in one commit, on the writer as a command writes.
void bulk_commit(fx::TestApp& app, int pages) {
    app.exec("CREATE TABLE IF NOT EXISTS bulk (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
             "WHERE i < " + std::to_string(pages) + ") INSERT INTO bulk SELECT randomblob(3900) FROM n");
}

TEST(Checkpoints, OnceTheWritesStopALongLogIsCopiedAndCutWhenNoReaderHoldsIt) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    const fs::path db = app.dir.path / "gym.db";
    db::Checkpointer* ck = app.state->db.checkpointer();
    const int64_t cuts = ck->truncations();
    std::future<dispatch::Reply> read;
    {
        rt::ReaderGate gate;
        read = std::async(std::launch::async, [&] { return app.raw("get_members", {{"token", admin}}); });
        ASSERT_TRUE(gate.waiting(1));
        // Past the log's limit, short of the bound that has it cut while writes go on.
        bulk_commit(app, 4500);
        ASSERT_GT(wal_size(db), db::JOURNAL_SIZE_LIMIT);
        // The writes have stopped, but a reader is lent: what it might need stays.
        std::this_thread::sleep_for(db::Checkpointer::IDLE_MS + std::chrono::milliseconds(500));
        EXPECT_EQ(ck->truncations(), cuts);
        EXPECT_GT(wal_size(db), db::JOURNAL_SIZE_LIMIT);
        gate.open();
    }
    EXPECT_TRUE(read.get().ok);
    EXPECT_TRUE(eventually([&] { return ck->truncations() > cuts; }));
    EXPECT_EQ(wal_size(db), 0);
    EXPECT_EQ(count_in_file_alone(db, "SELECT COUNT(*) FROM bulk"), 4500);
    // The program goes on in the log as before.
    app.call("add_member", {{"token", admin}, {"member", mt::member("M1")}});
    EXPECT_EQ(app.call("get_members", {{"token", admin}}).size(), 1u);
}

TEST(Checkpoints, ALogPastItsBoundIsCutWhileTheWritesGoOnOnceTheReadsEnd) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    const fs::path db = app.dir.path / "gym.db";
    db::Checkpointer* ck = app.state->db.checkpointer();
    const int64_t cuts = ck->truncations();
    // Small commits far closer together than the idle moment: the writes never stop.
    int fee = 0;
    auto write_a_while = [&](int n) {
        for (int i = 0; i < n; ++i) {
            app.call("set_qr_card_fee", {{"token", admin}, {"fee", ++fee}});
            std::this_thread::sleep_for(db::Checkpointer::QUIET_MS / 2);
        }
    };
    std::future<dispatch::Reply> read;
    {
        rt::ReaderGate gate(db::Lane::Long);
        read = std::async(std::launch::async, [&] { return app.raw("get_members", {{"token", admin}}); });
        ASSERT_TRUE(gate.waiting(1));
        bulk_commit(app, db::Checkpointer::RESTART_PAGES + 500);
        write_a_while(40);
        EXPECT_EQ(ck->truncations(), cuts) << "cut under a read in flight";
        gate.open();
    }
    EXPECT_TRUE(read.get().ok);
    for (int i = 0; i < 100 && ck->truncations() == cuts; ++i) write_a_while(5);
    EXPECT_GT(ck->truncations(), cuts);
    EXPECT_LT(wal_size(db), db::JOURNAL_SIZE_LIMIT);
    EXPECT_EQ(count_in_file_alone(db, "SELECT COUNT(*) FROM bulk"), db::Checkpointer::RESTART_PAGES + 500);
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
