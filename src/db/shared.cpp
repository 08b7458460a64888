#include "db/shared.hpp"

#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "db/fold.hpp"
#include "db/i18n.hpp"
#include "db/paced_vfs.hpp"
#include "db/statistics.hpp"

namespace db {

namespace {

// money_sum(x): SUM for amounts. The engine's SUM fails the whole query with "integer
// overflow" once a running total leaves 64 bits, so one absurd row would blank every
// figure of its period; this one adds in 128 bits and answers the nearest 64-bit value
// (db::saturate). NULLs are skipped and no non-NULL value gives NULL, as SUM does. The
// total lives in the engine's 8-byte-aligned aggregate memory, so it is copied in and out.
void money_sum_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
    auto* mem = static_cast<unsigned char*>(sqlite3_aggregate_context(ctx, sizeof(__int128) + 1));
    if (!mem) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    __int128 total;
    std::memcpy(&total, mem, sizeof total);
    total += sqlite3_value_int64(argv[0]);
    std::memcpy(mem, &total, sizeof total);
    mem[sizeof total] = 1;   // a value was seen
}

void money_sum_final(sqlite3_context* ctx) {
    auto* mem = static_cast<unsigned char*>(sqlite3_aggregate_context(ctx, 0));
    if (!mem || !mem[sizeof(__int128)]) {
        sqlite3_result_null(ctx);
        return;
    }
    __int128 total;
    std::memcpy(&total, mem, sizeof total);
    sqlite3_result_int64(ctx, saturate(total));
}

// Registered as an automatic extension: every connection the process opens has them.
int register_functions(sqlite3* c, char**, const struct sqlite3_api_routines*) {
    int rc = sqlite3_create_function(c, "money_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                     nullptr, nullptr, money_sum_step, money_sum_final);
    return rc == SQLITE_OK ? register_fold(c) : rc;
}

}  // namespace

static const char* POISONED = "poisoned lock: another task failed inside";

namespace {

using clk = std::chrono::steady_clock;

// Set when this thread released the writer's mutex while an exception unwound: the
// dispatcher, on the same thread, then learns whether that was an abnormal end.
thread_local bool t_released_in_unwind = false;
thread_local CommandScope* t_scope = nullptr;

#ifdef NDEBUG
std::atomic<bool> g_read_checks{false};
#else
std::atomic<bool> g_read_checks{true};
#endif
std::atomic<const char*> g_vfs{nullptr};
std::atomic<int> g_checkpoint_pages{Checkpointer::CHECKPOINT_PAGES};

// How long a read waits for a reader, and a long read for its place, before it answers
// busy_text(). Far above any wait a sound load makes; they only end a wait that would
// otherwise not end.
constexpr std::chrono::milliseconds READER_WAIT{5000};
constexpr std::chrono::milliseconds LONG_PLACE_WAIT{30000};
std::atomic<int64_t> g_reader_wait_ms{READER_WAIT.count()};
std::atomic<int64_t> g_long_wait_ms{LONG_PLACE_WAIT.count()};

std::function<void(Conn*)>& lend_hook() {
    static std::function<void(Conn*)> hook;
    return hook;
}

std::function<bool()>& copy_hook() {
    static std::function<bool()> hook;
    return hook;
}

// Runs the copy hook once inside the copy, as soon as its snapshot is open; a false from it
// interrupts the copy.
struct CopyProgress {
    sqlite3* conn;
    bool done = false;
};
int copy_progress(void* p) {
    auto* at = static_cast<CopyProgress*>(p);
    // The copy's own file (attached as vacuum_db) is written once the source is read inside
    // the copy's one read transaction.
    if (at->done || sqlite3_txn_state(at->conn, "vacuum_db") != SQLITE_TXN_WRITE ||
        sqlite3_txn_state(at->conn, "main") < SQLITE_TXN_READ)
        return 0;
    at->done = true;
    auto& h = copy_hook();
    return h && !h() ? 1 : 0;
}

Conn* lent(Conn* c) {
    if (c)
        if (auto& h = lend_hook()) h(c);
    return c;
}

// Before the engine's first connection (it refuses the change afterwards): no memory
// statistics, which cost a global mutex on every allocation and which nothing reads; and
// money_sum on every connection the process opens, the readers' too.
void configure_engine() {
    static const bool configured = [] {
        // Long replies are built on many threads (a host's connection threads); with a heap
        // per thread, each keeps what it freed and the process grows with the threads that
        // ever built one. A few heaps serve them all, and what one long read freed serves
        // the next. A fixed threshold maps every large block (a reply's text) on its own,
        // so it goes back to the system when freed (left to grow, the threshold soon keeps
        // them in the heap). No trim of the heaps: a trim holds each heap while it walks
        // it, and the door's commands, which share them, waited hundreds of milliseconds.
        mallopt(M_ARENA_MAX, int(LONG_READS));
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&register_functions));
        return true;
    }();
    (void)configured;
}

