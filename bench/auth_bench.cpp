// Access control: session resolution with a permission test on a gym with 100 users
// and 10,000 sessions; the audit log reader over 1,000,000 rows beside its bare query;
// sign-in at bcrypt cost 12 beside a bare crypt_r of the same hash; a refused sign-in
// for an unknown and for a known e-mail (they should take the same time, within 20 %).
#include <benchmark/benchmark.h>
#include <crypt.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "auth/auth.hpp"
#include "db/db.hpp"
#include "dispatch/dispatch.hpp"
#include "startup/startup.hpp"

namespace fs = std::filesystem;

namespace {

// The benchmarks, except the bare hash, run against a throwaway database in a temporary directory,
// which the constructor fills and the destructor deletes. The timed loops send JSON text through
// dispatch_command, while the baselines do the core work directly on the connection or with
// crypt_r. Fixtures are built before the loops, so their cost stays out of the measured time.
// Users are stored with 'x' as their password hash, so a sign-in benchmark has to write a real
// hash first.
struct Gym {
    fs::path dir;
    std::unique_ptr<AppState> st;
    std::string token;
    Gym(int users, int sessions, int audit_rows) {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("gymbench-auth-" + std::to_string(rd()));
        fs::create_directories(dir);
        st = app::open_state(dir / "gym.db");
        auto* c = st->db.unlocked_conn();
        db::Tx tx(c);
        // Nothing has been inserted here yet, so this role must already be there once open_state
        // returns.
        std::string role = db::query_row<std::string>(c, "SELECT id FROM roles WHERE name = 'Reception'", {},
                                                      [](db::Stmt& s) { return s.text(0); });
        std::vector<std::string> ids;
        for (int i = 0; i < users; ++i) {
            ids.push_back(db::new_id());
            db::exec(c,
                     "INSERT INTO users (id, email, full_name, password_hash, active, created_at) "
                     "VALUES (?1, ?2, 'Staff', 'x', 1, 0)",
                     {ids.back(), "u" + std::to_string(i) + "@gym.local"});
            db::exec(c, "INSERT INTO user_roles (user_id, role_id) VALUES (?1, ?2)", {ids.back(), role});
        }
        // 604,000,000 ms is just under seven days, so the sessions stay valid for the whole run.
        int64_t far = db::now_ms() + 604'000'000;
        for (int i = 0; i < sessions; ++i) {
            std::string t = db::random_hex(32);
            db::exec(c, "INSERT INTO sessions (token, user_id, expires_at, created_at) VALUES (?1, ?2, ?3, 0)",
                     {t, ids[size_t(i) % ids.size()], far});
            // Keeps a token from the middle of the table: with 10,000 sessions and 100 users it is
            // number 5,000, which belongs to user 0 (5000 % 100). With one session it is number 0,
            // so a token is still set.
            if (i == sessions / 2) token = t;
        }
        db::Stmt ins(c, "INSERT INTO audit_logs (user_id, action, resource_type, resource_id, details, timestamp) "
                        "VALUES (?1, 'update', 'member', ?2, 'details of the change', ?3)");
        for (int i = 0; i < audit_rows; ++i) {
            // The statement is prepared once for all rows; SQLite refuses new bindings on a
            // stepped statement until it is reset.
            ins.reset();
            // The row number doubles as the timestamp, so time order is insertion order: of
            // 1,000,000 rows, the newest 5,000 are 995,000 to 999,999.
            ins.bind(1, ids[size_t(i) % ids.size()]).bind(2, std::to_string(i)).bind(3, int64_t(i));
            ins.exec();
        }
        tx.commit();
        // The admin token for the audit reader.
        std::string admin = db::new_id();
        db::exec(c, "INSERT INTO users (id, email, full_name, password_hash, active, created_at, is_super_admin) "
                    "VALUES (?1, 'owner@gym.local', 'Owner', 'x', 1, 0, 1)", {admin});
        admin_token = db::random_hex(32);
        db::exec(c, "INSERT INTO sessions (token, user_id, expires_at, created_at) VALUES (?1, ?2, ?3, 0)",
                 {admin_token, admin, far});
    }
    ~Gym() {
        // The state holds the database open, so it goes before the directory that contains its
        // file.
        st.reset();
        fs::remove_all(dir);
    }
    std::string admin_token;
};

void BM_SessionAndPermission(benchmark::State& s) {
    Gym g(100, 10'000, 0);
    std::string body = R"({"token":")" + g.token + R"(","resource":"members","action":"view"})";
    for (auto _ : s) {
        auto r = dispatch::dispatch_command(*g.st, "check_permission", body);
        if (!r || !r->ok) s.SkipWithError("check_permission failed");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SessionAndPermission)->Unit(benchmark::kMicrosecond);

// Built on first use and kept until the process exits, so the million rows are inserted once and
// both audit benchmarks read the same data.
Gym& audit_gym() {
    static Gym g(100, 10, 1'000'000);
    return g;
}

void BM_AuditLogs5000(benchmark::State& s) {
    auto& g = audit_gym();
    std::string body = R"({"token":")" + g.admin_token + R"(","limit":5000})";
    for (auto _ : s) {
        auto r = dispatch::dispatch_command(*g.st, "get_audit_logs", body);
        if (!r || !r->ok) s.SkipWithError("get_audit_logs failed");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_AuditLogs5000)->Unit(benchmark::kMillisecond);

void BM_AuditLogs5000BareSql(benchmark::State& s) {
    auto& g = audit_gym();
    auto* c = g.st->db.unlocked_conn();
    for (auto _ : s) {
        db::Stmt st(c, "SELECT a.id, a.user_id, u.full_name, a.action, a.resource_type, a.resource_id, a.details, "
                       "a.timestamp FROM audit_logs a LEFT JOIN users u ON u.id = a.user_id "
                       "ORDER BY a.timestamp DESC LIMIT 5000");
        // Every column is read, as any caller of this query must.
        std::vector<std::string> rows;
        // Columns 0 and 7 are integers; 1 to 6 are text that may be null, such as the name the
        // LEFT JOIN leaves empty when no user matches. Copying them into strings puts the cost of
        // fetching the values into the baseline.
        while (st.step()) {
            std::string r = std::to_string(st.i64(0));
            for (int i = 1; i < 7; ++i)
                if (auto t = st.opt_text(i)) r += *t;
            r += std::to_string(st.i64(7));
            rows.push_back(std::move(r));
        }
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_AuditLogs5000BareSql)->Unit(benchmark::kMillisecond);

void BM_LoginCost12(benchmark::State& s) {
    Gym g(1, 1, 0);
    auto* c = g.st->db.unlocked_conn();
    std::string hash = auth::hash_password("correct horse battery");
    db::exec(c, "UPDATE users SET password_hash = ?1 WHERE email = 'u0@gym.local'", {hash});
    std::string body = R"({"req":{"email":"u0@gym.local","password":"correct horse battery"}})";
    for (auto _ : s) {
        auto r = dispatch::dispatch_command(*g.st, "login", body);
        if (!r || !r->ok) s.SkipWithError(r ? r->text.c_str() : "login missing");
        benchmark::DoNotOptimize(r);
    }
    // A bcrypt hash starts like $2b$12$, so the two characters from index 4 are the cost, here 12.
    // Reporting it shows which cost the time belongs to.
    s.counters["hash_cost"] = std::stoi(hash.substr(4, 2));
}
BENCHMARK(BM_LoginCost12)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareCryptR(benchmark::State& s) {
    std::string hash = auth::hash_password("correct horse battery");
    auto data = std::make_unique<crypt_data>();
    for (auto _ : s) {
        data->initialized = 0;
        // The stored hash serves as the setting: crypt_r takes the salt and cost from it and so
        // repeats the same work.
        benchmark::DoNotOptimize(crypt_r("correct horse battery", hash.c_str(), data.get()));
    }
}
BENCHMARK(BM_BareCryptR)->Unit(benchmark::kMillisecond)->Iterations(5);

// Wrong password for a known address beside any password for an unknown one, in turns.
// Each address is used once, so the sign-in throttle never steps in.
void BM_LoginUnknownBesideKnownEmail(benchmark::State& s) {
    Gym g(20, 1, 0);
    auto* c = g.st->db.unlocked_conn();
    // There is no WHERE, so all 20 users share one hash, computed once.
    db::exec(c, "UPDATE users SET password_hash = ?1", {auth::hash_password("correct horse battery")});
    // Returns the milliseconds of one refused sign-in. The body is built before the clock starts,
    // so only the dispatch is timed; a missing command or an accepted password marks the run as
    // failed.
    auto attempt = [&](const std::string& email) {
        std::string body = R"({"req":{"email":")" + email + R"(","password":"wrong guess"}})";
        auto t0 = std::chrono::steady_clock::now();
        auto r = dispatch::dispatch_command(*g.st, "login", body);
        auto t1 = std::chrono::steady_clock::now();
        if (!r || r->ok) s.SkipWithError("a wrong sign-in was accepted");
        return std::chrono::duration<double, std::milli>(t1 - t0).count();
    };
    attempt("warm-up@nowhere.local");  // the dummy hash is made on first use
    double known = 0, unknown = 0;
    int i = 0;
    for (auto _ : s) {
        known += attempt("u" + std::to_string(i) + "@gym.local");
        unknown += attempt("nobody" + std::to_string(i) + "@gym.local");
        ++i;
    }
    // Both sums cover the same i attempts, so the ratio of the totals equals the ratio of the
    // means: 2,500 ms known and 2,600 ms unknown give 1.04.
    s.counters["known_ms"] = known / i;
    s.counters["unknown_ms"] = unknown / i;
    s.counters["unknown_over_known"] = unknown / known;
}
// Ten iterations use u0 to u9 of the 20 users. Above 20, the "known" addresses would no longer
// exist and both sides would measure the unknown case.
BENCHMARK(BM_LoginUnknownBesideKnownEmail)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
