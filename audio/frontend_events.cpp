#include "audio/frontend_events.hpp"

#include <utility>

namespace tamberline::audio {

void emit_frontend_event(FrontendSlot& slot, std::string_view event, std::string json) {
    const auto held = slot.lock();
    if (!held || !**held) return;
    try {
        (**held)->emit(std::string(event), std::move(json));
    } catch (...) {
        // The page is out of reach; the sender goes on without it.
    }
}

}  // namespace tamberline::audio
