#pragma once
// The shared application slots the MIDI thread and its message callback work through; the same
// objects the application state holds.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio/engine_link.hpp"
#include "audio/frontend_events.hpp"
#include "host/guarded.hpp"
#include "host/wavetable_cache.hpp"
#include "params/synth_params.hpp"

namespace tamberline::audio {

struct MidiSlots {
    std::shared_ptr<host::Guarded<params::SynthParams>> current_params;
    std::shared_ptr<EngineLink> engine_link;
    std::shared_ptr<host::Guarded<std::optional<std::string>>> midi_input;  // preferred port name
    std::shared_ptr<host::Guarded<host::WavetableCache>> wavetable_cache;
    std::shared_ptr<std::atomic<std::uint32_t>> sample_rate;
    std::shared_ptr<FrontendSlot> app_handle_slot;
    // Held around every configuration post and every output restart, so a configuration always
    // matches the rate of the engine that receives it. Taken before the parameter lock.
    std::shared_ptr<std::mutex> sound_change;
};

}  // namespace tamberline::audio
