// The factory bank as it plays: every tenth patch of each category (a fixed spread over every
// category), each with its wavetables loaded, sixteen voices holding a sixteen-note chord from
// the note-on for 1.5 s, 48 kHz, blocks of 256, on one core. Reports the median, the 5th
// percentile and the slowest patch's realtime (seconds of audio per second of CPU), the slowest
// by name in the label. Where the engine before the moving sounds' render was made cheaper is
// built in, each patch plays on it block for block in the same loop: its figures end in _base
// and vs_base is the median of the patches' time ratios. TAMBERLINE_BENCH_PATCH=<name> plays that
// patch alone (for a profiler); TAMBERLINE_BENCH_EACH=1 prints every patch's figures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "banks/factory/generator.hpp"
#include "banks/factory/spec_to_params.hpp"
#include "bench/patch_engine_run.hpp"
#include "library/data_dir.hpp"
#include "params/synth_params.hpp"
#if TAMBERLINE_SPEED_BEFORE
#include "bench/speed_before/speed_before_render.hpp"
#endif

namespace {

namespace fs = std::filesystem;
using namespace tamberline;

constexpr float rate = 48000.0f;
constexpr std::size_t block = 256;
constexpr double block_seconds = static_cast<double>(block) / rate;
constexpr double patch_seconds = 1.5;
constexpr std::size_t category_stride = 10;

// A data folder of its own, empty: the catalog holds the built-in tables alone.
struct BenchDataFolder {
    fs::path root = fs::temp_directory_path() / ("tamberline-bench-bank-render-" + std::to_string(::getpid()));
    BenchDataFolder() {
        fs::remove_all(root);
        ::setenv("TAMBERLINE_DATA_DIR", root.c_str(), 1);
    }
    ~BenchDataFolder() { fs::remove_all(root); }
};

struct BankPatch {
    std::string name;
    std::string category;
    std::string params_json;
};

// Every tenth entry of each category, the first included, in bank order.
std::vector<BankPatch> bank_spread() {
    const std::vector<banks::BankEntry> bank = banks::build_factory_bank();
    const host::WavetableCatalog& catalog = host::wavetable_catalog(library::data_dir());
    std::map<std::string, std::size_t> seen;
    std::vector<BankPatch> patches;
    const char* only = std::getenv("TAMBERLINE_BENCH_PATCH");
    for (const banks::BankEntry& entry : bank) {
        if (seen[entry.category]++ % category_stride != 0) continue;
        if (only != nullptr && entry.name != only) continue;
        patches.push_back({entry.name, entry.category,
                           params::write_synth_params_json(banks::spec_to_params(entry.settings, catalog))});
    }
    return patches;
}

struct PatchFigures {
    std::string name;
    double realtime = 0.0;
    double realtime_base = 0.0;
};

double at_fraction(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto i = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(i, values.size() - 1)];
}

void BM_EngineFactoryBankSpread(benchmark::State& state) {
    static BenchDataFolder folder;
    const std::vector<BankPatch> patches = bank_spread();
    std::vector<PatchFigures> figures;
    std::map<std::string, std::size_t> categories;
    const fs::path data = library::data_dir();
    const auto blocks = static_cast<std::size_t>(patch_seconds / block_seconds);
    std::vector<float> left(block), right(block);
    for (auto _ : state) {
        figures.clear();
        for (const BankPatch& patch : patches) {
            categories[patch.category] += 1;
            engine::bench::PatchRun run(patch.params_json, data, rate);
#if TAMBERLINE_SPEED_BEFORE
            const std::unique_ptr<speed_before::Render> base = speed_before::start_patch(patch.params_json, data, rate);
#endif
            double now = 0.0;
            double before = 0.0;
            for (std::size_t b = 0; b < blocks; ++b) {
                auto start = std::chrono::steady_clock::now();
                run.render(left, right);
                benchmark::DoNotOptimize(left.data());
                benchmark::ClobberMemory();
                now += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#if TAMBERLINE_SPEED_BEFORE
                start = std::chrono::steady_clock::now();
                base->block(left, right);
                benchmark::DoNotOptimize(left.data());
                benchmark::ClobberMemory();
                before += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#endif
            }
            const double audio = static_cast<double>(blocks) * block_seconds;
            figures.push_back({patch.name, audio / std::max(now, 1e-12), before > 0.0 ? audio / before : 0.0});
        }
    }
    std::vector<double> realtime, realtime_base, ratio;
    for (const PatchFigures& f : figures) {
        realtime.push_back(f.realtime);
        if (f.realtime_base > 0.0) {
            realtime_base.push_back(f.realtime_base);
            ratio.push_back(f.realtime / f.realtime_base);
        }
    }
    if (std::getenv("TAMBERLINE_BENCH_EACH") != nullptr)
        for (const PatchFigures& f : figures) std::printf("%8.2f %8.2f  %s\n", f.realtime, f.realtime_base, f.name.c_str());
    const auto slowest = std::min_element(figures.begin(), figures.end(),
                                          [](const PatchFigures& a, const PatchFigures& b) { return a.realtime < b.realtime; });
    state.counters["patches"] = static_cast<double>(figures.size());
    state.counters["categories"] = static_cast<double>(categories.size());
    state.counters["median"] = at_fraction(realtime, 0.5);
    state.counters["p5"] = at_fraction(realtime, 0.05);
    state.counters["slowest"] = slowest != figures.end() ? slowest->realtime : 0.0;
    if (!realtime_base.empty()) {
        state.counters["median_base"] = at_fraction(realtime_base, 0.5);
        state.counters["p5_base"] = at_fraction(realtime_base, 0.05);
        state.counters["slowest_base"] = at_fraction(realtime_base, 0.0);
        state.counters["vs_base"] = at_fraction(ratio, 0.5);
    }
    if (slowest != figures.end()) state.SetLabel("slowest: " + slowest->name);
}
BENCHMARK(BM_EngineFactoryBankSpread)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
