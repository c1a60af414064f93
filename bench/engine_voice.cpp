// Cost of one voice per sample, beside the same number of sinf calls. Each benchmark renders
// blocks of 256 frames and reports ns_per_sample (nanoseconds per voice-sample) and
// sinf_ratio (that time over the time of one sinf call in a plain loop).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/engine_bench_sounds.hpp"
#if TAMBERLINE_FM_BEFORE
#include "bench/fm_before/fm_before_block.hpp"
#endif
#include "engine/tables/basic_wave_tables.hpp"
#include "engine/numeric/denormals.hpp"
#include "engine/voice/fm_operators.hpp"
#include "engine/core/retired_tables.hpp"
#include "engine/numeric/seed_counters.hpp"
#include "engine/voice/voice.hpp"
#include "engine/voice/voice_render.hpp"

namespace tamberline::engine {
namespace {

constexpr float rate = 48000.0f;
constexpr std::size_t block = 256;

// Nanoseconds of one sinf call in a plain loop over changing arguments.
double sinf_ns() {
    static const double ns = [] {
        constexpr std::size_t calls = 1 << 24;
        float sum = 0.0f;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < calls; ++i) {
            sum += std::sin(static_cast<float>(i) * 0.0001f);
            benchmark::DoNotOptimize(sum);
        }
        const auto end = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::nano>(end - start).count() / calls;
    }();
    return ns;
}

template <class Body>
void run_timed(benchmark::State& state, Body body) {
    ScopedFlushToZero ftz;
    const double reference = sinf_ns();
    std::size_t samples = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        body();
        samples += block;
    }
    const auto end = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(end - start).count() / static_cast<double>(samples);
    state.counters["ns_per_sample"] = ns;
    state.counters["sinf_ratio"] = ns / reference;
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
}

using bench::held_envelope;

EngineConfig one_saw() {
    EngineConfig c;
    set_sample_rate(c, rate);
    for (auto& o : c.oscillators) o.on = false;
    c.oscillators[0].on = true;
    c.oscillators[0].level = 1.0f;
    c.oscillators[0].basic_wave = 2;
    c.oscillators[0].envelope = held_envelope();
    c.envelopes[0] = held_envelope();
    c.digital_filter.bypass = true;
    c.analog_filter.bypass = true;
    c.fm_algorithm = 0;
    set_sample_rate(c, rate);
    return c;
}

EngineConfig all_slots() {
    EngineConfig c = one_saw();
    bench::switch_on_all_slots(c);
    c.lfos[0].dest = 2;  // a moving cutoff
    c.lfos[0].amount = 8.0f;
    set_sample_rate(c, rate);
    return c;
}

void render_voice_bench(benchmark::State& state, const EngineConfig& config) {
    const SharedBasicWaveTables tables = basic_tables_for_rate(rate);
    auto voice = std::make_unique<Voice>(rate);
    RetiredTables retired(16);
    reset_seed_counters_for_testing();
    build_voice(*voice, config, tables, 57, 0.9f, 0, std::nullopt, 0.0f, retired);
    std::vector<float> left(block), right(block);
    run_timed(state, [&] {
        render_voice(*voice, left, right, 1.0f);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    });
}

void BM_VoiceOneSaw(benchmark::State& state) { render_voice_bench(state, one_saw()); }
BENCHMARK(BM_VoiceOneSaw);

void BM_VoiceAllSlotsBothFilters(benchmark::State& state) { render_voice_bench(state, all_slots()); }
BENCHMARK(BM_VoiceAllSlotsBothFilters);

// The default FM oscillator alone, one voice, at the given feedback; with the old FM code built
// in, each iteration times a block of it too, so ns_per_sample_before and speedup compare in the
// same run.
void fm_block_bench(benchmark::State& state, float feedback) {
    ScopedFlushToZero ftz;
    const double reference = sinf_ns();
    PatchOscillator settings = default_patch_oscillator(7);
    settings.special_params[0] = feedback;
    FmOperatorSet fm;
    make_fm_operators(fm, settings, rate);
    reset_fm_operators(fm);
#if TAMBERLINE_FM_BEFORE
    auto before = fm_before::make_default_operators(rate, feedback);
#endif
    using clock = std::chrono::steady_clock;
    clock::duration now_time{}, before_time{};
    std::size_t samples = 0;
    for (auto _ : state) {
        const auto start = clock::now();
        float sum = 0.0f;
        for (std::size_t i = 0; i < block; ++i) sum += fm_sample(fm, 220.0f, false);
        benchmark::DoNotOptimize(sum);
        const auto middle = clock::now();
#if TAMBERLINE_FM_BEFORE
        benchmark::DoNotOptimize(fm_before::render_block(*before, 220.0f, block));
        before_time += clock::now() - middle;
#endif
        now_time += middle - start;
        samples += block;
    }
    const auto per_sample = [&](clock::duration d) {
        return std::chrono::duration<double, std::nano>(d).count() / static_cast<double>(samples);
    };
    state.counters["ns_per_sample"] = per_sample(now_time);
    state.counters["sinf_ratio"] = per_sample(now_time) / reference;
#if TAMBERLINE_FM_BEFORE
    state.counters["ns_per_sample_before"] = per_sample(before_time);
    state.counters["speedup"] = per_sample(before_time) / per_sample(now_time);
#endif
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
}

