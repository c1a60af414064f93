#pragma once
// The application's link to the running engine: the sending end of the live output's event
// channel, empty while no output runs.
#include <optional>

#include "audio/engine_event.hpp"
#include "audio/event_channel.hpp"
#include "host/guarded.hpp"

namespace tamberline::audio {

using EngineLink = host::Guarded<std::optional<EventSender>>;

// Posts one event when the link holds a sender; true then, even when the receiver has gone.
// False when the link is empty or poisoned. An event not taken is dropped here, a configuration
// with it.
bool push_engine_event(EngineLink& link, EngineEvent event);

}  // namespace tamberline::audio