sqlite3* open_raw(const std::filesystem::path& path, int flags, const char* vfs) {
    configure_engine();
    sqlite3* c = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &c, flags | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, vfs);
    if (rc != SQLITE_OK) {
        std::string m = c ? sqlite3_errmsg(c) : "out of memory";
        sqlite3_close(c);
        throw CommandError(m + ": " + path.string());
    }
    sqlite3_extended_result_codes(c, 1);
    sqlite3_busy_timeout(c, 5000);
    return c;
}

// The engine's own checkpoint after a commit is replaced by a word to the checkpointer.
int on_commit(void* checkpointer, sqlite3*, const char*, int pages) {
    static_cast<Checkpointer*>(checkpointer)->committed(pages);
    return SQLITE_OK;
}

}  // namespace

std::chrono::milliseconds reader_wait() { return std::chrono::milliseconds(g_reader_wait_ms.load()); }
std::chrono::milliseconds long_read_wait() { return std::chrono::milliseconds(g_long_wait_ms.load()); }

std::string busy_text() {
    return "BUSY:" + i18n::tr("البرنامج مشغول دلوقتي، حاول تاني بعد لحظة",
                              "The program is busy right now, try again in a moment");
}

void set_read_checks(bool on) { g_read_checks = on; }
bool read_checks() { return g_read_checks.load(std::memory_order_relaxed); }
void set_vfs_for_tests(const char* vfs) { g_vfs = vfs; }
void set_lend_hook_for_tests(std::function<void(Conn*)> hook) { lend_hook() = std::move(hook); }
void set_checkpoint_pages_for_tests(int pages) {
    g_checkpoint_pages = pages > 0 ? pages : Checkpointer::CHECKPOINT_PAGES;
}
void set_copy_hook_for_tests(std::function<bool()> hook) { copy_hook() = std::move(hook); }
void set_read_waits_for_tests(std::chrono::milliseconds reader, std::chrono::milliseconds long_place) {
    g_reader_wait_ms = reader.count() > 0 ? reader.count() : READER_WAIT.count();
    g_long_wait_ms = long_place.count() > 0 ? long_place.count() : LONG_PLACE_WAIT.count();
}

// ---- the writer's mutex ------------------------------------------------------------

Guard::Guard(Shared& s) : s_(&s), conn_(s.conn_), uncaught_(std::uncaught_exceptions()) {}

Guard::Guard(Guard&& o) noexcept : s_(o.s_), conn_(o.conn_), uncaught_(o.uncaught_) { o.s_ = nullptr; }

Guard::~Guard() {
    if (!s_) return;
    if (std::uncaught_exceptions() > uncaught_) t_released_in_unwind = true;
    s_->m_.unlock();
}

Guard Shared::lock() {
    m_.lock();
    if (poisoned_) {
        m_.unlock();
        throw CommandError(POISONED);
    }
    return Guard(*this);
}

std::optional<Guard> Shared::try_lock() {
    if (poisoned_) throw CommandError(POISONED);
    if (!m_.try_lock()) return std::nullopt;
    if (poisoned_) {
        m_.unlock();
        throw CommandError(POISONED);
    }
    return Guard(*this);
}

void Shared::ended_ordinarily() { t_released_in_unwind = false; }

void Shared::ended_abnormally() {
    if (t_released_in_unwind) poisoned_ = true;
    t_released_in_unwind = false;
}

// ---- readers ------------------------------------------------------------------------

Readers::Readers(std::filesystem::path path, size_t max) : path_(std::move(path)), max_(max) {}

Readers::~Readers() { close(); }

Conn* Readers::acquire(std::chrono::milliseconds wait) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, wait, [this] { return closed_ || !idle_.empty() || open_ < max_; }))
        throw CommandError(busy_text());
    if (closed_) return nullptr;
    if (!idle_.empty()) {
        Conn* c = idle_.back();
        idle_.pop_back();
        lock.unlock();
        return lent(c);
    }
    ++open_;
    lock.unlock();
    try {
        // Read-only: whatever a command or a request carries, this connection cannot write.
        return lent(open_raw(path_, SQLITE_OPEN_READONLY, g_vfs.load()));
    } catch (const CommandError&) {
        lock.lock();
        --open_;
        cv_.notify_one();
        return nullptr;
    }
}

