#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "db/db.hpp"

// Named sys: the C library already declares a global function called system.
namespace sys {

// Writes backups/gym-<today>-<kind>.db beside the database (VACUUM INTO a temporary
// name, then rename over the same-day file) and keeps the 20 newest ".db" files.
// Returns the written path; throws CommandError with the display text on failure.
std::string make_backup(db::Conn* c, const std::filesystem::path& db_path, std::string_view kind);

}  // namespace sys
