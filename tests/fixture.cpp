/*
 * Runs commands against a database in a directory of its own and hands tests the replies. TestApp
 * opens the state, raw() sends a command through the dispatcher, and call() and err() build on it
 * by expecting success or failure. user_token() writes a user, role and session directly, so tests
 * need no login. The clock, the statement log and the isolation settings are process-wide hooks,
 * so keep one FixedClock and one StatementLog alive at a time.
 */
#include "fixture.hpp"

#include <sqlite3.h>

#include <random>

#include "auth/ctx.hpp"
#include "db/db.hpp"
#include "db/shared.hpp"
#include "startup/startup.hpp"
#include "system/system.hpp"

namespace fx {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    for (int i = 0; i < 100; ++i) {
        fs::path p = fs::temp_directory_path() / ("gymtest-" + std::to_string(rd()) + std::to_string(rd()));
        std::error_code ec;
        // create_directory returns false when the name is already taken, so a clash leads to
        // another random name rather than to sharing a directory.
        if (fs::create_directory(p, ec)) {
            path = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload does not throw on a failed removal, which matters in a destructor.
    fs::remove_all(path, ec);
}

FixedClock::FixedClock(int64_t ms) : now(ms) {
    // The hook captures `this`, so the object must stay where it is until the destructor takes the
    // hook out. set() and advance() then work by changing `now`.
    db::set_clock_for_tests([this] { return now; });
}
FixedClock::~FixedClock() { db::set_clock_for_tests(nullptr); }
void FixedClock::set(int64_t ms) { now = ms; }
void FixedClock::advance(int64_t ms) { now += ms; }

// Before any test: never touch the real data directory or keyring, never start a real
// URL opener, hash passwords at a low cost, and stop at any write prepared on a reader
// (whatever the build). Tests may still set their own seams.
namespace {
struct Isolation : ::testing::Environment {
    TempDir keys;
    void SetUp() override {
        sys::set_key_dir_for_tests(keys.path);
        sys::set_url_opener_for_tests([](const std::string&) {});
        auth::set_bcrypt_cost_for_tests(4);
        db::set_read_checks(true);
    }
};
// Registered during static initialization, so linking this file is enough. GoogleTest owns the
// environment, and with it the key directory, and calls SetUp before the first test.
[[maybe_unused]] auto* const isolation = ::testing::AddGlobalTestEnvironment(new Isolation);
}  // namespace

TestApp::TestApp() { state = app::open_state(dir.path / "gym.db"); }

TestApp::TestApp(const fs::path& existing_db) { state = app::open_state(existing_db); }

dispatch::Reply TestApp::raw(const std::string& name, const Json& args) {
    auto r = dispatch::dispatch_command(*state, name, args.dump());
    // An unknown command gives no reply; it becomes a failed one here, so callers handle it like
    // other errors.
    if (!r) return dispatch::Reply{false, dispatch::not_found_text(name)};
    return *r;
}

Json TestApp::call(const std::string& name, const Json& args) {
    auto r = raw(name, args);
    EXPECT_TRUE(r.ok) << name << " failed: " << r.text;
    // EXPECT lets the test carry on after a failure, so the error text must not reach the JSON
    // parser; the caller gets a null value.
    if (!r.ok) return Json();
    return Json::parse(r.text);
}

std::string TestApp::err(const std::string& name, const Json& args) {
    auto r = raw(name, args);
    EXPECT_FALSE(r.ok) << name << " succeeded unexpectedly: " << r.text;
    return r.ok ? std::string() : r.text;
}

int64_t TestApp::count(const std::string& sql) const { return db::q_i64(conn(), sql); }

void TestApp::exec(const std::string& sql) const { db::exec_batch(conn(), sql); }

std::string TestApp::user_token(const std::vector<std::string>& perms, const std::string& gender_scope,
                                bool super_admin, std::string* user_id) {
    auto* c = conn();
    std::string uid = db::new_id();
    int64_t now = db::now_ms();
    db::exec(c,
             "INSERT INTO users (id, email, full_name, password_hash, active, created_at, is_super_admin, gender_scope) "
             "VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6, ?7)",
             {uid, uid + "@test.local", "User " + uid.substr(0, 4),
              "$2b$04$invalidinvalidinvalidinvalidinvalidinvalidinvalidinva", now,
              int64_t(super_admin ? 1 : 0), gender_scope});
    // With no keys the user gets no role at all. Otherwise one new role carries the whole list.
    if (!perms.empty()) {
        std::string rid = db::new_id();
        db::exec(c, "INSERT INTO roles (id, name, description, created_at) VALUES (?1, ?2, NULL, ?3)",
                 {rid, "Test role " + rid.substr(0, 8), now});
        db::exec(c, "INSERT INTO user_roles (user_id, role_id) VALUES (?1, ?2)", {uid, rid});
        for (const auto& key : perms) {
            // Splits at the first colon: "cashbox:view_all" becomes resource cashbox and action
            // view_all.
            auto colon = key.find(':');
            std::string res = key.substr(0, colon), act = key.substr(colon + 1);
            std::string pid = db::new_id();
            db::exec(c, "INSERT OR IGNORE INTO permissions (id, resource, action) VALUES (?1, ?2, ?3)",
                     {pid, res, act});
            // The permission may already exist, in which case the insert above was ignored and
            // `pid` names no row. Looking the id up by resource and action works either way.
            db::exec(c,
                     "INSERT OR IGNORE INTO role_permissions (role_id, permission_id) "
                     "SELECT ?1, id FROM permissions WHERE resource = ?2 AND action = ?3",
                     {rid, res, act});
        }
    }
    std::string token = db::random_hex(32);
    // Lasts seven days from db::now_ms(), which follows a FixedClock: advancing further than that
    // puts expires_at in the past.
    db::exec(c, "INSERT INTO sessions (token, user_id, expires_at, created_at) VALUES (?1, ?2, ?3, ?4)",
             {token, uid, now + 604'800'000, now});
    if (user_id) *user_id = uid;
    return token;
}

namespace {
// The live log: a reader keeps its trace after the log is gone, which then records nothing.
StatementLog* g_log = nullptr;
// For a statement event SQLite passes the SQL text last, with parameters unexpanded. `reader` is
// null for the app's own connection, so a BEGIN or COMMIT there is recorded.
int record(unsigned, void* reader, void*, void* text) {
    std::string_view sql = static_cast<const char*>(text);
    // A reader's snapshot opens and closes around every read command: not the command's own.
    if (reader && (sql == "BEGIN" || sql == "COMMIT")) return 0;
    if (g_log) g_log->sql.emplace_back(sql);
    return 0;
}
void trace_reader(db::Conn* c) { sqlite3_trace_v2(c, SQLITE_TRACE_STMT, record, c); }
}  // namespace

StatementLog::StatementLog(TestApp& app) : conn(app.conn()) {
    // Set before tracing starts, so that the first traced statement already has a log to go to.
    g_log = this;
    sqlite3_trace_v2(conn, SQLITE_TRACE_STMT, record, nullptr);
    db::set_lend_hook_for_tests(trace_reader);
}

StatementLog::~StatementLog() {
    // Stops new readers from being traced first. Those already traced keep their callback, which
    // finds g_log null and records nothing.
    db::set_lend_hook_for_tests(nullptr);
    sqlite3_trace_v2(conn, 0, nullptr, nullptr);
    g_log = nullptr;
}

size_t StatementLog::count(const std::string& part) const {
    size_t n = 0;
    // Counts statements that contain the text, so two matches within one statement add 1.
    for (const auto& s : sql) n += s.find(part) != std::string::npos;
    return n;
}

}  // namespace fx
