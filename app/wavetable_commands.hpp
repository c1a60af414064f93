#pragma once
// The wavetable browser's commands: the catalog in groups, a random pick, the count, and loading
// a table into an oscillator of the current sound.
#include "app/app_state.hpp"
#include "app/command_request.hpp"

namespace tamberline::app {

void list_wavetables(AppState& state, CommandRequest& request);
void load_wavetable(AppState& state, CommandRequest& request);
void random_wavetable(AppState& state, CommandRequest& request);
void catalog_count(AppState& state, CommandRequest& request);

}  // namespace tamberline::app
