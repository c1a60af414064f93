/*
 * Sends an event under the link's lock.
 */
#include "app/app_state.hpp"

namespace tamberline::app {

bool send_engine_event(EngineLink& link, audio::EngineEvent event) {
    auto held = link.lock();
    // A failed lock and an empty link both count as no output.
    if (!held || !**held) return false;
    (**held)->send(std::move(event));
    return true;
}

}  // namespace tamberline::app
