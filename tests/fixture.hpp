#pragma once
// Shared test fixture: a fresh database through the real start-up path, commands
// called by name with JSON through the dispatcher, and signed-in callers.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch/dispatch.hpp"
#include "state/app_state.hpp"

namespace fx {

// The refusal of an amount beyond the money bound (db::MONEY_MAX), in English.
inline constexpr const char* MONEY_LIMIT = "The amount is above the allowed limit (1,000,000,000)";

// A fresh temporary directory, removed at the end.
struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
};

// Standard error of this process, caught for the life of the object.
struct CapturedStderr {
    TempDir dir;
    std::filesystem::path file = dir.path / "stderr.txt";
    int saved = ::dup(2);
    CapturedStderr() {
        std::fflush(stderr);
        FILE* f = std::fopen(file.c_str(), "w");
        ::dup2(::fileno(f), 2);
        std::fclose(f);
    }
    std::string text() {
        std::fflush(stderr);
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ~CapturedStderr() {
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
    }
};

// Sets the wall clock for the life of the object (restored afterwards).
struct FixedClock {
    explicit FixedClock(int64_t ms);
    ~FixedClock();
    void set(int64_t ms);
    void advance(int64_t ms);
    int64_t now;
};

struct TestApp {
    TempDir dir;
    std::unique_ptr<AppState> state;

    TestApp();                                  // fresh gym.db in a temp dir, real start-up
    explicit TestApp(const std::filesystem::path& existing_db);  // start-up on a prepared file

    // Calls a command through the dispatcher. call() fails the test on an error reply
    // and returns the value; err() fails the test on success and returns the error text.
    Json call(const std::string& name, const Json& args = Json::object());
    std::string err(const std::string& name, const Json& args = Json::object());
    dispatch::Reply raw(const std::string& name, const Json& args);

    db::Conn* conn() const { return state->db.unlocked_conn(); }
    int64_t count(const std::string& sql) const;      // q_i64 on the connection
    void exec(const std::string& sql) const;

    // Creates a user directly (no bcrypt) with a session, and returns its token.
    // perms are "resource:action" keys granted through a fresh role.
    std::string user_token(const std::vector<std::string>& perms, const std::string& gender_scope = "all",
                           bool super_admin = false, std::string* user_id = nullptr);
    std::string admin_token(std::string* user_id = nullptr) {
        return user_token({}, "all", true, user_id);
    }
};

// Records the text of every statement the app's connections run while it lives (an
// sqlite3_trace_v2 statement hook on the writer and on every reader lent meanwhile), to
// show which queries a command ran. One at a time.
struct StatementLog {
    explicit StatementLog(TestApp& app);
    ~StatementLog();
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;
    // Statements whose text contains `part`.
    size_t count(const std::string& part) const;
    db::Conn* conn;
    std::vector<std::string> sql;
};

}  // namespace fx
