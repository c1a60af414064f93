#pragma once
// The application's shared state, handed to the commands that play, measure, choose devices,
// change parameters, load wavetables or render. Every member has its own lock (the sample rate
// is atomic); code holds one at a time, except that the parameters' lock comes before the engine
// link's when the sound is pushed.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "audio/event_channel.hpp"
#include "host/guarded.hpp"
#include "host/wavetable_cache.hpp"
#include "params/synth_params.hpp"

namespace tamberline::app {

using EngineLink = host::Guarded<std::optional<audio::EventSender>>;

struct AppState {
    std::shared_ptr<host::Guarded<params::SynthParams>> current_params =
        std::make_shared<host::Guarded<params::SynthParams>>(params::default_synth_params());
    std::shared_ptr<EngineLink> engine_link = std::make_shared<EngineLink>();
    std::shared_ptr<host::Guarded<std::optional<std::string>>> midi_input =
        std::make_shared<host::Guarded<std::optional<std::string>>>();
    std::shared_ptr<host::Guarded<host::WavetableCache>> wavetable_cache =
        std::make_shared<host::Guarded<host::WavetableCache>>();
    std::shared_ptr<std::atomic<std::uint32_t>> sample_rate = std::make_shared<std::atomic<std::uint32_t>>(44100);
    host::Guarded<std::optional<std::string>> output_device;
};

// Posts one event through the link; false when the link is empty or its lock poisoned (the event,
// configuration included, is then dropped here). A receiver that has gone still counts as posted.
bool send_engine_event(EngineLink& link, audio::EngineEvent event);

}  // namespace tamberline::app
