#include "db/shared.hpp"

#include <sqlite3.h>

#include <exception>

#include "db/statistics.hpp"

namespace db {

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

Shared::~Shared() {
    if (conn_) refresh_statistics(conn_);
    close_connection(conn_);
}

Conn* open_connection(const std::filesystem::path& path) {
    // Memory statistics cost a global mutex on every allocation; nothing reads them.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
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
