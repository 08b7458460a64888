#include "db/shared.hpp"

#include <sqlite3.h>

#include <cstring>
#include <exception>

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

// Registered as an automatic extension: every connection the process opens has it.
int register_functions(sqlite3* c, char**, const struct sqlite3_api_routines*) {
    return sqlite3_create_function(c, "money_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                   nullptr, nullptr, money_sum_step, money_sum_final);
}

}  // namespace

static const char* POISONED = "poisoned lock: another task failed inside";

Guard::Guard(Shared& s) : s_(&s), conn_(s.conn_), uncaught_(std::uncaught_exceptions()) {}

Guard::Guard(Guard&& o) noexcept : s_(o.s_), conn_(o.conn_), uncaught_(o.uncaught_) { o.s_ = nullptr; }

Guard::~Guard() {
    if (!s_) return;
    // Released while an exception unwinds: the dispatcher learns which kind it was.
    if (std::uncaught_exceptions() > uncaught_) s_->released_in_unwind_ = true;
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

Shared::~Shared() { close_connection(conn_); }

Conn* open_connection(const std::filesystem::path& path) {
    // Memory statistics cost a global mutex on every allocation; nothing reads them.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&register_functions));
        return true;
    }();
    (void)configured;
    sqlite3* c = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &c, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string m = c ? sqlite3_errmsg(c) : "out of memory";
        sqlite3_close(c);
        throw CommandError(m + ": " + path.string());
    }
    sqlite3_extended_result_codes(c, 1);
    sqlite3_busy_timeout(c, 5000);
    // A long write (an import) keeps its changes in memory until it commits instead of
    // taking the file's exclusive lock midway, so readers on other connections (member
    // photos) are not held up behind it. Bounded: past 16,384 pages (64 MB at the default
    // page size) a huge transaction spills as before.
    sqlite3_exec(c, "PRAGMA cache_spill = 16384", nullptr, nullptr, nullptr);
    return c;
}

void close_connection(Conn* c) {
    if (c) sqlite3_close_v2(c);
}

}  // namespace db
