#pragma once
// The pause between two passes of a background loop, cut short when the loop is asked to stop.
#include <chrono>
#include <stop_token>

namespace tamberline::audio {

// False when a stop was requested (before or during the pause).
bool pause_unless_stopped(std::stop_token stop, std::chrono::milliseconds period);

}  // namespace tamberline::audio
