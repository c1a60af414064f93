/*
 * Sends while holding the link's lock, so the sender cannot be swapped between check and send.
 */
#include "audio/engine_link.hpp"

#include <utility>

namespace tamberline::audio {

bool push_engine_event(EngineLink& link, EngineEvent event) {
    const auto held = link.lock();
    if (!held || !**held) return false;
    (**held)->send(std::move(event));
    return true;
}

}  // namespace tamberline::audio
