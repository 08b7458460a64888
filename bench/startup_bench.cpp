// Start-up of the core in process: a fresh gym.db, an up-to-date one, and the large gym
// with and without planner statistics (a file of an earlier version has none).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "large_gym.hpp"
#include "startup/startup.hpp"

namespace fs = std::filesystem;

namespace {

fs::path temp_dir() {
    std::random_device rd;
    fs::path p = fs::temp_directory_path() / ("gymbench-" + std::to_string(rd()));
    fs::create_directories(p);
    return p;
}

void BM_StartupFresh(benchmark::State& s) {
    fs::path dir = temp_dir();
    for (auto _ : s) {
        s.PauseTiming();
        fs::remove_all(dir / "gym.db");
        fs::remove_all(dir / "backups");
        s.ResumeTiming();
        auto st = app::open_state(dir / "gym.db");
        benchmark::DoNotOptimize(st);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_StartupFresh)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_StartupUpToDate(benchmark::State& s) {
    fs::path dir = temp_dir();
    { auto st = app::open_state(dir / "gym.db"); }
    for (auto _ : s) {
        auto st = app::open_state(dir / "gym.db");
        benchmark::DoNotOptimize(st);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_StartupUpToDate)->Unit(benchmark::kMillisecond)->Iterations(30);

// A copy of the large gym whose daily backup is already made, so that a start is the
// schema upkeep and the statistics alone.
const fs::path& large_copy() {
    static const struct Copy {
        fs::path dir = temp_dir(), file = dir / "gym.db";
        Copy() {
            db::exec(bench::gym().conn(), "VACUUM INTO ?1", {file.string()});
            db::Conn* c = db::open_connection(file);
            db::set_setting(c, "last_auto_backup", db::today_str());
            db::close_connection(c);
        }
        ~Copy() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } copy;
    return copy.file;
}

void large_start(benchmark::State& s, bool without_statistics) {
    const fs::path& file = large_copy();
    for (auto _ : s) {
        s.PauseTiming();
        if (without_statistics) {
            db::Conn* c = db::open_connection(file);
            db::exec_batch(c, "DROP TABLE IF EXISTS sqlite_stat1");
            db::close_connection(c);
        }
        s.ResumeTiming();
        auto st = app::open_state(file);
        s.PauseTiming();
        st.reset();
        s.ResumeTiming();
    }
}
void BM_Startup_OldLargeFile(benchmark::State& s) { large_start(s, true); }
void BM_Startup_LargeFile(benchmark::State& s) { large_start(s, false); }
BENCHMARK(BM_Startup_OldLargeFile)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Startup_LargeFile)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
