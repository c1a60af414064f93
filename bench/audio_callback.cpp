// The device callback's cost for one 256-frame stereo buffer at 48 kHz with 16 voices sounding:
// "period_fraction" is the mean time of a call over the 5.33 ms the buffer plays for (1.0 would
// be a dropout), "worst_fraction" the slowest call's, and "over_render" the callback's time over
// that of the engine's own render of the same block on a twin engine, timed in the same loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <span>
#include <vector>

#include "audio/audio_callback.hpp"
#include "audio/open_output.hpp"
#include "engine/tables/basic_wave_tables.hpp"
#include "engine/core/tests/config_fixture.hpp"
#include "host/engine_config_builder.hpp"
#include "params/synth_params.hpp"

namespace tamberline::audio {
namespace {

constexpr float rate = 48000.0f;
constexpr std::size_t frames = 256;
constexpr double period_seconds = static_cast<double>(frames) / rate;

engine::Engine sixteen_voices(engine::EngineConfig config) {
    config.polyphony = 16;
    config.seed_from_clock = false;
    engine::set_sample_rate(config, rate);
    engine::prepare_basic_tables(rate);
    engine::Engine engine = engine::new_engine(std::move(config));
    engine.master_gain = live_master_gain;
    for (std::uint8_t i = 0; i < 16; ++i) engine::note_on(engine, static_cast<std::uint8_t>(48 + 3 * i), 0.8f);
    return engine;
}

void run_callback(benchmark::State& bench, const engine::EngineConfig& config) {
    auto events = EventChannel::make();
    auto control = ControlChannel::make();
    AudioCallbackState state;
    state.event_rx = std::move(events.receiver);
    state.control_tx = control.callback_tx;
    state.meters = std::make_shared<MeterBuffers>();
    state.engine = sixteen_voices(config);
    state.channel_count = 2;
    engine::Engine twin = sixteen_voices(config);

    std::vector<float> device(frames * 2), left(frames), right(frames);
    using clock = std::chrono::steady_clock;
    clock::duration in_callback{}, in_render{}, worst{};
    for (auto _ : bench) {
        const auto start = clock::now();
        audio_output_callback(state, std::span<float>(device));
        const auto called = clock::now();
        engine::render_block(twin, left, right);
        const auto rendered = clock::now();
        in_callback += called - start;
        in_render += rendered - called;
        worst = std::max(worst, called - start);
        benchmark::DoNotOptimize(device.data());
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    const auto seconds = [](clock::duration d) { return std::chrono::duration<double>(d).count(); };
    const double calls = static_cast<double>(bench.iterations());
    bench.counters["period_fraction"] = seconds(in_callback) / calls / period_seconds;
    bench.counters["worst_fraction"] = seconds(worst) / period_seconds;
    bench.counters["over_render"] = seconds(in_callback) / seconds(in_render);
    // The figure holds only while the voices still sound at the end.
    double sounding = 0.0;
    for (float level : engine::voice_levels(state.engine)) sounding += level > 0.0f ? 1.0 : 0.0;
    bench.counters["voices_sounding"] = sounding;
}

// The default sound as a new output plays it, built from the default parameters.
void BM_AudioCallbackInitSound16Voices(benchmark::State& bench) {
    run_callback(bench, host::build_engine_config(params::default_synth_params(), rate, {}));
}
BENCHMARK(BM_AudioCallbackInitSound16Voices)->Unit(benchmark::kMicrosecond);

// One sine per voice and nothing else: the engine is cheap, so the callback's own share shows.
void BM_AudioCallbackSine16Voices(benchmark::State& bench) {
    run_callback(bench, engine::testing::init_patch_config(rate));
}
BENCHMARK(BM_AudioCallbackSine16Voices)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tamberline::audio
