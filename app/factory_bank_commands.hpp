#pragma once
// The factory reset: rebuild every factory patch and answer what was written.
#include "app/app_state.hpp"
#include "app/command_request.hpp"

#include <stop_token>
#include <thread>

namespace tamberline::app {

void generate_factory_bank(AppState& state, CommandRequest& request);

// Starts the thread "tamberline-factory-bank" that installs a missing or stale bank; when the
// thread cannot be made, the first listing installs it instead (and no thread is answered).
// `stop`, or the answer's own stop request, ends it early; the answer joins it as it goes.
std::jthread start_factory_bank_thread(std::stop_token stop);

}  // namespace tamberline::app
