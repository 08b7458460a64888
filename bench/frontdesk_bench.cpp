// Front-desk commands on the large gym, each timed through the dispatcher beside the
// bare SQL it needs: check-in (with one attendance challenge running, so the challenge
// and badge work is done), check-in while a member-list reload loops on the same core,
// the day's attendance list, the month leaderboard, and a 10,000-row member import.
//
// Everything this file writes is told apart from the generated data (visits with
// methods the generator never uses, imported phones under their own prefix, its own
// challenge id) and swept at start and at exit, so a GYM_BENCH_DB file stays as generated.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "large_gym.hpp"
#include "members/member.hpp"

namespace {

using bench::gym;
using bench::LargeGym;
using bench::MEMBERS;
using clk = std::chrono::steady_clock;

constexpr const char* CHECKIN_METHOD = "qr";      // visits written by the check-in benchmarks
constexpr const char* TOPUP_METHOD = "manual";    // visits added to fill the measured day
constexpr const char* IMPORT_PHONE = "0166";      // prefix of the imported members' phones
constexpr const char* CHALLENGE_ID = "bench-frontdesk";
constexpr int DAY_VISITS = 3000;
constexpr int IMPORT_ROWS = 10'000;

double ms_since(clk::time_point t) { return std::chrono::duration<double, std::milli>(clk::now() - t).count(); }

// Nearest-rank percentile.
double pct(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t rank = size_t(q * double(v.size()) + 0.999999);
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

void report(benchmark::State& s, const std::vector<double>& ms, const std::string& prefix = "") {
    s.counters[prefix + "p50_ms"] = pct(ms, 0.50);
    s.counters[prefix + "p99_ms"] = pct(ms, 0.99);
    s.counters[prefix + "max_ms"] = pct(ms, 1.0);
}

struct Frontdesk {
    LargeGym& g = gym();
    int next = 0;                 // rotation over the members, so no check-in falls in the cooldown
    int64_t day_from = 0, day_to = 0;    // one local day, both ends inclusive
    int64_t month_from = 0, month_to = 0;

    Frontdesk() {
        sweep();
        db::Conn* c = g.conn();
        // Dated from the data, not the clock: a reused file may be days old.
        int64_t newest = db::q_i64(c, "SELECT MAX(timestamp) FROM attendance_logs WHERE method = 'barcode'");
        std::string day = db::add_days_str(db::local_date_str(newest, db::SERVICE_TZ_OFFSET_MIN), -1);
        day_from = *db::parse_date_ms(day, db::SERVICE_TZ_OFFSET_MIN);
        day_to = day_from + db::DAY_MS - 1;
        month_to = newest + 1;
        month_from = month_to - 30 * db::DAY_MS;

        // The generated year gives ~2,740 visits a day: fill the day up to 3,000.
        int64_t have = db::q_i64(c, "SELECT COUNT(*) FROM attendance_logs WHERE timestamp BETWEEN ?1 AND ?2",
                                 {day_from, day_to});
        db::exec_batch(c, "BEGIN");
        db::Stmt v(c, "INSERT INTO attendance_logs (member_id, timestamp, method) VALUES (?1, ?2, ?3)");
        for (int64_t i = have; i < DAY_VISITS; ++i) {
            v.reset();
            v.bind_all({LargeGym::member_id(int(i * 104'729 % MEMBERS)), day_from + i * (db::DAY_MS / DAY_VISITS),
                        std::string(TOPUP_METHOD)});
            v.exec();
        }
        std::string today = db::today_str();
        db::exec(c,
                 "INSERT INTO challenges (id, title, kind, target, start_date, end_date, created_at) "
                 "VALUES (?1, 'Visit challenge', 'visits', 20, ?2, ?3, 0)",
                 {std::string(CHALLENGE_ID), db::add_days_str(today, -10), db::add_days_str(today, 20)});
        db::exec_batch(c, "COMMIT");
    }
    ~Frontdesk() {
        try {
            sweep();
        } catch (...) {
        }
    }

    void sweep() {
        db::Conn* c = g.conn();
        db::exec_batch(c, "PRAGMA foreign_keys = OFF; BEGIN");
        db::exec(c, "DELETE FROM attendance_logs WHERE method IN (?1, ?2)",
                 {std::string(CHECKIN_METHOD), std::string(TOPUP_METHOD)});
        db::exec(c, "DELETE FROM challenges WHERE id = ?1", {std::string(CHALLENGE_ID)});
        sweep_import();
        db::exec_batch(c, "COMMIT; PRAGMA foreign_keys = ON");
    }
    void sweep_import() {
        db::Conn* c = g.conn();
        const std::string like = std::string(IMPORT_PHONE) + "%";
        const char* of = "(SELECT id FROM members WHERE phone_number LIKE ?1)";
        db::exec(c, std::string("DELETE FROM payments WHERE member_id IN ") + of, {like});
        db::exec(c, std::string("DELETE FROM subscriptions WHERE member_id IN ") + of, {like});
        db::exec(c, std::string("DELETE FROM qr_codes WHERE assigned_member_id IN ") + of, {like});
        db::exec(c, "DELETE FROM members WHERE phone_number LIKE ?1", {like});
        db::exec(c, "DELETE FROM audit_logs WHERE action = 'import_members'");
    }

    // Members a check-in never refuses and leaves as they were: not blocked and without a
    // session package (the finance gym gives some members used-up ones).
    std::vector<std::string> open_members = db::collect<std::string>(
        g.conn(), "SELECT id FROM members WHERE blocked <> 1 AND sessions_total <= 0 AND id NOT LIKE 'B%' "
        "AND phone_number NOT LIKE '0166%' ORDER BY id", {},
        [](const db::Stmt& s) { return s.text(0); });
    std::string next_member() {
        return open_members[size_t((int64_t(next++) * 7919) % int64_t(open_members.size()))];
    }

    // Arguments as the interface sends them: JSON text, the token included.
    std::string args(Json a) const {
        a["token"] = g.token;
        return a.dump();
    }
    std::string call(const std::string& name, const std::string& text) const {
        auto r = dispatch::dispatch_command(*g.state, name, text);
        if (!r || !r->ok) throw std::runtime_error(name + ": " + (r ? r->text : "unknown command"));
        return std::move(r->text);
    }
};

Frontdesk& fd() {
    static Frontdesk f;
    return f;
}

// Steps a statement to the end reading each column as its handler does:
// 'i' integer, 't' text, 'o' optional text.
size_t bare_typed(db::Conn* c, std::string_view sql, const db::Params& ps, std::string_view cols) {
    db::Stmt st(c, sql);
    st.bind_all(ps);
    sqlite3_stmt* s = st.raw();
    size_t rows = 0;
    int64_t sum = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < int(cols.size()); ++i) {
            if (cols[i] == 'i') {
                sum += sqlite3_column_int64(s, i);
            } else {
                const unsigned char* t = sqlite3_column_text(s, i);
                std::string v = t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(s, i)))
                                  : std::string();
                sum += int64_t(v.size());
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    return rows;
}

// ---- Check-in ----

void BM_Frontdesk_Checkin(benchmark::State& s) {
    auto& f = fd();
    f.g.set_photos(false);
    std::vector<double> ms;
    ms.reserve(size_t(s.max_iterations));
    int dups = 0;
    bool challenge = false;
    for (auto _ : s) {
        std::string text = f.args({{"memberId", f.next_member()}, {"method", CHECKIN_METHOD}});
        auto t0 = clk::now();
        std::string reply = f.call("log_checkin", text);
        double d = ms_since(t0);
        s.SetIterationTime(d / 1e3);
        ms.push_back(d);
        if (ms.size() == 1) challenge = !Json::parse(reply)["challenge"].is_null();
        if (reply.find("\"duplicate\":true") != std::string::npos) ++dups;
    }
    if (!challenge) s.SkipWithError("the running challenge was not reported");
    report(s, ms);
    s.counters["duplicates"] = dups;
}

// The statements check-in runs for a new visit, in its order, without the dispatcher,
// the session checks or the streak and badge arithmetic.
void BM_Frontdesk_Checkin_BareSql(benchmark::State& s) {
    auto& f = fd();
    f.g.set_photos(false);
    db::Conn* c = f.g.conn();
    const std::string member_sql = "SELECT " + std::string(members::MEMBER_COLS) + " FROM members m WHERE m.id = ?1";
    std::vector<double> ms;
    ms.reserve(size_t(s.max_iterations));
    for (auto _ : s) {
        std::string id = f.next_member();
        auto t0 = clk::now();
        int64_t now = db::now_ms();
        std::string today = db::local_date_str(now, db::SERVICE_TZ_OFFSET_MIN);
        auto row = [&](std::string_view sql, const db::Params& ps) {
            db::Stmt st(c, sql);
            st.bind_all(ps);
            sqlite3_stmt* r = st.raw();
            int64_t sum = 0;
            while (sqlite3_step(r) == SQLITE_ROW)
                for (int i = 0, n = sqlite3_column_count(r); i < n; ++i) {
                    sqlite3_column_text(r, i);
                    sum += sqlite3_column_bytes(r, i);
                }
            benchmark::DoNotOptimize(sum);
        };
        row("SELECT user_id, expires_at FROM sessions WHERE token = ?1", {f.g.token});
        row("SELECT full_name, active, is_super_admin, gender_scope FROM users WHERE email = 'bench@gym'", {});
        row(member_sql, {id});
        db::exec_batch(c, "BEGIN");
        row("SELECT id FROM subscription_freezes WHERE member_id = ?1 AND status IN ('active', 'scheduled') "
            "AND start_date <= ?2 AND end_date >= ?2 LIMIT 1",
            {id, today});
        row("SELECT value FROM settings WHERE key = 'checkin_cooldown_min'", {});
        row("SELECT MAX(timestamp) FROM attendance_logs WHERE member_id = ?1", {id});
        db::exec(c, "INSERT INTO attendance_logs (member_id, timestamp, method, user_id) VALUES (?1, ?2, ?3, NULL)",
                 {id, now, std::string(CHECKIN_METHOD)});
        db::exec_batch(c, "COMMIT");
        row("SELECT COUNT(*) FROM attendance_logs WHERE member_id = ?1", {id});
        row("SELECT COUNT(*) FROM attendance_logs WHERE member_id = ?1 AND timestamp >= ?2",
            {id, now - 2'592'000'000});
        row("SELECT timestamp FROM attendance_logs WHERE member_id = ?1 ORDER BY timestamp", {id});
        row("SELECT COALESCE(created_at, 0) FROM members WHERE id = ?1", {id});
        row("SELECT value FROM settings WHERE key = 'streak_min_visits'", {});
        row("SELECT title, target, start_date, end_date FROM challenges WHERE start_date <= ?1 AND end_date >= ?1 "
            "ORDER BY start_date DESC LIMIT 1",
            {today});
        int64_t from = *db::parse_date_ms(db::add_days_str(today, -10), db::SERVICE_TZ_OFFSET_MIN);
        row("SELECT COUNT(DISTINCT date((timestamp / 1000) + 7200, 'unixepoch')) FROM attendance_logs "
            "WHERE member_id = ?1 AND timestamp >= ?2 AND timestamp < ?3",
            {id, from, from + 31 * db::DAY_MS});
        row("SELECT COUNT(*) FROM attendance_logs WHERE member_id = ?1 AND date((timestamp / 1000) + 7200, "
            "'unixepoch') = ?2",
            {id, today});
        double d = ms_since(t0);
        s.SetIterationTime(d / 1e3);
        ms.push_back(d);
    }
    report(s, ms);
}

// Pins the calling thread to one CPU; returns false when the system refuses.
bool pin(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

// Check-ins arriving at a steady trickle while another thread reloads the whole member
// list back to back, both on one core: the list reads on a reader beside the writer, so
// the check-in waits for it only for the session check and shares the core with the
// list's reply encoding.
void BM_Frontdesk_Checkin_DuringGetMembers(benchmark::State& s) {
    auto& f = fd();
    f.g.set_photos(s.range(0) != 0);
    cpu_set_t saved;
    pthread_getaffinity_np(pthread_self(), sizeof saved, &saved);
    const int cpu = sched_getcpu();
    bool pinned = pin(cpu);

    const std::string list_args = f.args(Json::object());
    std::atomic<bool> stop{false};
    std::vector<double> list_ms;
    std::string list_error;
    std::thread loader([&] {
        if (pinned) pinned = pin(cpu);
        // Bounded in its own right, in case the main loop dies.
        for (int n = 0; n < 10'000 && !stop.load(); ++n) {
            auto t0 = clk::now();
            try {
                f.call("get_members", list_args);
            } catch (const std::exception& e) {
                list_error = e.what();
                return;
            }
            list_ms.push_back(ms_since(t0));
        }
    });
    // Let the first reload start, so the first check-in meets it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    std::mt19937 rng(7);
    std::vector<double> ms;
    ms.reserve(size_t(s.max_iterations));
    std::string error;
    for (auto _ : s) {
        std::string text = f.args({{"memberId", f.next_member()}, {"method", CHECKIN_METHOD}});
        // Arrivals 0-50 ms apart, so they land anywhere in a reload.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 50'000));
        auto t0 = clk::now();
        try {
            f.call("log_checkin", text);
        } catch (const std::exception& e) {
            error = e.what();
            s.SkipWithError(error.c_str());
            break;
        }
        double d = ms_since(t0);
        s.SetIterationTime(d / 1e3);
        ms.push_back(d);
    }
    stop = true;
    loader.join();
    pthread_setaffinity_np(pthread_self(), sizeof saved, &saved);

    if (!error.empty()) return;
    if (!list_error.empty()) {
        s.SkipWithError(list_error.c_str());
        return;
    }
    report(s, ms);
    s.counters["pinned_one_core"] = pinned ? 1 : 0;
    s.counters["reloads"] = double(list_ms.size());
    s.counters["reload_p50_ms"] = pct(list_ms, 0.5);
}

// ---- Attendance list and leaderboard ----

const char* const DAY_SQL =
    "SELECT a.id, a.member_id, a.timestamp, a.method, m.full_name, m.phone_number, (typeof(m.photo) <> 'null'), "
    "m.subscription_end_date, u.full_name FROM attendance_logs a "
    "JOIN members m ON m.id = a.member_id LEFT JOIN users u ON u.id = a.user_id "
    "WHERE a.timestamp >= ?1 AND a.timestamp <= ?2 ORDER BY a.timestamp DESC";
constexpr std::string_view DAY_COLS = "ititttito";

// The leaderboard reads the period's visits once in time order and counts them itself;
// the ten members shown are then looked up by id.
const char* const LEADER_SQL =
    "SELECT member_id, timestamp FROM attendance_logs WHERE timestamp >= ?1 AND timestamp < ?2 ORDER BY timestamp";
constexpr std::string_view LEADER_COLS = "ti";

// Times the command and its bare SQL in alternation, so both see the same cache and
// the same file, and reports the ratio of their medians.
template <class Cmd, class Bare>
void beside(benchmark::State& s, Cmd cmd, Bare bare_sql) {
    std::vector<double> c_ms, b_ms;
    size_t rows = 0, reply = 0;
    for (auto _ : s) {
        auto t0 = clk::now();
        reply = cmd().size();
        double d = ms_since(t0);
        t0 = clk::now();
        rows = bare_sql();
        b_ms.push_back(ms_since(t0));
        c_ms.push_back(d);
        s.SetIterationTime(d / 1e3);
    }
    report(s, c_ms);
    s.counters["bare_p50_ms"] = pct(b_ms, 0.5);
    s.counters["ratio"] = pct(c_ms, 0.5) / pct(b_ms, 0.5);
    s.counters["rows"] = double(rows);
    s.counters["reply_MB"] = double(reply) / 1e6;
}

void BM_Frontdesk_DailyAttendance(benchmark::State& s) {
    auto& f = fd();
    f.g.set_photos(s.range(0) != 0);
    const std::string text = f.args({{"startTimestamp", f.day_from}, {"endTimestamp", f.day_to}});
    beside(
        s, [&] { return f.call("get_daily_attendance", text); },
        [&] { return bare_typed(f.g.conn(), DAY_SQL, {f.day_from, f.day_to}, DAY_COLS); });
}

void BM_Frontdesk_MonthLeaderboard(benchmark::State& s) {
    auto& f = fd();
    f.g.set_photos(s.range(0) != 0);
    const std::string text =
        f.args({{"from", f.month_from}, {"to", f.month_to}, {"tzOffset", 120}, {"limit", 10}});
    beside(
        s, [&] { return f.call("get_leaderboard", text); },
        [&] {
            return bare_typed(f.g.conn(), LEADER_SQL, {f.month_from, f.month_to}, LEADER_COLS);
        });
    s.counters["month_visits"] = double(db::q_i64(
        f.g.conn(), "SELECT COUNT(*) FROM attendance_logs WHERE timestamp >= ?1 AND timestamp < ?2",
        {f.month_from, f.month_to}));
}

// ---- Import ----

void BM_Frontdesk_Import10k(benchmark::State& s) {
    auto& f = fd();
    f.g.set_photos(false);
    Json rows = Json::array();
    for (int i = 0; i < IMPORT_ROWS; ++i) {
        char phone[16], code[16];
        std::snprintf(phone, sizeof phone, "%s%07d", IMPORT_PHONE, i);
        std::snprintf(code, sizeof code, "IMP-%05d", i);
        Json r = {{"fullName", "Imported member " + std::to_string(i)}, {"phone", phone}};
        if (i % 2) r["gender"] = "female";
        if (i % 3 == 0) r["startDate"] = "2026-01-15";
        if (i % 4 == 0) r["packageName"] = "Month";
        r["price"] = 500;
        if (i % 5) r["paid"] = 400;
        if (i % 2 == 0) r["qrCode"] = code;
        rows.push_back(std::move(r));
    }
    const std::string text = f.args({{"rows", rows}, {"recordPayments", true}});
    std::vector<double> ms;
    int64_t imported = 0;
    for (auto _ : s) {
        auto t0 = clk::now();
        std::string reply = f.call("import_members", text);
        double d = ms_since(t0);
        s.SetIterationTime(d / 1e3);
        ms.push_back(d);
        imported = Json::parse(reply)["imported"].get<int64_t>();
        // Foreign keys off for the sweep: each deleted member would otherwise be looked
        // for in every table that refers to members, some without an index on it (a full
        // read per member); the imported rows are deleted table by table here.
        db::exec_batch(f.g.conn(), "PRAGMA foreign_keys = OFF; BEGIN");
        f.sweep_import();
        db::exec_batch(f.g.conn(), "COMMIT; PRAGMA foreign_keys = ON");
    }
    if (imported != IMPORT_ROWS) s.SkipWithError("not every row was imported");
    report(s, ms);
    s.counters["imported"] = double(imported);
    s.counters["args_MB"] = double(text.size()) / 1e6;
}

BENCHMARK(BM_Frontdesk_Checkin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3000);
BENCHMARK(BM_Frontdesk_Checkin_BareSql)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3000);
// A few hundred arrivals span many reloads without photos, a handful with them.
BENCHMARK(BM_Frontdesk_Checkin_DuringGetMembers)
    ->ArgName("photos")
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK(BM_Frontdesk_DailyAttendance)
    ->ArgName("photos")
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK(BM_Frontdesk_MonthLeaderboard)
    ->ArgName("photos")
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_Frontdesk_Import10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// With every fifth member carrying a photo (set once, after the runs without).
BENCHMARK(BM_Frontdesk_DailyAttendance)
    ->ArgName("photos")
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_Frontdesk_MonthLeaderboard)
    ->ArgName("photos")
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_Frontdesk_Checkin_DuringGetMembers)
    ->ArgName("photos")
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(250);

}  // namespace
