#pragma once
// The members of the application state that the sound push, the wavetable load and output
// restarts work on. The application keeps them (each behind its own lock, the rate atomic) and
// hands out this bundle of references; it must outlive every call.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "audio/engine_link.hpp"
#include "host/guarded.hpp"
#include "host/wavetable_cache.hpp"
#include "host/wavetable_catalog.hpp"
#include "params/synth_params.hpp"

namespace tamberline::audio {

struct AudioHandle;
using LiveAudio = host::Guarded<std::optional<AudioHandle>>;

struct SoundLinks {
    host::Guarded<params::SynthParams>& current_params;
    EngineLink& engine_link;
    host::Guarded<host::WavetableCache>& wavetable_cache;
    std::atomic<std::uint32_t>& sample_rate;
    LiveAudio& live_audio;
    host::Guarded<std::optional<std::string>>& output_device;  // last chosen by a restart; none = default
    // Serialises every configuration post with every output restart (the MIDI slots hold the
    // same mutex). Taken before any other lock, never by the audio thread.
    std::mutex& sound_change;
    // The process's wavetable catalog (built on first use).
    std::function<const host::WavetableCatalog&()> catalog;
};

}  // namespace tamberline::audio
