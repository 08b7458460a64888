// The door beside everything else, in one process through the dispatcher on the large
// gym: check-ins at a steady pace with none, one or six heavy readers (the member list,
// the dashboard, a year's cash report and the challenges, back to back), the member
// lookup by card code beside them, and the log's size while three writers commit without
// a pause (with and without heavy readers) and once they stop.
//
// Visits written here carry their own method and are swept at start and at exit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "db/shared.hpp"
#include "large_gym.hpp"

namespace {

using bench::gym;
using bench::LargeGym;
using clk = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* METHOD = "door-bench";

double ms_since(clk::time_point t) { return std::chrono::duration<double, std::milli>(clk::now() - t).count(); }

double pct(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t rank = size_t(q * double(v.size()) + 0.999999);
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

struct Door {
    LargeGym& g = gym();
    std::vector<std::string> members, codes;
    std::atomic<int> next{0};
    int64_t year_from = 0, year_to = 0;

    Door() {
        sweep();
        members = db::collect<std::string>(
            g.conn(), "SELECT id FROM members WHERE blocked <> 1 AND sessions_total <= 0 AND id NOT LIKE 'B%' ORDER BY id",
            {}, [](const db::Stmt& s) { return s.text(0); });
        codes = db::collect<std::string>(g.conn(),
                                         "SELECT qr_code FROM members WHERE qr_code IS NOT NULL ORDER BY id LIMIT 5000",
                                         {}, [](const db::Stmt& s) { return s.text(0); });
        year_to = db::q_i64(g.conn(), "SELECT MAX(created_at) FROM payments") + 1;
        year_from = year_to - 365 * db::DAY_MS;
    }
    ~Door() {
        try {
            sweep();
        } catch (...) {
        }
    }
    void sweep() {
        auto guard = g.state->db.lock();
        db::exec(guard.conn(), "DELETE FROM attendance_logs WHERE method = ?1", {std::string(METHOD)});
    }
    std::string member() {
        return members[size_t((int64_t(next++) * 7919) % int64_t(members.size()))];
    }
    std::string args(Json a) const {
        a["token"] = g.token;
        return a.dump();
    }
    dispatch::Reply call(const std::string& name, const std::string& text) const {
        auto r = dispatch::dispatch_command(*g.state, name, text);
        if (!r) return {false, "unknown command"};
        return std::move(*r);
    }
    int64_t wal_bytes() const {
        std::error_code ec;
        auto n = fs::file_size(fs::path(g.state->db_path.string() + "-wal"), ec);
        return ec ? 0 : int64_t(n);
    }
};

Door& door() {
    static Door d;
    return d;
}

// Threads reading back to back until stopped: the heavy clients of a busy evening.
struct HeavyReaders {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    std::atomic<int64_t> done{0}, busy{0};
    const std::string plain, dash, cash;
    HeavyReaders(Door& d, int n)
        : plain(d.args(Json::object())),
          dash(d.args({{"tzOffset", 120}})),
          cash(d.args({{"from", d.year_from}, {"to", d.year_to}, {"tzOffset", 120}})) {
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                const std::pair<const char*, const std::string*> loop[] = {
                    {"get_members", &plain}, {"get_dashboard", &dash}, {"get_cash_report", &cash},
                    {"get_challenges", &plain}};
                for (int k = i; !stop.load(); ++k) {
                    auto& [name, text] = loop[k % 4];
                    auto r = d.call(name, *text);
                    if (!r.ok && r.text.rfind("BUSY", 0) == 0) ++busy;
                    ++done;
                }
            });
    }
    ~HeavyReaders() {
        stop = true;
        for (auto& t : threads) t.join();
    }
};

void wal_counters(benchmark::State& s, Door& d, int64_t max_wal) {
    s.counters["wal_max_MB"] = double(max_wal) / 1e6;
    s.counters["wal_end_MB"] = double(d.wal_bytes()) / 1e6;
}