void Readers::give_back(Conn* c) {
    {
        std::lock_guard lock(mu_);
        idle_.push_back(c);
        ++telling_;
    }
    cv_.notify_all();  // close() waits on the same condition
    told();
}

void Readers::discard(Conn* c) {
    sqlite3_close_v2(c);
    {
        std::lock_guard lock(mu_);
        --open_;
        ++telling_;
    }
    cv_.notify_all();
    told();
}

void Readers::told() {
    if (on_return_) on_return_();
    // Told under the lock: once close() sees the count at 0 the pool may be gone.
    std::lock_guard lock(mu_);
    --telling_;
    cv_.notify_all();
}

void Readers::close() {
    std::unique_lock lock(mu_);
    closed_ = true;
    cv_.notify_all();
    // Also until the last return has been told: what it tells (the checkpointer) goes
    // once the pool is closed.
    cv_.wait(lock, [this] { return idle_.size() == open_ && telling_ == 0; });
    for (Conn* c : idle_) sqlite3_close_v2(c);
    open_ -= idle_.size();
    idle_.clear();
}

size_t Readers::open_count() {
    std::lock_guard lock(mu_);
    return open_;
}

size_t Readers::lent_count() {
    std::lock_guard lock(mu_);
    return open_ - idle_.size();
}

LentReader::LentReader(Readers* pool, std::chrono::milliseconds wait)
    : pool_(pool), conn_(pool ? pool->acquire(wait) : nullptr) {}

LentReader::LentReader(LentReader&& o) noexcept : pool_(o.pool_), conn_(o.conn_), sound_(o.sound_) {
    o.conn_ = nullptr;
}

LentReader& LentReader::operator=(LentReader&& o) noexcept {
    if (this != &o) {
        reset();
        pool_ = o.pool_;
        conn_ = o.conn_;
        sound_ = o.sound_;
        o.conn_ = nullptr;
    }
    return *this;
}

void LentReader::reset() {
    if (!conn_) return;
    Conn* c = conn_;
    conn_ = nullptr;
    // A transaction or a statement still open would keep the snapshot: never lent again.
    if (sound_ && sqlite3_get_autocommit(c) != 0 && sqlite3_next_stmt(c, nullptr) == nullptr) pool_->give_back(c);
    else pool_->discard(c);
    sound_ = true;
}

// ---- checkpoints ----------------------------------------------------------------------

Checkpointer::Checkpointer(Shared& shared, const std::filesystem::path& path) : shared_(shared) {
    conn_ = open_raw(path, SQLITE_OPEN_READWRITE, g_vfs.load());
    sqlite3_exec(conn_, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    sqlite3_wal_autocheckpoint(conn_, 0);
    // Never waits: a pass takes what it can, a truncation that meets a reader gives up.
    sqlite3_busy_timeout(conn_, 0);
    int page = 4096;
    try {
        page = int(q_i64(conn_, "PRAGMA page_size"));
    } catch (const CommandError&) {
    }
    // Frames in a log of JOURNAL_SIZE_LIMIT bytes (a frame is a page and its 24-byte header).
    limit_frames_ = int(JOURNAL_SIZE_LIMIT / (page + 24));
    thread_ = std::thread([this] { run(); });
}

Checkpointer::~Checkpointer() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
    sqlite3_close_v2(conn_);
}

void Checkpointer::committed(int pages) {
    pages_.store(pages, std::memory_order_relaxed);
    // Fewer pages than last time: the log has started over since.
    int seen = seen_.load(std::memory_order_relaxed);
    if (pages < seen) seen_.store(seen = 0, std::memory_order_relaxed);
    {
        std::lock_guard lock(mu_);
        last_commit_ = clk::now();
        wrote_since_settle_ = true;
        quiet_seen_ = false;
        retry_idle_ = false;
        if (pages - seen >= g_checkpoint_pages.load(std::memory_order_relaxed)) due_ = true;
        if (pages < RESTART_PAGES) cut_wanted_ = false;
    }
    cv_.notify_one();
}

void Checkpointer::reader_returned() {
    {
        std::lock_guard lock(mu_);
        if (!retry_idle_ && !draining_) return;
        reader_back_ = true;
    }
    cv_.notify_one();
}

