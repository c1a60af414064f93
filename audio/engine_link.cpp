#include "audio/engine_link.hpp"

#include <utility>

namespace tamberline::audio {

void push_engine_event(EngineLink& link, EngineEvent event) {
    const auto held = link.lock();
    if (held && **held) (**held)->send(std::move(event));
}

}  // namespace tamberline::audio
