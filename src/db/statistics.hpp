#pragma once
// Planner statistics (the engine's sqlite_stat1). Without them the planner guesses, and
// on a large gym some of its guesses cost seconds; each pass here reads a bounded
// sample, so it takes milliseconds whatever the size of the file.
#include "db/db.hpp"

namespace db {

// Rows the engine samples per index in one pass (PRAGMA analysis_limit).
inline constexpr int ANALYSIS_LIMIT = 400;

// At start, after the schema upkeep: analyses the whole file when it carries no
// statistics yet (sqlite_stat1 missing or empty), as a file of an earlier version does,
// and already holds a gym (members). True when it analysed. A failure is ignored:
// statistics only make reads faster.
bool ensure_statistics(Conn* c);

// PRAGMA optimize under the same bound: re-analyses the tables this connection has read
// that have no statistics yet or have grown a lot since. Run before the writer closes
// and after the daily backup, so the statistics follow the gym as it grows. A failure
// is ignored.
void refresh_statistics(Conn* c);

}  // namespace db