bool Checkpointer::passive() {
    // Copies what no reader still needs and takes no lock a command waits for. A failure
    // (a full disk) leaves the log as it is; a later pass tries again.
    int in_log = 0, copied = 0;
    int rc = sqlite3_wal_checkpoint_v2(conn_, "main", SQLITE_CHECKPOINT_PASSIVE, &in_log, &copied);
    if (in_log > 0) seen_.store(in_log, std::memory_order_relaxed);
    ++runs_;
    return rc == SQLITE_OK && copied == in_log;
}

bool Checkpointer::truncate(bool wait_for_writer) {
    // Under the writer's mutex no command writes meanwhile, and the writer waits for no
    // engine lock of ours afterwards. The engine's truncating checkpoint copies what is
    // left, syncs gym.db, and cuts the log to nothing; it refuses (busy) at once if a
    // reader still reads from the log.
    if (wait_for_writer) shared_.m_.lock();
    else if (!shared_.m_.try_lock()) return false;
    int in_log = 0, copied = 0;
    int rc = sqlite3_wal_checkpoint_v2(conn_, "main", SQLITE_CHECKPOINT_TRUNCATE, &in_log, &copied);
    shared_.m_.unlock();
    ++runs_;
    if (rc != SQLITE_OK) return false;
    seen_.store(0, std::memory_order_relaxed);
    pages_.store(0, std::memory_order_relaxed);
    ++truncations_;
    return true;
}

// The log outgrew RESTART_PAGES while the writes go on: new long reads are held back for
// a moment, so that the reads in flight end and leave the log free to be cut.
bool Checkpointer::drain_and_truncate() {
    struct Hold {
        Checkpointer& k;
        explicit Hold(Checkpointer& c) : k(c) {
            {
                std::lock_guard lock(k.mu_);
                k.draining_ = true;
            }
            k.shared_.hold_long_reads(true);
        }
        ~Hold() {
            k.shared_.hold_long_reads(false);
            std::lock_guard lock(k.mu_);
            k.draining_ = false;
        }
    } hold(*this);
    passive();  // the bulk, before anyone waits
    Readers* pool = shared_.readers();
    const auto until = clk::now() + DRAIN_MS;
    while (clk::now() < until) {
        {
            std::unique_lock lock(mu_);
            if (stop_) return false;
            reader_back_ = false;
        }
        if ((!pool || pool->lent_count() == 0) && shared_.side_readers() == 0) {
            // What the reads kept back is copied before the writer waits; under its mutex
            // only the last commits' pages are left.
            passive();
            if (truncate(true)) return true;
        }
        std::unique_lock lock(mu_);
        // A reader coming back wakes this; the writes going on do not.
        cv_.wait_until(lock, std::min(until, clk::now() + std::chrono::milliseconds(50)),
                       [this] { return stop_ || reader_back_; });
    }
    return false;
}

// After the writes stopped: what is left goes into gym.db, and a log longer than its limit
// is cut once no reader holds it. True when nothing is left to do.
bool Checkpointer::settle() {
    bool complete = passive();
    if (pages_.load(std::memory_order_relaxed) <= limit_frames_) return complete;
    Readers* pool = shared_.readers();
    if ((pool && pool->lent_count() > 0) || shared_.side_readers() > 0) return false;
    return truncate(false);
}

