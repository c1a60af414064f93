/*
 * Supplies the default wavetable catalog and gathers members of the shared state into the bundles
 * that the audio code takes.
 */
#include "app/app_state.hpp"

#include "library/data_dir.hpp"

namespace tamberline::app {

const host::WavetableCatalog& process_catalog() { return host::wavetable_catalog(library::data_dir()); }

audio::SoundLinks AppState::sound_links() {
    return audio::SoundLinks{*current_params, *engine_link, *wavetable_cache, *sample_rate,
                             live_audio,      output_device, *sound_change,   catalog};
}

// Passes the shared pointers themselves, where sound_links passes what they point to.
audio::MidiSlots AppState::midi_slots() const {
    return audio::MidiSlots{current_params, engine_link, midi_input, wavetable_cache, sample_rate, app_handle_slot,
                            sound_change};
}

}  // namespace tamberline::app
