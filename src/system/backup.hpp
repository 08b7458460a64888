#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "db/db.hpp"

struct AppState;

// Named sys: the C library already declares a global function called system.
namespace sys {

// Writes backups/gym-<today>-<kind>.db beside the database (VACUUM INTO a temporary
// name on `c`, then rename over the same-day file) and keeps the 20 newest ".db" files.
// The copy holds no sessions, only its owner may read it, and a failure keeps the earlier
// backup. Returns the written path; throws CommandError with the display text on failure.
std::string make_backup(db::Conn* c, const std::filesystem::path& db_path, std::string_view kind);

// The same for the running program, one backup at a time: in the write-ahead log the copy
// comes from a snapshot on a read-only connection of its own, while commands write and read
// beside it; in the rollback journal from the writer, under its mutex. Takes no lock the
// caller holds: called without one.
std::string back_up(AppState& st, std::string_view kind);

// Test seam: told of each change make_backup and back_up make to the backups folder outside the
// engine, once it is made: the empty copy created, the copy synced, moved over its name
// (`to`), the folder synced, a file removed (a stale copy, a pruned backup). What the
// copy holds is written through the engine's file layer (db::set_vfs_for_tests).
// nullptr (the default) tells nobody.
enum class FileOp { Create, Sync, Rename, SyncFolder, Remove };
using FileOpHook = void (*)(FileOp op, const std::filesystem::path& path, const std::filesystem::path& to);
void set_file_op_hook_for_tests(FileOpHook hook);

}  // namespace sys
