#pragma once
// The database as the commands share it: one writer connection behind one process-wide
// mutex, and beside it a small pool of read-only connections. With the write-ahead log,
// a command whose row marks it as a read runs on a reader, in one snapshot, while writes
// go on; without the log every command runs on the writer, one at a time.
//
// Reads come in two lanes. A short read (a handful of rows: the door's lookups, photos,
// settings) takes any idle reader. A long read (lists, reports, dashboards) first takes
// one of LONG_READS places, which it keeps until the host has sent its reply: so there
// are always readers left for the short ones, and no more than LONG_READS large replies
// are built or waiting to be sent at a time. Every wait has a limit; past it the command
// answers busy_text().
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/db.hpp"
#include "db/lane.hpp"

namespace db {

class Shared;

inline constexpr size_t MAX_READERS = 4;
// Long reads at once, from their start until their reply is sent.
inline constexpr size_t LONG_READS = 2;
// Long reads waiting for a place at most; one more answers busy at once. A waiting read
// holds a thread of its host, and the door's requests need some.
inline constexpr size_t LONG_READS_WAITING = 16;
// The log file is cut back to this size whenever it starts over.
inline constexpr int64_t JOURNAL_SIZE_LIMIT = 16 * 1024 * 1024;

// How long a read waits for a reader, and a long read for its place, before it answers
// busy_text().
std::chrono::milliseconds reader_wait();
std::chrono::milliseconds long_read_wait();

// "BUSY:" and, in the message language, that the program is busy and the caller should
// try again: the answer of a read that waited its limit for a reader or a place.
std::string busy_text();

// Holds the writer's mutex for the rest of a command (or less, see auth::ctx). Released
// on every path; when it is released while an exception unwinds, the dispatcher decides
// whether that was an abnormal end (anything but CommandError), which poisons the mutex
// for good.
class Guard {
public:
    explicit Guard(Shared& s);
    ~Guard();
    Guard(Guard&& o) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    Conn* conn() const { return conn_; }
private:
    Shared* s_;
    Conn* conn_;
    int uncaught_;
};

// Read-only connections to one file, at most `max` lent at a time; the read commands and
// the photo hosts share them. Safe to use from any number of threads.
class Readers {
public:
    Readers(std::filesystem::path path, size_t max);
    ~Readers();
    Readers(const Readers&) = delete;
    Readers& operator=(const Readers&) = delete;

    // An idle connection, or a new one while fewer than `max` are open; waits while all are
    // lent, at most `wait`, then throws CommandError(busy_text()). Nothing when the file
    // cannot be opened or the pool is closed.
    Conn* acquire(std::chrono::milliseconds wait);
    void give_back(Conn* c);
    // After an abnormal end: the connection is closed and its place freed.
    void discard(Conn* c);
    // Waits until every lent connection is back, then closes them all; acquire() gives
    // nothing from then on.
    void close();
    size_t open_count();
    size_t lent_count();
    // Run (outside the pool's lock) whenever a connection comes back. Set before the pool
    // is used.
    void on_return(std::function<void()> f) { on_return_ = std::move(f); }

private:
    void told();  // runs on_return_ for one return, then counts it told
    std::filesystem::path path_;
    size_t max_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Conn*> idle_;
    size_t open_ = 0;  // idle and lent
    size_t telling_ = 0;  // returns whose on_return_ has not finished
    bool closed_ = false;
    std::function<void()> on_return_;
};

// One reader lent from the pool, given back when this is dropped, on every path: closed
// instead when it was marked unsound or is left inside a transaction or with a statement
// open (either would keep its snapshot).
class LentReader {
public:
    LentReader() = default;
    // Waits for a reader as Readers::acquire does; conn() is nothing when none can be had.
    LentReader(Readers* pool, std::chrono::milliseconds wait);
    ~LentReader() { reset(); }
    LentReader(LentReader&& o) noexcept;
    LentReader& operator=(LentReader&& o) noexcept;
    LentReader(const LentReader&) = delete;
    LentReader& operator=(const LentReader&) = delete;

