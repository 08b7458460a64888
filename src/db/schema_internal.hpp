#pragma once
// Pieces of the schema upkeep shared between its source files; not for modules.
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "db/db.hpp"

namespace db {

struct ColumnMigration {
    const char* table;
    const char* column;
    const char* decl;
};

// Adds a column when the table lacks it. Each table's column list is read once and
// then kept in step with the columns added, so the upkeep reads it once per table.
class ColumnCache {
public:
    // Returns whether the column was added; database errors are thrown.
    bool add_column(Conn* c, std::string_view table, std::string_view column, std::string_view decl);

private:
    std::map<std::string, std::set<std::string>> tables_;
};

// The 27 plain defaults, each inserted only where its key is missing.
void seed_plain_settings(Conn* c);
// The four language-dependent defaults, in the language the flag holds now.
void seed_language_settings(Conn* c);

}  // namespace db
