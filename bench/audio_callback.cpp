// The device callback's cost for one 256-frame stereo buffer at 48 kHz with 16 voices sounding,
// as a fraction of the time that buffer plays for ("period_fraction"; 1.0 would be a dropout).
#include <benchmark/benchmark.h>

#include <memory>
#include <span>
#include <vector>

#include "audio/audio_callback.hpp"
#include "audio/open_output.hpp"
#include "engine/basic_wave_tables.hpp"
#include "engine/tests/config_fixture.hpp"

namespace tamberline::audio {
namespace {

constexpr float rate = 48000.0f;
constexpr std::size_t frames = 256;
constexpr double period_seconds = static_cast<double>(frames) / rate;

void run_callback(benchmark::State& bench, engine::EngineConfig config) {
    config.polyphony = 16;
    config.seed_from_clock = false;
    engine::set_sample_rate(config, rate);
    engine::prepare_basic_tables(rate);

    auto events = EventChannel::make();
    auto control = ControlChannel::make();
    AudioCallbackState state;
    state.event_rx = std::move(events.receiver);
    state.control_tx = control.callback_tx;
    state.meters = std::make_shared<MeterBuffers>();
    state.engine = engine::new_engine(std::move(config));
    state.engine.master_gain = live_master_gain;
    state.channel_count = 2;
    for (std::uint8_t i = 0; i < 16; ++i) events.sender.send(NoteOn{static_cast<std::uint8_t>(48 + 3 * i), 0.8f});

    std::vector<float> device(frames * 2);
    for (auto _ : bench) {
        audio_output_callback(state, std::span<float>(device));
        benchmark::DoNotOptimize(device.data());
    }
    bench.counters["period_fraction"] = benchmark::Counter(static_cast<double>(bench.iterations()) * period_seconds,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The init sound as the builder starts it: default oscillators, filters and effects.
void BM_AudioCallbackInitSound16Voices(benchmark::State& bench) { run_callback(bench, engine::EngineConfig{}); }
BENCHMARK(BM_AudioCallbackInitSound16Voices)->Unit(benchmark::kMicrosecond);

// One sine per voice, nothing else: what the callback costs around the engine.
void BM_AudioCallbackSine16Voices(benchmark::State& bench) {
    run_callback(bench, engine::testing::init_patch_config(rate));
}
BENCHMARK(BM_AudioCallbackSine16Voices)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tamberline::audio