    Conn* conn() const { return conn_; }
    explicit operator bool() const { return conn_ != nullptr; }
    void unsound() { sound_ = false; }
    void reset();

private:
    Readers* pool_ = nullptr;
    Conn* conn_ = nullptr;
    bool sound_ = true;
};

class CommandScope;

// The connection one command works on: the writer under its mutex, or a reader inside a
// read transaction. A reader's snapshot ends, and the reader goes back to the pool, when
// the Lent is dropped; when it is dropped by an exception, the dispatcher settles it.
class Lent {
public:
    explicit Lent(Guard g) : guard_(std::move(g)), conn_(guard_->conn()) {}
    Lent(CommandScope& scope, Conn* reader);
    Lent(Lent&& o) noexcept;
    ~Lent();
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    Lent& operator=(Lent&&) = delete;
    Conn* conn() const { return conn_; }
    bool on_reader() const { return scope_ != nullptr; }

private:
    std::optional<Guard> guard_;
    CommandScope* scope_ = nullptr;
    Conn* conn_;
    int uncaught_ = 0;
};

// Copies the log into the database file away from the committing command, on a thread and
// a connection of its own, and keeps the log short. Its passes copy and sync gym.db; a
// commit whose own sync meets one waits for the disk, so they run when nobody commits
// where they can:
// - at a pause in the writes (no commit for QUIET_MS, as between the door's check-ins),
//   a passive pass once QUIET_PAGES have come since the last one;
// - while writes go on without a pause, a passive pass whenever a commit leaves
//   CHECKPOINT_PAGES more in the log than the last pass saw (it waits for nobody, and
//   nobody waits for it);
// - once the writes stop (no commit for IDLE_MS), a pass copies what is left; and when, besides,
//   no reader is lent and the log has outgrown JOURNAL_SIZE_LIMIT, the log is truncated,
//   under the writer's mutex if it is free at once;
// - a log that reaches RESTART_PAGES while writes go on is truncated all the same: new long
//   reads wait for a moment (at most DRAIN_MS), the reads in flight end, and the truncation
//   takes the writer's mutex for the few pages left. Not while a snapshot outside the pool
//   (a backup's copy) is open, which the log has to keep.
// A truncation never waits for a reader: one that meets a reader gives up and is tried
// again.
class Checkpointer {
public:
    static constexpr int CHECKPOINT_PAGES = 1000;
    static constexpr int RESTART_PAGES = 6000;  // about 24 MB of log
    static constexpr int QUIET_PAGES = 256;
    static constexpr std::chrono::milliseconds QUIET_MS{100};
    static constexpr std::chrono::milliseconds IDLE_MS{1000};
    static constexpr std::chrono::milliseconds DRAIN_MS{2000};

    Checkpointer(Shared& shared, const std::filesystem::path& path);
    ~Checkpointer();  // stops and closes its connection
    // After a commit on the writer, with the pages the log now holds.
    void committed(int pages_in_log);
    // A reader came back to the pool.
    void reader_returned();
    int64_t runs() const { return runs_; }            // passes
    int64_t truncations() const { return truncations_; }

private:
    void run();
    bool passive();                        // true when it copied the whole log
    bool truncate(bool wait_for_writer);   // true when the log was cut to nothing
    bool drain_and_truncate();
    bool settle();
    Shared& shared_;
    Conn* conn_ = nullptr;
    int limit_frames_ = 0;  // frames in a log of JOURNAL_SIZE_LIMIT bytes
    std::mutex mu_;
    std::condition_variable cv_;
    bool due_ = false, stop_ = false;
    bool wrote_since_settle_ = false;  // a commit since the writes last stopped
    bool quiet_seen_ = false;          // the pause after the last commit was looked at
    bool retry_idle_ = false;        // settling after the writes stopped is not finished
    bool reader_back_ = false;       // a reader came back since it was last looked at
    bool draining_ = false;
    bool cut_wanted_ = false;        // a cut while the writes go on failed: tried again at cut_at_
    std::chrono::steady_clock::time_point last_commit_{}, retry_at_{}, cut_at_{};
    std::atomic<int64_t> runs_{0}, truncations_{0};
    std::atomic<int> seen_{0};   // pages in the log at the last pass
    std::atomic<int> pages_{0};  // pages in the log after the last commit
    std::thread thread_;
};

class Shared {
public:
    // Every command on this one connection (a memory database, a connection of a test).
    explicit Shared(Conn* writer) : conn_(writer) {}
    // The writer of a file; `wal` when it runs in the write-ahead log.
    Shared(Conn* writer, const std::filesystem::path& path, bool wal);
    ~Shared();
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    // Waits for the writer's mutex; throws "poisoned lock: another task failed inside" once broken.
    Guard lock();
    // The writer's mutex if it is free at once; nothing while a command holds it. Refuses
    // like lock() once broken.
    std::optional<Guard> try_lock();
    // The connection for the running command's own work: a reader snapshot when its row
    // marks it as a read and the log is on, else the writer under its mutex. Refuses like
    // lock() once the writer is poisoned.
    Lent lend();
    // True when the running command reads beside the writer (lend() gives a reader).
    bool reading() const;
    Conn* unlocked_conn() const { return conn_; }   // start-up and tests only
    bool wal() const { return wal_; }
    // The read-only pool (photos use it in either journal mode); nothing for a connection
    // without a file of its own.
    Readers* readers() { return readers_ ? &*readers_ : nullptr; }
    Checkpointer* checkpointer() { return checkpointer_ ? &*checkpointer_ : nullptr; }

    // A long read's place, kept until the returned token is dropped (the host drops it once
    // the reply is sent). Waits at most the long-read limit, then throws
    // CommandError(busy_text()).
    std::shared_ptr<void> enter_long_read();
    // While held, new long reads wait (the checkpointer's drain). Returns at once.
    void hold_long_reads(bool on);
    size_t long_reads() const;

