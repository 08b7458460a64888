// Serving cost of the embedded interface: one lookup (binary search, Brotli
// decompression, media type) per request, as the hosts do it with nothing cached.
#include <regex>
#include <string>

#include <benchmark/benchmark.h>

#include "shell/assets.hpp"

namespace {

// Looks up "/" and takes the quoted src of the first module script tag in it, so the path follows
// the embedded page. If the lookup is empty or nothing matches, the answer is "/index.html" and
// the script benchmark measures that document.
std::string entry_script() {
    auto index = shell::lookup(shell::embedded_assets(), "/");
    std::smatch m;
    static const std::regex src(R"re(<script type="module"[^>]*src="([^"]+)")re");
    if (!index || !std::regex_search(index->bytes, m, src)) return "/index.html";
    // The match points into index->bytes, so it has to become a string of its own before index
    // goes away.
    return m[1];
}

void lookup_path(benchmark::State& state, const std::string& path) {
    const auto& table = shell::embedded_assets();
    size_t bytes = 0;
    for (auto _ : state) {
        auto a = shell::lookup(table, path);
        bytes = a ? a->bytes.size() : 0;
        benchmark::DoNotOptimize(a);
    }
    state.counters["raw_bytes"] = static_cast<double>(bytes);
    // One size can stand for all iterations because they all look up the same path.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_EntryDocument(benchmark::State& s) { lookup_path(s, "/"); }
void BM_EntryScript(benchmark::State& s) { lookup_path(s, entry_script()); }
void BM_RouterAddress(benchmark::State& s) { lookup_path(s, "/members?new=1"); }
void BM_RecognitionModel(benchmark::State& s) { lookup_path(s, "/models/face_recognition_model.bin"); }

BENCHMARK(BM_EntryDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EntryScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouterAddress)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecognitionModel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
