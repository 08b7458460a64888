// Start-up of the core in process: a fresh gym.db and an up-to-date one.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "main/app_state.hpp"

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

}  // namespace
