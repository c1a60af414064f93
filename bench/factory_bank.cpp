// The factory bank: generating the 2000 entries, and installing them (entries turned into
// parameter records and written as patch files, pruned and stamped) on one thread on a warm
// disk. Goals: generation under 1 s, installation under 2 s.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "banks/factory/generator.hpp"
#include "banks/factory/install.hpp"
#include "library/factory_bank.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tamberline;

struct BenchDataFolder {
    fs::path root = fs::temp_directory_path() / ("tamberline-bench-factory-" + std::to_string(::getpid()));
    BenchDataFolder() {
        fs::remove_all(root);
        ::setenv("TAMBERLINE_DATA_DIR", root.c_str(), 1);
    }
    ~BenchDataFolder() { fs::remove_all(root); }
};

void BM_FactoryBank_Generate(benchmark::State& state) {
    static BenchDataFolder data;
    std::size_t entries = banks::build_factory_bank().size();  // builds the catalog first
    for (auto _ : state) {
        auto bank = banks::build_factory_bank();
        entries = bank.size();
        benchmark::DoNotOptimize(bank);
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["goal_ms"] = 1000;
}
BENCHMARK(BM_FactoryBank_Generate)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FactoryBank_Install(benchmark::State& state) {
    static BenchDataFolder data;
    const fs::path folder = library::factory_dir();
    (void)banks::install_factory_bank(folder, banks::synth_params_text, {});  // a warm disk: the files exist
    std::uint64_t written = 0;
    for (auto _ : state) {
        const banks::InstallOutcome outcome = banks::install_factory_bank(folder, banks::synth_params_text, {});
        written = outcome.written;
        if (!outcome.errors.empty()) state.SkipWithError(outcome.errors.front().c_str());
    }
    state.counters["written"] = static_cast<double>(written);
    state.counters["goal_ms"] = 2000;
}
BENCHMARK(BM_FactoryBank_Install)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
