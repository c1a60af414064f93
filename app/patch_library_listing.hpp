#pragma once
// The answer of list_tampatches: every readable patch of the library as PatchFileEntry JSON,
// converted first, then factory, then the user's own.
#include <string>

#include "audio/frontend_events.hpp"

namespace tamberline::app {

// Reads the library on the calling thread (the blocking pool), sending "patch-progress" events
// through `handle` when there is one.
std::string list_tampatches_json(audio::FrontendEvents* handle);

}  // namespace tamberline::app