void BM_FmBlockAlone(benchmark::State& state) { fm_block_bench(state, default_patch_oscillator(7).special_params[0]); }
BENCHMARK(BM_FmBlockAlone);

void BM_FmBlockAloneNoFeedback(benchmark::State& state) { fm_block_bench(state, 0.0f); }
BENCHMARK(BM_FmBlockAloneNoFeedback);

// A group's voices' default FM oscillators at their own pitches, a chunk of 63 samples each as
// a held chunk takes them: together (fm_samples_together) and one set after the other
// (fm_samples), in the same loop; ns_per_sample is per voice-sample.
void BM_FmSetsTogether(benchmark::State& state) {
    ScopedFlushToZero ftz;
    constexpr std::size_t most = 8;
    constexpr std::size_t frames = 63;
    const std::size_t sets = std::min(most, static_cast<std::size_t>(state.range(0)));
    const PatchOscillator settings = default_patch_oscillator(7);
    std::array<FmOperatorSet, most> together;
    std::array<FmOperatorSet, most> alone;
    std::array<float, most> pitches;
    for (std::size_t s = 0; s < sets; ++s) {
        make_fm_operators(together[s], settings, rate);
        reset_fm_operators(together[s]);
        make_fm_operators(alone[s], settings, rate);
        reset_fm_operators(alone[s]);
        pitches[s] = 220.0f * std::exp2(static_cast<float>(s) / 4.0f);
    }
    std::array<std::array<float, frames>, most> out;
    std::array<FmChunkRequest, most> requests;
    for (std::size_t s = 0; s < sets; ++s) requests[s] = {&together[s], pitches[s], false, out[s].data()};
    using clock = std::chrono::steady_clock;
    clock::duration together_time{}, alone_time{};
    std::size_t samples = 0;
    for (auto _ : state) {
        const auto start = clock::now();
        fm_samples_together(std::span<const FmChunkRequest>(requests.data(), sets), frames);
        benchmark::DoNotOptimize(out.data());
        const auto middle = clock::now();
        for (std::size_t s = 0; s < sets; ++s) fm_samples(alone[s], pitches[s], false, out[s]);
        benchmark::DoNotOptimize(out.data());
        together_time += middle - start;
        alone_time += clock::now() - middle;
        samples += sets * frames;
    }
    const auto per_sample = [&](clock::duration d) {
        return std::chrono::duration<double, std::nano>(d).count() / static_cast<double>(samples);
    };
    state.counters["ns_per_sample"] = per_sample(together_time);
    state.counters["ns_per_sample_alone"] = per_sample(alone_time);
    state.counters["speedup"] = per_sample(alone_time) / per_sample(together_time);
}
BENCHMARK(BM_FmSetsTogether)->Arg(4)->Arg(8);

// The default FM oscillator with slow operator envelopes, released and started again in turn
// every 48 blocks (about a quarter second), so its envelopes are always in an attack, decay or
// release: the cost of operator envelopes that move every sample.
void BM_FmBlockMoving(benchmark::State& state) {
    PatchOscillator settings = default_patch_oscillator(7);
    for (std::size_t k = 0; k < fm_operator_count; ++k) {
        settings.special_params[fm_operator_param(k, 3)] = 0.4f + 0.05f * static_cast<float>(k);  // attack
        settings.special_params[fm_operator_param(k, 4)] = 1.5f;                                   // decay
        settings.special_params[fm_operator_param(k, 6)] = 0.8f + 0.1f * static_cast<float>(k);  // release
    }
    FmOperatorSet fm;
    make_fm_operators(fm, settings, rate);
    reset_fm_operators(fm);
    std::size_t blocks = 0;
    bool released = false;
    run_timed(state, [&] {
        if (++blocks % 48 == 0) {
            released = !released;
            released ? release_fm_operators(fm) : reset_fm_operators(fm);
        }
        float sum = 0.0f;
        for (std::size_t i = 0; i < block; ++i) sum += fm_sample(fm, 220.0f, released);
        benchmark::DoNotOptimize(sum);
    });
}
BENCHMARK(BM_FmBlockMoving);

void BM_SinfReference(benchmark::State& state) {
    std::size_t n = 0;
    run_timed(state, [&] {
        float sum = 0.0f;
        for (std::size_t i = 0; i < block; ++i) sum += std::sin(static_cast<float>(n++) * 0.0001f);
        benchmark::DoNotOptimize(sum);
    });
}
BENCHMARK(BM_SinfReference);

}  // namespace
}  // namespace tamberline::engine
