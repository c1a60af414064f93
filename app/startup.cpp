/*
 * Brings the back end up and down in three steps: start_app before the window, app_setup once
 * there is a handle to the page, finish_app at the end. The steps share the AppState, whose
 * background_stop gives its token to the threads started here. An audio failure is carried in
 * StartedApp until app_setup, since nothing can be told to the page earlier. The MIDI and watchdog
 * threads are detached; finish_app joins just the factory-bank thread.
 */
#include "app/startup.hpp"

#include <cstdio>
#include <system_error>
#include <thread>

#include "app/allocator_pools.hpp"
#include "app/factory_bank_commands.hpp"
#include "app/legacy_migration.hpp"
#include "audio/midi_input.hpp"
#include "audio/output_restart.hpp"
#include "audio/output_watchdog.hpp"
#include "host/legacy_folder.hpp"
#include "library/data_dir.hpp"
#include "params/json_writer.hpp"

namespace tamberline::app {

namespace {

// Nobody waits for the back end's threads; one that cannot start is done without.
template <class Body>
void start_detached(Body body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
    }
}

}  // namespace

StartedApp start_app() {
    bound_allocator_pools();
    StartedApp started{std::make_shared<AppState>(), std::nullopt};
    AppState& state = *started.state;
    // Copies the parameters, so the lock ends with this statement. The state is new and not yet
    // shared with a thread, so the lock can be dereferenced unchecked.
    const params::SynthParams first_sound = **state.current_params->lock();

    // The first output plays an empty wavetable set: tables reach it with the first sound push.
    auto output = audio::start_audio(std::nullopt, audio::sound_for_output(first_sound, {}));
    // The sender and the rate are taken from the output before it is moved into live_audio.
    if (output) {
        **state.engine_link->lock() = output->event_tx;
        state.sample_rate->store(output->stream_rate);
        **state.live_audio.lock() = std::move(*output);
    } else {
        std::fprintf(stderr, "tamberline: live audio unavailable: %s\n", output.error().c_str());
        started.audio_error = output.error();
    }

    migrate_legacy_user_patches(host::find_legacy_folder(), library::data_dir());

    start_detached([slots = state.midi_slots(), status = state.midi_status, stop = state.background_stop.get_token()] {
        audio::midi_input_loop(slots, status, stop);
    });
    // The watchdog shares the state: it lives as long as the thread does.
    start_detached([shared = started.state, stop = state.background_stop.get_token()] {
        audio::audio_watchdog(shared->sound_links(), *shared->app_handle_slot, stop);
    });
    return started;
}

void app_setup(AppState& state, std::shared_ptr<AppHandle> handle, const std::optional<std::string>& audio_error) {
    // The slot is filled first because the audio-error event below goes out through it.
    if (auto held = state.app_handle_slot->lock()) **held = std::move(handle);
    state.factory_bank = start_factory_bank_thread(state.background_stop.get_token());
    if (audio_error) {
        params::JsonWriter payload;
        payload.string(*audio_error);
        audio::emit_frontend_event(*state.app_handle_slot, "audio-error", payload.take());
    }
}

void finish_app(AppState& state) {
    // The stop request must come before the join, or the exit would wait for the thread without
    // having asked it to end. Where app_setup never ran there is no joinable thread and the join
    // is skipped.
    state.background_stop.request_stop();
    if (state.factory_bank.joinable()) state.factory_bank.join();
}

}  // namespace tamberline::app
