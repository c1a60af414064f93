#pragma once
// What one engine event does to the running engine, on the device callback's thread.
#include "audio/control_channel.hpp"
#include "audio/engine_event.hpp"
#include "engine/core/engine.hpp"

namespace tamberline::audio {

// A replaced configuration goes back through `control_tx`; only when the output's thread is gone
// (or the channel is full) is it freed here.
void apply_engine_event(engine::Engine& engine, const CallbackControlSender& control_tx, EngineEvent& event);

}  // namespace tamberline::audio