void Checkpointer::run() {
    for (;;) {
        enum { Pass, Cut, Settle } what;
        {
            std::unique_lock lock(mu_);
            for (;;) {
                if (stop_) return;
                const auto now = clk::now();
                if (due_) {
                    due_ = false;
                    what = pages_.load(std::memory_order_relaxed) >= RESTART_PAGES ? Cut : Pass;
                    break;
                }
                if (cut_wanted_ && now >= cut_at_) {
                    cut_wanted_ = false;
                    what = Cut;
                    break;
                }
                // A pause between commits: a pass, if enough has come since the last one to
                // be worth its sync. Between the door's check-ins it runs while nobody commits.
                if (!quiet_seen_ && wrote_since_settle_ && now >= last_commit_ + QUIET_MS) {
                    quiet_seen_ = true;
                    if (pages_.load(std::memory_order_relaxed) - seen_.load(std::memory_order_relaxed) >= QUIET_PAGES) {
                        what = Pass;
                        break;
                    }
                }
                // The writes have stopped; a settling that could not finish is tried again
                // when a reader comes back, or after a moment.
                if ((wrote_since_settle_ && now >= last_commit_ + IDLE_MS) ||
                    (retry_idle_ && (reader_back_ || now >= retry_at_))) {
                    wrote_since_settle_ = retry_idle_ = reader_back_ = false;
                    what = Settle;
                    break;
                }
                auto until = clk::time_point::max();
                if (wrote_since_settle_) until = last_commit_ + (quiet_seen_ ? IDLE_MS : QUIET_MS);
                else if (retry_idle_) until = retry_at_;
                if (cut_wanted_) until = std::min(until, cut_at_);
                if (until == clk::time_point::max()) cv_.wait(lock);
                else cv_.wait_until(lock, until);
            }
        }
        if (what == Pass) {
            passive();
        } else if (what == Cut) {
            // Writes go on and the log is past its bound. Not while a snapshot outside the
            // pool (a backup's) needs it: that one is let be, with passes only.
            bool cut = shared_.side_readers() == 0 && drain_and_truncate();
            if (!cut) {
                if (shared_.side_readers() > 0) passive();
                std::lock_guard lock(mu_);
                cut_wanted_ = true;
                cut_at_ = clk::now() + std::chrono::seconds(1);
            }
        } else if (!settle()) {
            std::lock_guard lock(mu_);
            if (!wrote_since_settle_) {
                retry_idle_ = true;
                retry_at_ = clk::now() + std::chrono::milliseconds(100);
            }
        }
    }
}

// ---- the shared state ------------------------------------------------------------------

Shared::Shared(Conn* writer, const std::filesystem::path& path, bool wal) : conn_(writer), path_(path), wal_(wal) {
    readers_.emplace(path, MAX_READERS);
    if (!wal_) return;
    try {
        checkpointer_.emplace(*this, path);
    } catch (...) {
        readers_.reset();
        close_writer();
        throw;
    }
    readers_->on_return([this] { checkpointer_->reader_returned(); });
    sqlite3_wal_hook(conn_, on_commit, &*checkpointer_);
}

Shared::~Shared() {
    stop();
    close_writer();
}

void Shared::stop() {
    // The readers first, after the reads in flight (a reader coming back still tells the
    // checkpointer); then the checkpointer.
    if (readers_) readers_->close();
    if (checkpointer_) {
        {
            // The writer's own setting: changed only while no command uses the writer.
            std::lock_guard guard(m_);
            sqlite3_wal_hook(conn_, nullptr, nullptr);
        }
        checkpointer_.reset();
    }
}

void Shared::close_writer() {
    // The planner's statistics brought up to date on the way out (a bounded pass).
    if (conn_) refresh_statistics(conn_);
    close_connection(conn_);
    conn_ = nullptr;
}

bool Shared::reading() const {
    CommandScope* s = t_scope;
    return s && &s->shared() == this && s->reads() && wal_ && readers_;
}

Lent Shared::lend() {
    if (reading()) {
        if (poisoned_) throw CommandError(POISONED);
        if (Conn* r = t_scope->reader()) return Lent(*t_scope, r);
    }
    return Lent(lock());
}

std::shared_ptr<void> Shared::enter_long_read() {
    LongReads& l = *long_;
    std::unique_lock lock(l.mu);
    auto free = [&l] { return !l.held && l.reads < LONG_READS; };
    if (!free()) {
        // Each waiting read holds a host's thread: past a few, the rest are told at once.
        if (l.waiting >= LONG_READS_WAITING) throw CommandError(busy_text());
        ++l.waiting;
        bool got = l.cv.wait_for(lock, long_read_wait(), free);
        --l.waiting;
        if (!got) throw CommandError(busy_text());
    }
    ++l.reads;
    return std::shared_ptr<void>(&l, [keep = long_](LongReads* p) {
        {
            std::lock_guard lock(p->mu);
            --p->reads;
        }
        p->cv.notify_one();
    });
}

void Shared::hold_long_reads(bool on) {
    {
        std::lock_guard lock(long_->mu);
        long_->held = on;
    }
    if (!on) long_->cv.notify_all();
}

size_t Shared::long_reads() const {
    std::lock_guard lock(long_->mu);
    return long_->reads;
}

Shared::SideReader::SideReader(Shared& s) : s_(s) {
    // The copy goes to the disk as it is written: see paced_vfs.
    conn_ = open_raw(s.path_, SQLITE_OPEN_READONLY, paced_vfs(g_vfs.load()));
    ++s_.side_readers_;
}

