#pragma once
// The factory reset: rebuild every factory patch and answer what was written.
#include "app/app_state.hpp"
#include "app/command_request.hpp"

#include <stop_token>

namespace tamberline::app {

void generate_factory_bank(AppState& state, CommandRequest& request);

// Starts the detached thread "tamberline-factory-bank" that installs a missing or stale bank;
// when the thread cannot be made, the first listing installs it instead. `stop` ends it early.
void start_factory_bank_thread(std::stop_token stop);

}  // namespace tamberline::app
