#pragma once
// Events for the page ("midi-note", "midi-params", "audio-error", ...) leave the back end through
// the application-handle slot, which the desktop shell fills once its window is ready. Until then,
// and while the slot's lock is poisoned, they are dropped.
#include <memory>
#include <string>
#include <string_view>

#include "host/guarded.hpp"

namespace tamberline::audio {

// What the application hands the slot: a named event with a JSON payload goes to the page.
struct FrontendEvents {
    virtual ~FrontendEvents() = default;
    virtual void emit(std::string event, std::string json) = 0;
};

using FrontendSlot = host::Guarded<std::shared_ptr<FrontendEvents>>;

// Sends while the slot's lock is held; a failing send is ignored.
void emit_frontend_event(FrontendSlot& slot, std::string_view event, std::string json);

}  // namespace tamberline::audio
