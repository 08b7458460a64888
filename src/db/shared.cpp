#include "db/shared.hpp"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "db/fold.hpp"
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

std::function<void(Conn*)>& lend_hook() {
    static std::function<void(Conn*)> hook;
    return hook;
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

void set_read_checks(bool on) { g_read_checks = on; }
bool read_checks() { return g_read_checks.load(std::memory_order_relaxed); }
void set_vfs_for_tests(const char* vfs) { g_vfs = vfs; }
void set_lend_hook_for_tests(std::function<void(Conn*)> hook) { lend_hook() = std::move(hook); }
void set_checkpoint_pages_for_tests(int pages) {
    g_checkpoint_pages = pages > 0 ? pages : Checkpointer::CHECKPOINT_PAGES;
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

void Shared::ended_ordinarily() { t_released_in_unwind = false; }

void Shared::ended_abnormally() {
    if (t_released_in_unwind) poisoned_ = true;
    t_released_in_unwind = false;
}

// ---- readers ------------------------------------------------------------------------

Readers::Readers(std::filesystem::path path, size_t max) : path_(std::move(path)), max_(max) {}

Readers::~Readers() { close(); }

Conn* Readers::acquire() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return closed_ || !idle_.empty() || open_ < max_; });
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
    }
    cv_.notify_one();
}

void Readers::discard(Conn* c) {
    sqlite3_close_v2(c);
    {
        std::lock_guard lock(mu_);
        --open_;
    }
    cv_.notify_all();
}

void Readers::close() {
    std::unique_lock lock(mu_);
    closed_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return idle_.size() == open_; });
    for (Conn* c : idle_) sqlite3_close_v2(c);
    open_ -= idle_.size();
    idle_.clear();
}

size_t Readers::open_count() {
    std::lock_guard lock(mu_);
    return open_;
}

// ---- checkpoints ----------------------------------------------------------------------

Checkpointer::Checkpointer(const std::filesystem::path& path) {
    conn_ = open_raw(path, SQLITE_OPEN_READWRITE, g_vfs.load());
    sqlite3_exec(conn_, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    sqlite3_wal_autocheckpoint(conn_, 0);
    thread_ = std::thread([this] { run(); });
}

Checkpointer::~Checkpointer() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_one();
    thread_.join();
    sqlite3_close_v2(conn_);
}

void Checkpointer::committed(int pages) {
    // Fewer pages than last time: the log has started over since.
    int seen = seen_.load(std::memory_order_relaxed);
    if (pages < seen) seen_.store(seen = 0, std::memory_order_relaxed);
    if (pages - seen < g_checkpoint_pages.load(std::memory_order_relaxed)) return;
    {
        std::lock_guard lock(mu_);
        due_ = true;
    }
    cv_.notify_one();
}

void Checkpointer::run() {
    for (;;) {
        {
            std::unique_lock lock(mu_);
            cv_.wait(lock, [this] { return stop_ || due_; });
            if (stop_) return;
            due_ = false;
        }
        // Passive: copies what no reader still needs and takes no lock a command waits
        // for. A failure (a full disk) leaves the log as it is; the next wake-up tries again.
        // Pages still needed by a reader are left for the next one, a thousand pages later.
        int in_log = 0, copied = 0;
        sqlite3_wal_checkpoint_v2(conn_, "main", SQLITE_CHECKPOINT_PASSIVE, &in_log, &copied);
        if (in_log > 0) seen_.store(in_log, std::memory_order_relaxed);
        ++runs_;
    }
}

// ---- the shared state ------------------------------------------------------------------

Shared::Shared(Conn* writer, const std::filesystem::path& path, bool wal) : conn_(writer), wal_(wal) {
    readers_.emplace(path, MAX_READERS);
    if (!wal_) return;
    try {
        checkpointer_.emplace(path);
    } catch (...) {
        readers_.reset();
        close_writer();
        throw;
    }
    sqlite3_wal_hook(conn_, on_commit, &*checkpointer_);
}

Shared::~Shared() {
    stop();
    close_writer();
}

void Shared::stop() {
    if (checkpointer_) {
        {
            // The writer's own setting: changed only while no command uses the writer.
            std::lock_guard guard(m_);
            sqlite3_wal_hook(conn_, nullptr, nullptr);
        }
        checkpointer_.reset();
    }
    if (readers_) readers_->close();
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

CommandScope::CommandScope(Shared& s, bool reads) : s_(s), reads_(reads), outer_(t_scope) { t_scope = this; }

CommandScope* CommandScope::current() { return t_scope; }

Conn* CommandScope::reader() {
    if (reader_) return reader_;
    Readers* pool = s_.readers();
    if (!pool) return nullptr;
    Conn* c = pool->acquire();
    if (!c) return nullptr;
    // One read transaction for the whole command: every statement of the reply sees the
    // same committed state, whatever the writer commits meanwhile.
    if (sqlite3_exec(c, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        pool->discard(c);
        return nullptr;
    }
    reader_ = c;
    return c;
}

CommandScope::~CommandScope() {
    t_scope = outer_;
    finish_reader();
}

void CommandScope::finish_reader() {
    if (!reader_) return;
    Readers* pool = s_.readers();
    bool sound = !abnormal_;
    if (sqlite3_get_autocommit(reader_) == 0 && sqlite3_exec(reader_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(reader_, "ROLLBACK", nullptr, nullptr, nullptr);
        sound = false;
    }
    // A statement still open would keep the snapshot: such a connection is not reused.
    if (sound && sqlite3_next_stmt(reader_, nullptr) != nullptr) sound = false;
    if (sound) pool->give_back(reader_);
    else pool->discard(reader_);
    reader_ = nullptr;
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
