#pragma once
// The database as the commands share it: one writer connection behind one process-wide
// mutex, and beside it a small pool of read-only connections. With the write-ahead log,
// a command whose row marks it as a read runs on a reader, in one snapshot, while writes
// go on; without the log every command runs on the writer, one at a time.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "db/db.hpp"

namespace db {

class Shared;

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
    // lent. Nothing when the file cannot be opened or the pool is closed.
    Conn* acquire();
    void give_back(Conn* c);
    // After an abnormal end: the connection is closed and its place freed.
    void discard(Conn* c);
    // Waits until every lent connection is back, then closes them all; acquire() gives
    // nothing from then on.
    void close();
    size_t open_count();

private:
    std::filesystem::path path_;
    size_t max_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Conn*> idle_;
    size_t open_ = 0;  // idle and lent
    bool closed_ = false;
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

private:
    std::optional<Guard> guard_;
    CommandScope* scope_ = nullptr;
    Conn* conn_;
    int uncaught_ = 0;
};

// Copies the log into the database file away from the committing command: a commit that
// leaves CHECKPOINT_PAGES more in the log than the last checkpoint saw wakes a thread of
// its own, which runs a passive checkpoint on its own connection (it waits for nobody, and
// nobody waits for it).
class Checkpointer {
public:
    static constexpr int CHECKPOINT_PAGES = 1000;
    explicit Checkpointer(const std::filesystem::path& path);
    ~Checkpointer();  // stops and closes its connection
    // After a commit on the writer, with the pages the log now holds.
    void committed(int pages_in_log);
    int64_t runs() const { return runs_; }

private:
    void run();
    Conn* conn_ = nullptr;
    std::mutex mu_;
    std::condition_variable cv_;
    bool due_ = false, stop_ = false;
    std::atomic<int64_t> runs_{0};
    std::atomic<int> seen_{0};  // pages in the log at the last checkpoint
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
    Conn* conn_ = nullptr;
    bool wal_ = false;
    std::mutex m_;
    std::atomic<bool> poisoned_{false};
    std::optional<Readers> readers_;
    std::optional<Checkpointer> checkpointer_;
};

// Set up by the dispatcher around one command on this thread: whether the command's row
// marks it as a read, and the reader it was lent, which it gives back (or discards after
// an abnormal end) when the command is over.
class CommandScope {
public:
    CommandScope(Shared& s, bool reads);
    ~CommandScope();
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

    void ended_abnormally() { abnormal_ = true; }
    // A statement of this command met SQLITE_READONLY on its reader: it tried to write.
    bool wrote_on_reader() const { return wrote_; }

    // For the database layer.
    static CommandScope* current();
    bool reads() const { return reads_; }
    Shared& shared() const { return s_; }
    Conn* reader();           // the command's reader, lent on first use; nothing when none can be had
    // Ends the reader's snapshot and gives it back (a later reader() lends one afresh).
    void finish_reader();
    int lends = 0;  // Lents of the reader alive
    void note_readonly(Conn* c) {
        if (c == reader_ && c) wrote_ = true;
    }

private:
    Shared& s_;
    bool reads_;
    bool abnormal_ = false;
    bool wrote_ = false;
    Conn* reader_ = nullptr;
    CommandScope* outer_;
};

inline constexpr size_t MAX_READERS = 4;
// The log file is cut back to this size whenever it starts over.
inline constexpr int64_t JOURNAL_SIZE_LIMIT = 16 * 1024 * 1024;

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
// writer, the readers, the checkpointer's, and open_connection's: the backups and the
// copies they clean) by its registered name ("unix-none" has no shared memory, so no
// write-ahead log), nullptr restores the default; a function given every reader as it
// is lent (nullptr: none); the pages the log grows by before the checkpointer wakes
// (0 restores Checkpointer::CHECKPOINT_PAGES).
void set_vfs_for_tests(const char* vfs);
void set_lend_hook_for_tests(std::function<void(Conn*)> hook);
void set_checkpoint_pages_for_tests(int pages);

}  // namespace db
