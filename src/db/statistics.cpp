#include "db/statistics.hpp"

#include <string>

namespace db {

namespace {

void bounded(Conn* c, std::string_view what) {
    exec_batch(c, "PRAGMA analysis_limit = " + std::to_string(ANALYSIS_LIMIT) + "; " + std::string(what));
}

}  // namespace

bool ensure_statistics(Conn* c) {
    try {
        // q_i64 reads 0 when the table is missing.
        if (q_i64(c, "SELECT EXISTS (SELECT 1 FROM sqlite_stat1)") != 0) return false;
        // A new gym has nothing to learn from yet: statistics of its empty and seeded tables
        // would mislead the planner as the gym fills, until a later pass corrected them.
        if (q_i64(c, "SELECT EXISTS (SELECT 1 FROM members)") == 0) return false;
        bounded(c, "ANALYZE");
        return true;
    } catch (const CommandError&) {
        return false;
    }
}

void refresh_statistics(Conn* c) {
    try {
        bounded(c, "PRAGMA optimize");
    } catch (const CommandError&) {
    }
}

}  // namespace db