// Check-ins `pace` ms apart (the first ones after the file is opened included) beside
// `heavy` readers; each one's whole command time. 20 ms apart the writes never pause; 200
// ms apart they pause as between the door's scans.
void BM_Door_CheckinPaced(benchmark::State& s) {
    auto& d = door();
    const int heavy = int(s.range(0));
    const auto pace = std::chrono::milliseconds(s.range(1));
    std::vector<double> ms;
    int64_t max_wal = 0, slow_beside_pass = 0, slow_alone = 0;
    db::Checkpointer* ck = d.g.state->db.checkpointer();
    std::string error;
    {
        HeavyReaders readers(d, heavy);
        auto due = clk::now();
        for (auto _ : s) {
            std::this_thread::sleep_until(due);
            due += pace;
            std::string text = d.args({{"memberId", d.member()}, {"method", METHOD}});
            const int64_t passes = ck ? ck->runs() : 0;
            auto t0 = clk::now();
            auto r = d.call("log_checkin", text);
            double t = ms_since(t0);
            if (!r.ok) {
                error = r.text;
                break;
            }
            s.SetIterationTime(t / 1e3);
            ms.push_back(t);
            max_wal = std::max(max_wal, d.wal_bytes());
            // A check-in over 20 ms: did a checkpoint pass end while it ran?
            if (t > 20) ++(ck && ck->runs() != passes ? slow_beside_pass : slow_alone);
        }
        s.counters["heavy_reads"] = double(readers.done);
        s.counters["heavy_busy"] = double(readers.busy);
    }
    if (!error.empty()) return s.SkipWithError(error.c_str());
    s.counters["p50_ms"] = pct(ms, 0.5);
    s.counters["p99_ms"] = pct(ms, 0.99);
    s.counters["max_ms"] = pct(ms, 1.0);
    s.counters["over20_beside_pass"] = double(slow_beside_pass);
    s.counters["over20_alone"] = double(slow_alone);
    wal_counters(s, d, max_wal);
}

// The member lookup by card code, 20 ms apart, beside `heavy` readers.
void BM_Door_LookupPaced(benchmark::State& s) {
    auto& d = door();
    const int heavy = int(s.range(0));
    std::vector<double> ms;
    std::string error;
    {
        HeavyReaders readers(d, heavy);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        auto due = clk::now();
        size_t k = 0;
        for (auto _ : s) {
            std::this_thread::sleep_until(due);
            due += std::chrono::milliseconds(20);
            std::string text = d.args({{"code", d.codes[k++ % d.codes.size()]}});
            auto t0 = clk::now();
            auto r = d.call("get_member_by_qr", text);
            double t = ms_since(t0);
            if (!r.ok) {
                error = r.text;
                break;
            }
            s.SetIterationTime(t / 1e3);
            ms.push_back(t);
        }
        s.counters["heavy_reads"] = double(readers.done);
    }
    if (!error.empty()) return s.SkipWithError(error.c_str());
    s.counters["p50_ms"] = pct(ms, 0.5);
    s.counters["p99_ms"] = pct(ms, 0.99);
    s.counters["max_ms"] = pct(ms, 1.0);
}

// Three writers checking members in without a pause for 20 s beside `heavy` readers: the
// log's largest size; then, the writes stopped, how long until it is 16 MB or less (looked
// at for 15 s: 99,999 when it never was) and its size a second later.
void BM_Door_LogUnderWrites(benchmark::State& s) {
    auto& d = door();
    const int heavy = int(s.range(0));
    for (auto _ : s) {
        std::atomic<bool> stop{false};
        std::atomic<int64_t> commits{0};
        std::atomic<int64_t> max_wal{0};
        std::string error;
        std::mutex error_mu;
        {
            HeavyReaders readers(d, heavy);
            std::vector<std::thread> writers;
            for (int w = 0; w < 3; ++w)
                writers.emplace_back([&] {
                    while (!stop.load()) {
                        auto r = d.call("log_checkin", d.args({{"memberId", d.member()}, {"method", METHOD}}));
                        if (!r.ok) {
                            std::lock_guard lock(error_mu);
                            error = r.text;
                            return;
                        }
                        ++commits;
                    }
                });
            auto until = clk::now() + std::chrono::seconds(20);
            while (clk::now() < until) {
                int64_t w = d.wal_bytes();
                if (w > max_wal) max_wal = w;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            stop = true;
            for (auto& t : writers) t.join();
            s.counters["heavy_reads"] = double(readers.done);
        }
        if (!error.empty()) return s.SkipWithError(error.c_str());
        auto stopped = clk::now();
        double settle = 99'999;
        while (ms_since(stopped) < 15'000) {
            if (d.wal_bytes() <= 16 * 1024 * 1024) {
                settle = ms_since(stopped);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        s.SetIterationTime(20);
        s.counters["commits"] = double(commits);
        s.counters["wal_max_MB"] = double(max_wal) / 1e6;
        s.counters["to_16MB_ms"] = settle;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        s.counters["wal_after_MB"] = double(d.wal_bytes()) / 1e6;
    }
}

BENCHMARK(BM_Door_CheckinPaced)->ArgNames({"heavy", "pace_ms"})->Args({0, 20})->Args({1, 20})->Args({6, 20})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1500);
BENCHMARK(BM_Door_CheckinPaced)->ArgNames({"heavy", "pace_ms"})->Args({0, 200})->Args({1, 200})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(BM_Door_LookupPaced)->ArgName("heavy")->Arg(1)->Arg(6)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(500);
BENCHMARK(BM_Door_LogUnderWrites)->ArgName("heavy")->Arg(0)->Arg(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
