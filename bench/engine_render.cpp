// The whole engine rendering blocks of 256 frames at 48 kHz on one core. Each benchmark reports
// realtime (seconds of audio rendered per second of CPU) and worst_block (the slowest block's
// wall time as a fraction of the 5.33 ms a block lasts) and us_per_block (the mean wall time of
// one block in microseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/engine_bench_sounds.hpp"
#include "engine/tables/basic_wave_tables.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/layer.hpp"
#include "engine/patterns/particle_cloud.hpp"
#include "engine/numeric/seed_counters.hpp"
#include "engine/core/tests/config_fixture.hpp"

namespace tamberline::engine {
namespace {

constexpr float rate = 48000.0f;
constexpr std::size_t block = 256;
constexpr double block_seconds = static_cast<double>(block) / rate;

using bench::held_envelope;

EngineConfig sixteen_voices_all_slots() {
    EngineConfig c = testing::init_patch_config(rate);
    c.polyphony = 16;
    bench::switch_on_all_slots(c);
    c.envelopes[0] = held_envelope();
    set_sample_rate(c, rate);
    return c;
}

EngineConfig with_every_effect_and_the_cloud() {
    EngineConfig c = sixteen_voices_all_slots();
    EffectSettings& fx = c.effects;
    fx.chorusOn = fx.flangerOn = fx.phaserOn = fx.distOn = fx.lofiOn = fx.delayOn = fx.reverbOn = true;
    fx.rotaryOn = fx.tremoloOn = fx.vibratoOn = fx.eqOn = fx.wahOn = true;
    c.particle = {.mix = 0.4f, .size = 0.3f, .density = 0.7f, .spread = 0.6f, .pitch = 0.5f, .on = true};
    return c;
}

EngineConfig fm_block_alone() {
    EngineConfig c = testing::init_patch_config(rate);
    c.polyphony = 16;
    c.oscillators[0].on = false;
    c.oscillators[7].on = true;
    c.oscillators[7].level = 0.5f;
    c.oscillators[7].envelope = held_envelope();
    c.envelopes[0] = held_envelope();
    return c;
}

// `settle_seconds` of audio are rendered before timing, so that held notes are measured in their
// sustain rather than their attack and decay.
void render_engine(benchmark::State& state, Engine engine, int notes, double settle_seconds) {
    for (int i = 0; i < notes; ++i) note_on(engine, static_cast<std::uint8_t>(36 + 3 * i), 0.8f);
    std::vector<float> left(block), right(block);
    for (double t = 0.0; t < settle_seconds; t += block_seconds) render_block(engine, left, right);
    double worst = 0.0;
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        render_block(engine, left, right);
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        worst = std::max(worst, seconds);
        total += seconds;
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["realtime"] = benchmark::Counter(block_seconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["worst_block"] = worst / block_seconds;
    state.counters["us_per_block"] = 1e6 * total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void render_engine(benchmark::State& state, EngineConfig config, int notes, double settle_seconds = 0.0) {
    prepare_basic_tables(rate);
    reset_seed_counters_for_testing();
    render_engine(state, new_engine(std::move(config)), notes, settle_seconds);
}

void BM_EngineInitPatchOneNote(benchmark::State& state) {
    render_engine(state, testing::init_patch_config(rate), 1);
}
BENCHMARK(BM_EngineInitPatchOneNote);

void BM_EngineSixteenVoicesAllSlotsBothFilters(benchmark::State& state) {
    render_engine(state, sixteen_voices_all_slots(), 16);
}
BENCHMARK(BM_EngineSixteenVoicesAllSlotsBothFilters);

// Sixteen held notes with all eight slots sounding, measured after two seconds.
void BM_EngineSixteenVoicesAllSlotsHeld(benchmark::State& state) {
    render_engine(state, sixteen_voices_all_slots(), 16, 2.0);
}
BENCHMARK(BM_EngineSixteenVoicesAllSlotsHeld);

// Thirty-two held voices with all eight slots sounding: two layered layers of sixteen, each
// note played by both, measured after two seconds.
void BM_EngineThirtyTwoVoicesAllSlotsHeld(benchmark::State& state) {
    prepare_basic_tables(rate);
    reset_seed_counters_for_testing();
    std::vector<Layer> layers;
    layers.push_back(new_layer(sixteen_voices_all_slots()));
    layers.push_back(new_layer(sixteen_voices_all_slots()));
    Engine engine = new_engine(std::move(layers));
    engine.layer_mode.kind = LayerModeKind::layered;
    render_engine(state, std::move(engine), 16, 2.0);
}
BENCHMARK(BM_EngineThirtyTwoVoicesAllSlotsHeld);

// Sixteen held notes of one plain saw: what the voice costs around its one oscillator.
void BM_EngineSixteenVoicesOneSawHeld(benchmark::State& state) {
    EngineConfig c = testing::init_patch_config(rate);
    c.polyphony = 16;
    c.oscillators[0].basic_wave = 2;
    c.oscillators[0].envelope = held_envelope();
    c.envelopes[0] = held_envelope();
    set_sample_rate(c, rate);
    render_engine(state, c, 16, 2.0);
}
BENCHMARK(BM_EngineSixteenVoicesOneSawHeld);

void BM_EngineSixteenVoicesEveryEffectAndCloud(benchmark::State& state) {
    render_engine(state, with_every_effect_and_the_cloud(), 16);
}
BENCHMARK(BM_EngineSixteenVoicesEveryEffectAndCloud);

void BM_EngineFmBlockSixteenVoices(benchmark::State& state) { render_engine(state, fm_block_alone(), 16); }
BENCHMARK(BM_EngineFmBlockSixteenVoices);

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
