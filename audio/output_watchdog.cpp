/*
 * Polls the live output once per period and, when its stream reports a loss, calls restart_audio,
 * which puts the new output in place itself. Outcomes go to the page as a JSON string, and
 * lost_reported carries over between rounds to keep a lasting loss from being announced again.
 */
#include "audio/output_watchdog.hpp"

#include <optional>
#include <string>

#include "audio/live_output.hpp"
#include "audio/output_restart.hpp"
#include "audio/stoppable_pause.hpp"
#include "audio/thread_name.hpp"
#include "params/json_writer.hpp"

namespace tamberline::audio {
namespace {

// A poisoned lock or an empty slot counts as not lost. The lock is released on return, before
// restart_audio takes the same one.
bool output_lost(LiveAudio& live_audio) {
    const auto live = live_audio.lock();
    return live && **live && (**live)->stream_lost();
}

std::string json_string(const std::string& text) {
    std::string json;
    params::append_json_string(json, text);
    return json;
}

}  // namespace

void audio_watchdog(SoundLinks links, FrontendSlot& app_handle_slot, std::stop_token stop, std::chrono::milliseconds period) {
    set_current_thread_name("tamberline-audio-watchdog");
    bool lost_reported = false;
    while (pause_unless_stopped(stop, period)) {
        if (!output_lost(links.live_audio)) continue;
        std::optional<std::string> device;
        if (const auto chosen = links.output_device.lock()) device = **chosen;

        std::optional<std::string> message;
        auto reopened = restart_audio(links, device);
        // A successful fallback also makes the system default the remembered device.
        if (!reopened) reopened = restart_audio(links, std::nullopt);
        if (reopened) {
            message = "Audio device changed: output reopened";
            lost_reported = false;
        } else if (!lost_reported) {
            message = "Audio device lost: " + reopened.error();
            lost_reported = true;
        }
        if (message) emit_frontend_event(app_handle_slot, "audio-error", json_string(*message));
    }
}

}  // namespace tamberline::audio
