#pragma once
// The one shared state handed to every command: below the modules, auth and dispatch,
// which all stand on it; it stands on the store (db/) and the standard library alone.
#include <filesystem>
#include <thread>

#include "db/shared.hpp"
#include "state/signin_throttle.hpp"

struct AppState {
    std::filesystem::path db_path;
    db::Shared db;
    SignInThrottle signin_throttle;  // in memory: a restart clears it
    // Work started once a host serves (the day's automatic backup); the state waits for it
    // before it closes.
    std::thread background;

    // Every command on this one connection (a memory database, a test's own connection).
    AppState(std::filesystem::path p, db::Conn* c) : db_path(std::move(p)), db(c) {}
    // The writer of the file at `p`, with its readers; `wal` when it runs in the log.
    AppState(std::filesystem::path p, db::Writer w) : db_path(p), db(w.conn, p, w.wal) {}
    // Waits for the background work, closes the readers, then the writer (see
    // db::Shared::stop). The hosts destroy it only once no command runs any more.
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;
};
