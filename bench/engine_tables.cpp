// Cost of one oscillator read: the plain shapes, a band-limited basic level and a wavetable.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/tables/basic_wave_tables.hpp"
#include "engine/tables/inverse_fft.hpp"
#include "engine/tables/mip_levels.hpp"
#include "engine/tables/table_sample.hpp"

namespace tamberline::engine {
namespace {

// A catalog-like table: 256 frames of 2048 samples in one level.
LoadedWavetable make_wavetable() {
    LoadedWavetable table;
    table.frame_count = 256;
    MipLevel level;
    level.table_length = 2048;
    level.harmonics = 64;
    level.top_ratio = 0.5f;
    // One saw cycle is computed once from 64 harmonics. Its length and harmonic count must match
    // the level fields set above.
    const std::vector<float> frame = inverse_fft(saw_sine_amplitudes(), {}, 64, 2048);
    // Frames lie end to end, so frame f starts at f * 2048. All 256 are the same cycle, 524288
    // floats in total.
    for (std::uint64_t f = 0; f < table.frame_count; ++f) level.samples.insert(level.samples.end(), frame.begin(), frame.end());
    table.levels.push_back(std::move(level));
    return table;
}

// The loop's phase and position updates are timed along with the read.
void run_samples(benchmark::State& state, const WaveReference& wave) {
    float phase = 0.0f;
    float position = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table_sample(wave, phase, position, 0));
        phase += 0.0123f;
        // One subtraction is enough to keep phase in [0, 1) because the step is below 1.
        if (phase >= 1.0f) phase -= 1.0f;
        position += 0.01f;
        // At 0.01 a read, a sweep takes about 25,500 reads before it restarts.
        if (position >= 255.0f) position = 0.0f;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TableSampleSine(benchmark::State& state) { run_samples(state, {false, basic_wave_sine, 0.0f, nullptr}); }
void BM_TableSampleSaw(benchmark::State& state) { run_samples(state, {false, basic_wave_saw, 0.0f, nullptr}); }

void BM_TableSampleWavetable(benchmark::State& state) {
    // Static, so repeated runs of the benchmark reuse one table and the pointer in the wave
    // reference stays valid.
    static const LoadedWavetable table = make_wavetable();
    run_samples(state, {true, 0, 127.5f, &table});
}

void BM_BandLimitedSawLevel(benchmark::State& state) {
    const auto tables = basic_tables_for_rate(48000.0f);
    // The level is chosen once, for the same step the loop advances by, so the choice is not
    // timed. It refers into tables, which must outlive the loop.
    const MipLevel& level = tables->saw[select_mip_level(tables->saw, 0.0123f)];
    float phase = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(level_sample(level, phase));
        phase += 0.0123f;
        if (phase >= 1.0f) phase -= 1.0f;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BuildBasicTables(benchmark::State& state) {
    const std::vector<float> zeros(mip_harmonic_count, 0.0f);
    // Each iteration builds the saw's levels alone, and fetching its amplitudes counts in the
    // time.
    for (auto _ : state) benchmark::DoNotOptimize(build_mip_levels(saw_sine_amplitudes(), zeros, 48000.0f));
}

BENCHMARK(BM_TableSampleSine);
BENCHMARK(BM_TableSampleSaw);
BENCHMARK(BM_TableSampleWavetable);
BENCHMARK(BM_BandLimitedSawLevel);
BENCHMARK(BM_BuildBasicTables)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamberline::engine
