#pragma once
// Start-up: where gym.db lives, opening it, schema upkeep and the modules' seeds, the
// message language and the daily backup. Above the modules: the two hosts, the entry
// points, the tools and the tests call it; no module does.
#include <filesystem>
#include <memory>

#include "state/app_state.hpp"

namespace app {

// "gym.db" in the working directory if any entry of that name exists, else the
// per-user data directory ($XDG_DATA_HOME or ~/.local/share)/com.stelvarhub.app.
std::filesystem::path resolve_db_path();
std::filesystem::path data_dir();
// Owner-only modes in the data directory: the folder and webview/ 0700, gym.db (made
// empty when missing) and its side files 0600. A gym.db elsewhere keeps its own mode.
void secure_data_dir(const std::filesystem::path& dir);

// Start-up on a given path: open, schema upkeep, the seeds of the built-in roles, the
// finance backfill and the built-in templates, the language flag, and the day's automatic
// backup: made before it returns (a tool that runs one command, the tests), or left to
// start_daily_backup once a host serves. Throws CommandError with the display text on
// failure.
enum class DailyBackup { Now, Later };
std::unique_ptr<AppState> open_state(const std::filesystem::path& db_path, DailyBackup backup = DailyBackup::Now);
// resolve_db_path() then open_state(), the backup left for start_daily_backup: the hosts'
// start-up (they take the gym's instance lock in between).
std::unique_ptr<AppState> setup_app();
// The day's automatic backup (unless made today or switched off) on a thread of its own,
// beside the commands: a host calls it once it serves. The state waits for it when it
// closes.
void start_daily_backup(AppState& st);

inline constexpr const char* APP_IDENTIFIER = "com.stelvarhub.app";
inline constexpr const char* SETUP_FATAL_PREFIX =
    "Failed to setup app: error encountered during setup hook: ";

}  // namespace app
