#pragma once
// The application's shared state, handed to every command. Every member has its own lock (the
// sample rate is atomic); code holds one at a time, except that the sound-change mutex comes
// first and the parameters' lock before the engine link's when the sound is pushed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "audio/engine_link.hpp"
#include "audio/frontend_events.hpp"
#include "audio/live_output.hpp"
#include "audio/midi_slots.hpp"
#include "audio/midi_status.hpp"
#include "audio/sound_links.hpp"
#include "host/guarded.hpp"
#include "host/wavetable_cache.hpp"
#include "host/wavetable_catalog.hpp"
#include "params/synth_params.hpp"

namespace tamberline::app {

// The process's catalog over the program's data folder, built on first use.
const host::WavetableCatalog& process_catalog();

struct AppState {
    std::shared_ptr<host::Guarded<params::SynthParams>> current_params =
        std::make_shared<host::Guarded<params::SynthParams>>(params::default_synth_params());
    std::shared_ptr<audio::EngineLink> engine_link = std::make_shared<audio::EngineLink>();
    std::shared_ptr<host::Guarded<audio::MidiStatus>> midi_status = std::make_shared<host::Guarded<audio::MidiStatus>>();
    std::shared_ptr<host::Guarded<std::optional<std::string>>> midi_input =
        std::make_shared<host::Guarded<std::optional<std::string>>>();
    std::shared_ptr<host::Guarded<host::WavetableCache>> wavetable_cache =
        std::make_shared<host::Guarded<host::WavetableCache>>();
    std::shared_ptr<std::atomic<std::uint32_t>> sample_rate = std::make_shared<std::atomic<std::uint32_t>>(44100);
    audio::LiveAudio live_audio;
    host::Guarded<std::optional<std::string>> output_device;

    // Held around every configuration post and output restart, so no configuration built for one
    // rate reaches an engine running at another.
    std::shared_ptr<std::mutex> sound_change = std::make_shared<std::mutex>();
    // The running shell, once the set-up step has filled it: events to the page, dialogs, links.
    std::shared_ptr<audio::FrontendSlot> app_handle_slot = std::make_shared<audio::FrontendSlot>();
    std::function<const host::WavetableCatalog&()> catalog = process_catalog;
    // The background threads run until this is requested: the program's end (finish_app) and tests.
    std::stop_source background_stop;
    // The start-up installation of the factory bank. It reads data the exit handlers free, so the
    // program's end stops and joins it; it is last, so it goes before the rest of the state.
    std::jthread factory_bank;

    audio::SoundLinks sound_links();
    audio::MidiSlots midi_slots() const;
};

// Posts one event through the link; false when the link is empty or its lock poisoned (the event,
// configuration included, is then dropped). A receiver that has gone still counts as posted.
inline bool send_engine_event(audio::EngineLink& link, audio::EngineEvent event) {
    return audio::push_engine_event(link, std::move(event));
}

}  // namespace tamberline::app