Shared::SideReader::~SideReader() {
    sqlite3_close_v2(conn_);
    --s_.side_readers_;
}

void Shared::SideReader::copy_into(const std::filesystem::path& target) {
    // Prepared here rather than through Stmt: the read checks would refuse it, yet all it
    // writes is the new file. Outside any transaction, as the engine requires.
    CopyProgress progress{conn_};
    if (copy_hook()) sqlite3_progress_handler(conn_, 100, copy_progress, &progress);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(conn_, "VACUUM INTO ?1", -1, &st, nullptr);
    const std::string name = target.string();
    if (rc == SQLITE_OK) rc = sqlite3_bind_text(st, 1, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    std::string m = rc == SQLITE_DONE ? std::string() : errmsg(conn_);
    sqlite3_finalize(st);
    sqlite3_progress_handler(conn_, 0, nullptr, nullptr);
    if (rc != SQLITE_DONE) throw CommandError(m);
}

Lent::Lent(CommandScope& scope, Conn* reader)
    : scope_(&scope), conn_(reader), uncaught_(std::uncaught_exceptions()) {
    ++scope.lends;
}

Lent::Lent(Lent&& o) noexcept
    : guard_(std::move(o.guard_)), scope_(o.scope_), conn_(o.conn_), uncaught_(o.uncaught_) {
    o.guard_.reset();
    o.scope_ = nullptr;
}

Lent::~Lent() {
    if (!scope_) return;
    if (--scope_->lends == 0 && std::uncaught_exceptions() <= uncaught_) scope_->finish_reader();
}

// ---- one command ------------------------------------------------------------------------

CommandScope::CommandScope(Shared& s, Lane lane) : s_(s), lane_(lane), outer_(t_scope) { t_scope = this; }

CommandScope* CommandScope::current() { return t_scope; }

Conn* CommandScope::reader() {
    if (reader_) return reader_.conn();
    LentReader r(s_.readers(), reader_wait());
    if (!r) return nullptr;
    // One read transaction for the whole command: every statement of the reply sees the
    // same committed state, whatever the writer commits meanwhile.
    if (sqlite3_exec(r.conn(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        r.unsound();
        return nullptr;
    }
    reader_ = std::move(r);
    return reader_.conn();
}

CommandScope::~CommandScope() {
    t_scope = outer_;
    finish_reader();
}

void CommandScope::finish_reader() {
    if (!reader_) return;
    Conn* c = reader_.conn();
    if (abnormal_) reader_.unsound();
    if (sqlite3_get_autocommit(c) == 0 && sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
        reader_.unsound();
    }
    reader_.reset();
}

void CommandScope::end_snapshot() {
    Conn* c = reader_.conn();
    if (!c) return;
    if (sqlite3_get_autocommit(c) == 0 && sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::string m = errmsg(c);
        sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
        reader_.unsound();
        throw CommandError(m);
    }
    if (sqlite3_exec(c, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        reader_.unsound();
        throw CommandError(errmsg(c));
    }
}

// ---- opening --------------------------------------------------------------------------

Conn* open_connection(const std::filesystem::path& path) {
    return open_raw(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, g_vfs.load());
}

void close_connection(Conn* c) {
    if (c) sqlite3_close_v2(c);
}

Writer open_writer(const std::filesystem::path& path) {
    Conn* c = open_raw(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, g_vfs.load());
    std::string mode;
    try {
        // Outside any transaction (the engine refuses the switch inside one), before the
        // schema step writes anything.
        mode = query_row<std::string>(c, "PRAGMA journal_mode = WAL", {}, [](Stmt& st) { return st.text(0); });
    } catch (...) {
        close_connection(c);
        throw;
    }
    if (mode != "wal") {
        static std::once_flag said;
        std::call_once(said, [&] {
            std::fprintf(stderr,
                         "gym: the write-ahead log is not available for %s (journal mode %s): every command runs "
                         "on the one connection, one at a time\n",
                         path.c_str(), mode.c_str());
        });
        return {c, false};
    }
    try {
        // A commit is durable once the log is synced: one sync per commit, none of the
        // database file's until a checkpoint.
        exec_batch(c, "PRAGMA synchronous = FULL; PRAGMA journal_size_limit = " + std::to_string(JOURNAL_SIZE_LIMIT));
    } catch (...) {
        close_connection(c);
        throw;
    }
    return {c, true};
}

}  // namespace db
