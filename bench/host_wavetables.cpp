// Wavetable loading: one table of each generator formula, a user file, and the whole catalog on
// one thread and on every core; the memory one loaded table takes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include "host/factory_wavetable.hpp"
#include "host/parallel_tasks.hpp"
#include "host/wavetable_catalog.hpp"
#include "host/wavetable_loader.hpp"

namespace tamberline::host {
namespace {

// Built on the first call and shared by the benchmarks after that. They call it before their
// timing loops, so its cost stays out of the figures.
const WavetableCatalog& built_in_catalog() {
    static const WavetableCatalog catalog =
        build_wavetable_catalog(std::nullopt, std::filesystem::path("/nonexistent-tamberline-data"));
    return catalog;
}

// Counts capacity rather than size, since spare room in a vector takes memory too: the table
// itself, the array of levels, then the samples that each level holds in its own allocation.
std::size_t table_bytes(const engine::LoadedWavetable& table) {
    std::size_t bytes = sizeof(table) + table.levels.capacity() * sizeof(engine::MipLevel);
    for (const auto& level : table.levels) bytes += level.samples.capacity() * sizeof(float);
    return bytes;
}

// Times one load per pass. The table dies at the end of each pass, so freeing it is timed along
// with loading it. A failed load ends the run before the counter and the label are set.
void load_and_report(benchmark::State& state, const WavetableCatalog& catalog, std::uint64_t index) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto table = load_catalog_wavetable(catalog, index);
        if (!table) {
            state.SkipWithError(table.error().c_str());
            return;
        }
        // Overwritten, not added up: the counter shows one table, in units of a million bytes.
        bytes = table_bytes(*table);
        benchmark::DoNotOptimize(table->levels.data());
    }
    state.counters["table_MB"] = static_cast<double>(bytes) / 1e6;
    state.SetLabel(catalog.entry(index)->name);
}

// Catalog index of the last table of the first family that uses `algorithm`.
std::uint64_t index_for_algorithm(std::uint8_t algorithm) {
    // Running catalog index of the current family's first table. With families of 3 and 5 tables,
    // the second starts at 3 and its last table is 3 + 5 - 1 = 7. This holds only while the
    // catalog lists the families in the order of WAVETABLE_FAMILIES. An algorithm that no family
    // uses gives index 0.
    std::uint64_t first = 0;
    for (std::size_t family = 0; family < WAVETABLE_FAMILY_COUNT; ++family) {
        const auto count = WAVETABLE_FAMILIES[family].table_count;
        if (FACTORY_FAMILY_ALGORITHMS[family] == algorithm) return first + count - 1;
        first += count;
    }
    return 0;
}

void BM_HostWavetableLoadFactoryAlgorithm(benchmark::State& state) {
    load_and_report(state, built_in_catalog(), index_for_algorithm(static_cast<std::uint8_t>(state.range(0))));
}
BENCHMARK(BM_HostWavetableLoadFactoryAlgorithm)->DenseRange(0, 15)->Unit(benchmark::kMillisecond);

void BM_HostWavetableLoadClassicShape(benchmark::State& state) {
    // The last of the 16 tables of one shape: shape 0 gives 338, and shape 7 gives 450, the last
    // of the 451 built-in tables.
    load_and_report(state, built_in_catalog(), 323 + 16 * static_cast<std::uint64_t>(state.range(0)) + 15);
}
BENCHMARK(BM_HostWavetableLoadClassicShape)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

void BM_HostWavetableLoadUserFile(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "tamberline-bench-wavetables";
    std::filesystem::create_directories(folder / "wavetables");
    {
        // 256 frames of a sine: a full-size user table.
        std::string data;
        for (std::size_t i = 0; i < 256 * 2048; ++i) {
            const auto sample = static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(i % 2048) / 2048.0));
            const auto bits = std::bit_cast<std::uint32_t>(sample);
            // Low byte first, as WAV wants, whatever the machine's own order: 1.0f has the bits
            // 0x3F800000 and is written 00 00 80 3F.
            for (int b = 0; b < 4; ++b) data.push_back(static_cast<char>((bits >> (8 * b)) & 0xFF));
        }
        std::string file = "RIFF";
        const auto put = [&](std::uint32_t v, int bytes) {
            for (int b = 0; b < bytes; ++b) file.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
        };
        // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk
        // with its header, 8 for the data header, then the samples. Here that is 2,097,152 + 36 =
        // 2,097,188.
        put(static_cast<std::uint32_t>(4 + 24 + 8 + data.size()), 4);
        file += "WAVEfmt ";
        put(16, 4);
        // Format 3 is IEEE float. The fields after it must agree with each other: one channel of
        // 32 bits makes 4 bytes a frame, and 48000 frames make 192000 bytes a second.
        put(3, 2);
        put(1, 2);
        put(48000, 4);
        put(192000, 4);
        put(4, 2);
        put(32, 2);
        file += "data";
        put(static_cast<std::uint32_t>(data.size()), 4);
        file += data;
        // The unnamed stream closes at the end of this statement, so the whole file is on disk
        // before the catalog is built from the folder.
        std::ofstream(folder / "wavetables" / "bench.wav", std::ios::binary) << file;
    }
    const auto catalog = build_wavetable_catalog(std::nullopt, folder);
    // Built-in tables take the indices below this count, so the first user table sits at it.
    load_and_report(state, catalog, BUILT_IN_WAVETABLE_COUNT);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_HostWavetableLoadUserFile)->Unit(benchmark::kMillisecond);

// All 451 built-in tables, each dropped once loaded; range(0) threads, 0 for every core.
void BM_HostWavetableLoadAllBuiltIn(benchmark::State& state) {
    const auto threads = state.range(0) == 0 ? hardware_thread_count() : static_cast<std::size_t>(state.range(0));
    const auto& catalog = built_in_catalog();
    // Atomic because the tasks count failures from several threads at once.
    std::atomic<std::size_t> failures{0};
    for (auto _ : state) {
        run_tasks_in_parallel(BUILT_IN_WAVETABLE_COUNT, threads, [&](std::size_t index) {
            if (!load_catalog_wavetable(catalog, index)) ++failures;
        });
    }
    if (failures > 0) state.SkipWithError("a built-in table failed to load");
    state.counters["threads"] = static_cast<double>(threads);
    // The rate divides one catalog's worth of tables by the run's time, which is right only with
    // the single iteration set below; more passes would need the count multiplied.
    state.counters["tables_per_s"] =
        benchmark::Counter(static_cast<double>(BUILT_IN_WAVETABLE_COUNT), benchmark::Counter::kIsRate);
}
// Wall time is needed here: the work is spread over threads, and the calling thread's CPU time
// would miss what the others do.
BENCHMARK(BM_HostWavetableLoadAllBuiltIn)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tamberline::host
