// The whole engine rendering blocks of 256 frames at 48 kHz on one core. Each benchmark reports
// realtime (seconds of audio rendered per second of CPU), worst_block (the slowest block's wall
// time as a fraction of the 5.33 ms a block lasts) and us_per_block (the mean wall time of one
// block in microseconds). Where the engine before the voice speed-up is built in, the same
// sound plays on it in the same loop, block for block: realtime_before and worst_before are its
// figures and speedup the ratio of the two times, which a loaded machine leaves standing. Where
// the engine before the moving sounds' render was made cheaper is built in too, realtime_base is
// its figure and vs_base the ratio of its time to the new engine's, in the same loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/engine_render_sounds.hpp"
#include "engine/patterns/particle_cloud.hpp"
#if TAMBERLINE_REFERENCE_ENGINE
#include "bench/reference/reference_render.hpp"
#endif
#if TAMBERLINE_SPEED_BEFORE
#include "bench/speed_before/speed_before_render.hpp"
#endif

namespace tamberline::engine {
namespace {

constexpr float rate = bench::render_rate;
constexpr std::size_t block = bench::render_block_frames;
constexpr double block_seconds = static_cast<double>(block) / rate;

struct BlockTimes {
    double total = 0.0;
    double worst = 0.0;
    template <class Render>
    void time(Render render) {
        const auto start = std::chrono::steady_clock::now();
        render();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, seconds);
        total += seconds;
    }
};

void render_engine(benchmark::State& state, render_sound::Code code) {
    bench::SoundRun run(code);
#if TAMBERLINE_REFERENCE_ENGINE
    const std::unique_ptr<reference_render::Render> before = reference_render::start(code);
#endif
#if TAMBERLINE_SPEED_BEFORE
    const std::unique_ptr<speed_before::Render> base = speed_before::start(code);
#endif
    std::vector<float> left(block), right(block);
    BlockTimes now, old, base_times;
    for (auto _ : state) {
        now.time([&] { run.render(left, right); });
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
#if TAMBERLINE_REFERENCE_ENGINE
        old.time([&] { before->block(left, right); });
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
#endif
#if TAMBERLINE_SPEED_BEFORE
        base_times.time([&] { base->block(left, right); });
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
#endif
    }
    const double blocks = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["realtime"] = blocks * block_seconds / std::max(now.total, 1e-12);
    state.counters["worst_block"] = now.worst / block_seconds;
    state.counters["us_per_block"] = 1e6 * now.total / blocks;
    if (old.total > 0.0) {
        state.counters["realtime_before"] = blocks * block_seconds / old.total;
        state.counters["worst_before"] = old.worst / block_seconds;
        state.counters["speedup"] = old.total / std::max(now.total, 1e-12);
    }
    if (base_times.total > 0.0) {
        state.counters["realtime_base"] = blocks * block_seconds / base_times.total;
        state.counters["vs_base"] = base_times.total / std::max(now.total, 1e-12);
    }
}

void BM_EngineInitPatchOneNote(benchmark::State& state) { render_engine(state, render_sound::init_patch_one_note); }
BENCHMARK(BM_EngineInitPatchOneNote);

// The default sound as a new output plays it, sixteen held notes.
void BM_EngineDefaultSoundSixteenVoicesHeld(benchmark::State& state) {
    render_engine(state, render_sound::default_sound_held);
}
BENCHMARK(BM_EngineDefaultSoundSixteenVoicesHeld);

// The same with LFOs that move only what is off (a filter, a slot, a noise source): no dearer.
void BM_EngineDefaultSoundUnheardLfosSixteenVoicesHeld(benchmark::State& state) {
    render_engine(state, render_sound::default_sound_unheard_lfos);
}
BENCHMARK(BM_EngineDefaultSoundUnheardLfosSixteenVoicesHeld);

void BM_EngineSixteenVoicesAllSlotsBothFilters(benchmark::State& state) { render_engine(state, render_sound::all_slots); }
BENCHMARK(BM_EngineSixteenVoicesAllSlotsBothFilters);

// Sixteen held notes with all eight slots sounding, measured after two seconds.
void BM_EngineSixteenVoicesAllSlotsHeld(benchmark::State& state) { render_engine(state, render_sound::all_slots_held); }
BENCHMARK(BM_EngineSixteenVoicesAllSlotsHeld);

// Thirty-two held voices with all eight slots sounding: two layered layers of sixteen.
void BM_EngineThirtyTwoVoicesAllSlotsHeld(benchmark::State& state) {
    render_engine(state, render_sound::thirty_two_all_slots_held);
}
BENCHMARK(BM_EngineThirtyTwoVoicesAllSlotsHeld);

// Sixteen held notes of one plain saw: what the voice costs around its one oscillator.
void BM_EngineSixteenVoicesOneSawHeld(benchmark::State& state) { render_engine(state, render_sound::one_saw_held); }
BENCHMARK(BM_EngineSixteenVoicesOneSawHeld);

void BM_EngineSixteenVoicesThreeStacksBothFiltersHeld(benchmark::State& state) {
    render_engine(state, render_sound::three_stacks_held);
}
BENCHMARK(BM_EngineSixteenVoicesThreeStacksBothFiltersHeld);

void BM_EngineSixteenVoicesEveryEffectAndCloud(benchmark::State& state) {
    render_engine(state, render_sound::every_effect_and_cloud);
}
BENCHMARK(BM_EngineSixteenVoicesEveryEffectAndCloud);

// All slots, both filters, every effect: every 32 blocks sixteen new notes steal the sixteen
// before, which fade out in their release tails.
void BM_EngineSixteenVoicesEveryEffectReleaseTails(benchmark::State& state) {
    render_engine(state, render_sound::every_effect_release_tails);
}
BENCHMARK(BM_EngineSixteenVoicesEveryEffectReleaseTails);

// The FM block alone from the notes' start: its operator envelopes decay for about a second.
void BM_EngineFmBlockSixteenVoices(benchmark::State& state) { render_engine(state, render_sound::fm_alone); }
BENCHMARK(BM_EngineFmBlockSixteenVoices);

// The FM block alone after two seconds, every operator envelope in its sustain.
void BM_EngineFmBlockSixteenVoicesHeld(benchmark::State& state) { render_engine(state, render_sound::fm_alone_held); }
BENCHMARK(BM_EngineFmBlockSixteenVoicesHeld);

// The FM block alone with the init patch's LFO 1 on the cutoff at 800, the filters off.
void BM_EngineFmBlockSixteenVoicesLfo(benchmark::State& state) { render_engine(state, render_sound::fm_alone_lfo); }
BENCHMARK(BM_EngineFmBlockSixteenVoicesLfo);

// The init patch as a new sound starts: the default sound with LFO 1 on the cutoff at 800,
// sixteen held notes.
void BM_EngineInitPatchLfoSixteenVoicesHeld(benchmark::State& state) {
    render_engine(state, render_sound::init_patch_lfo_held);
}
BENCHMARK(BM_EngineInitPatchLfoSixteenVoicesHeld);

// The particle cloud alone over a steady signal, in ns per frame.
void BM_ParticleCloudBlock(benchmark::State& state) {
    ParticleCloud cloud = new_particle_cloud(
        {.mix = 0.5f, .size = 0.5f, .density = 1.0f, .spread = 0.7f, .pitch = 0.3f, .on = true}, rate);
    std::vector<float> left(block), right(block);
    std::size_t frames = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < block; ++i) left[i] = right[i] = static_cast<float>((frames + i) % 200) / 200.0f;
        process_particles(cloud, left, right);
        frames += block;
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(block), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParticleCloudBlock);

}  // namespace
}  // namespace tamberline::engine
