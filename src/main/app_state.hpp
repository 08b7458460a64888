#pragma once
#include <filesystem>
#include <memory>

#include "auth/throttle.hpp"
#include "db/shared.hpp"

// The one shared state handed to every command.
struct AppState {
    std::filesystem::path db_path;
    db::Shared db;
    auth::SignInThrottle signin_throttle;  // in memory: a restart clears it

    // Every command on this one connection (a memory database, a test's own connection).
    AppState(std::filesystem::path p, db::Conn* c) : db_path(std::move(p)), db(c) {}
    // The writer of the file at `p`, with its readers; `wal` when it runs in the log.
    AppState(std::filesystem::path p, db::Writer w) : db_path(p), db(w.conn, p, w.wal) {}
    // Closes the readers, then the writer (see db::Shared::stop). The hosts destroy it only
    // once no command runs any more.
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;
};

namespace app {

// "gym.db" in the working directory if any entry of that name exists, else the
// per-user data directory ($XDG_DATA_HOME or ~/.local/share)/com.stelvarhub.app.
std::filesystem::path resolve_db_path();
std::filesystem::path data_dir();
// Owner-only modes in the data directory: the folder and webview/ 0700, gym.db (made
// empty when missing) and its side files 0600. A gym.db elsewhere keeps its own mode.
void secure_data_dir(const std::filesystem::path& dir);

// Start-up on a given path: open, schema upkeep, language flag, daily backup.
// Throws CommandError with the display text on failure.
std::unique_ptr<AppState> open_state(const std::filesystem::path& db_path);
// The start-up hook: resolve_db_path() then open_state().
std::unique_ptr<AppState> setup_app();

inline constexpr const char* APP_IDENTIFIER = "com.stelvarhub.app";
inline constexpr const char* SETUP_FATAL_PREFIX =
    "Failed to setup app: error encountered during setup hook: ";

}  // namespace app
