// What one MIDI message costs on the MIDI library's callback thread: a note, and a mapped
// controller (stored at once, the sound posted later at most once per 20 ms), beside what a
// controller message would cost if every one rebuilt and serialised the whole sound.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

#include "audio/midi_translation.hpp"
#include "host/engine_config_builder.hpp"

namespace {

using namespace tamberline;

struct MidiBench {
    audio::EventChannel channel = audio::EventChannel::make();
    audio::MidiSlots slots{std::make_shared<host::Guarded<params::SynthParams>>(),
                           std::make_shared<audio::EngineLink>(),
                           std::make_shared<host::Guarded<std::optional<std::string>>>(),
                           std::make_shared<host::Guarded<host::WavetableCache>>(),
                           std::make_shared<std::atomic<std::uint32_t>>(48000),
                           std::make_shared<audio::FrontendSlot>(),
                           std::make_shared<std::mutex>()};
    MidiBench() { **slots.engine_link->lock() = channel.sender; }
    void drain() {
        while (channel.receiver.try_receive()) {
        }
    }
};

void BM_Midi_NoteOnMessage(benchmark::State& state) {
    MidiBench bench;
    audio::MidiContext context(bench.slots);
    const std::array<std::uint8_t, 3> note_on{0x90, 60, 100};
    for (auto _ : state) {
        audio::on_midi_message(0.0, note_on, context);
        bench.drain();
    }
}
BENCHMARK(BM_Midi_NoteOnMessage);

void BM_Midi_MappedControllerMessage(benchmark::State& state) {
    MidiBench bench;
    audio::MidiContext context(bench.slots);
    std::array<std::uint8_t, 3> cutoff{0xB0, 74, 0};
    for (auto _ : state) {
        cutoff[2] = static_cast<std::uint8_t>((cutoff[2] + 1) & 0x7F);
        audio::on_midi_message(0.0, cutoff, context);
        bench.drain();
    }
    context.param_push.settle();
}
BENCHMARK(BM_Midi_MappedControllerMessage);

void BM_Midi_RebuildForEveryControllerMessage(benchmark::State& state) {
    const params::SynthParams sound;
    for (auto _ : state) {
        auto config = std::make_unique<engine::EngineConfig>(host::build_engine_config(sound, 48000.0f, {}));
        std::string json = params::write_synth_params_json(sound);
        benchmark::DoNotOptimize(config);
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_Midi_RebuildForEveryControllerMessage);

}  // namespace
