#pragma once
// The thread "tamberline-audio-watchdog": when the running output has lost its device, reopens
// output on the device last chosen, else on the system default, and tells the page.
#include <chrono>
#include <stop_token>

#include "audio/frontend_events.hpp"
#include "audio/sound_links.hpp"

namespace tamberline::audio {

inline constexpr std::chrono::milliseconds audio_watchdog_period{2000};

// Every period: nothing while no output runs or it plays on. After a loss, "audio-error" with
// "Audio device changed: output reopened" for each reopen, and "Audio device lost: {}" once per
// loss while it keeps retrying. Runs until `stop` is requested (the application never does).
void audio_watchdog(SoundLinks links, FrontendSlot& app_handle_slot, std::stop_token stop = {},
                    std::chrono::milliseconds period = audio_watchdog_period);

}  // namespace tamberline::audio