    // A read-only connection of its own on the file, outside the pool and outside any
    // transaction (a backup copies the file from it). Counted while open: the log keeps
    // what its snapshot needs, and the checkpointer does not drain for it.
    class SideReader {
    public:
        explicit SideReader(Shared& s);
        ~SideReader();
        SideReader(const SideReader&) = delete;
        SideReader& operator=(const SideReader&) = delete;
        // VACUUM INTO the (existing, empty) file at `target`: a compacted copy of one
        // snapshot, in the rollback journal. Throws CommandError with the engine's text.
        void copy_into(const std::filesystem::path& target);
    private:
        Shared& s_;
        Conn* conn_ = nullptr;
    };
    int side_readers() const { return side_readers_; }
    const std::filesystem::path& path() const { return path_; }

    // Stopping, in this order: stop() closes the checkpointer and the readers, after the
    // reads in flight; close_writer() closes the writer last, so that its close copies
    // the log into the file and removes the -wal and -shm files.
    void stop();
    void close_writer();

    // Called by the dispatcher after a handler ended.
    void ended_ordinarily();
    void ended_abnormally();
    bool poisoned() const { return poisoned_; }

private:
    friend class Guard;
    friend class Checkpointer;
    Conn* conn_ = nullptr;
    std::filesystem::path path_;
    bool wal_ = false;
    std::mutex m_;
    std::atomic<bool> poisoned_{false};
    std::atomic<int> side_readers_{0};
    // The long-read places, shared with the places handed out: a reply may keep its place
    // after the state that lent it is gone.
    struct LongReads {
        std::mutex mu;
        std::condition_variable cv;
        size_t reads = 0, waiting = 0;
        bool held = false;
    };
    std::shared_ptr<LongReads> long_ = std::make_shared<LongReads>();
    std::optional<Readers> readers_;
    std::optional<Checkpointer> checkpointer_;
};

// Set up by the dispatcher around one command on this thread: the lane its row names, and
// the reader it was lent, which it gives back (or discards after an abnormal end) when the
// command is over.
class CommandScope {
public:
    CommandScope(Shared& s, Lane lane);
    ~CommandScope();
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

    void ended_abnormally() { abnormal_ = true; }
    // A statement of this command met SQLITE_READONLY on its reader: it tried to write.
    bool wrote_on_reader() const { return wrote_; }

    // For the database layer.
    static CommandScope* current();
    bool reads() const { return lane_ != Lane::Write; }
    Lane lane() const { return lane_; }
    Shared& shared() const { return s_; }
    // The command's reader, lent on first use inside a read transaction; nothing when none
    // can be had (the pool is closed); throws busy_text() when none comes within the limit.
    Conn* reader();
    // Ends the reader's snapshot and gives it back (a later reader() lends one afresh).
    void finish_reader();
    // Ends the reader's snapshot and keeps the reader: the next statement reads in a new
    // snapshot, which sees every commit made until then.
    void end_snapshot();
    int lends = 0;  // Lents of the reader alive
    void note_readonly(Conn* c) {
        if (c == reader_.conn() && c) wrote_ = true;
    }

private:
    Shared& s_;
    Lane lane_;
    bool abnormal_ = false;
    bool wrote_ = false;
    LentReader reader_;
    CommandScope* outer_;
};

// Opens a connection with the program's options (read-write, create, URI names,
// no engine mutex, extended result codes, busy timeout 5000 ms), in the journal mode the
// file already has: backups, the copies they clean and the tests' own connections. The
// first connection of any kind also gives every connection of the process the SQL
// aggregate money_sum(x): SUM added in 128 bits, answering the nearest 64-bit value
// instead of failing on overflow.
// Fails with "<engine message>: <path>" when the file cannot be opened.
Conn* open_connection(const std::filesystem::path& path);
void close_connection(Conn* c);

// The writer of AppState: open_connection's options, then the write-ahead log with full
// syncs and the log's size limit, set before anything else runs on it. `wal` is false
// where the log cannot be had (no shared memory for the file): the program then runs in
// the rollback journal and says so once on standard error.
struct Writer {
    Conn* conn;
    bool wal;
};
Writer open_writer(const std::filesystem::path& path);

// Statements prepared on a read-only connection are checked to be reads, and the process
// aborts on one that is not (on in builds with assertions and in the test programs).
void set_read_checks(bool on);
bool read_checks();

// Test seams: the engine's file layer for every connection the program opens (the
// writer, the readers, the checkpointer's, the backup's snapshot and open_connection's:
// the backups and the copies they clean) by its registered name ("unix-none" has no
// shared memory, so no write-ahead log), nullptr restores the default; a function given
// every reader as it is lent (nullptr: none); the pages the log grows by before the
// checkpointer wakes while writes go on (0 restores Checkpointer::CHECKPOINT_PAGES); how
// long a read waits for a reader and a long read for its place (0 restores the product's
// limits); a function run once inside each SideReader copy, while its snapshot is open,
// which interrupts the copy when it answers false (nullptr: none).
void set_vfs_for_tests(const char* vfs);
void set_lend_hook_for_tests(std::function<void(Conn*)> hook);
void set_checkpoint_pages_for_tests(int pages);
void set_copy_hook_for_tests(std::function<bool()> hook);
void set_read_waits_for_tests(std::chrono::milliseconds reader, std::chrono::milliseconds long_place);

}  // namespace db
