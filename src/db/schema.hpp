#pragma once
#include "db/db.hpp"

namespace db {

// Brings any gym.db, new or old, to the full schema at every start: tables,
// indexes, column migrations, fix-ups, seeded settings and the expired-session purge.
// Start-up then runs the modules' seeds (roles, the finance backfill below, templates).
// Throws CommandError on the first failure.
void ensure_schema(Conn* c);

// Seeded default settings (plain ones and the four language-dependent ones in the
// language in force); never overwrites an existing row.
void seed_default_settings(Conn* c);

// One-time copy of earlier versions' data into subscription history and payments.
void finance_backfill(Conn* c);

// Rewrites the untouched language-dependent settings into the target language (true =
// English). Returns the rows changed.
int switch_default_language(Conn* c, bool english);

}  // namespace db
