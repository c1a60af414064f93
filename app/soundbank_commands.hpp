#pragma once
// The soundbank dialogs' commands: inspect, export and import .tam files, an imported bank's
// information and reading a picture for a cover. All run as tasks; none touches the sound.
#include "app/app_state.hpp"
#include "app/command_request.hpp"

namespace tamberline::app {

void inspect_tam(AppState& state, CommandRequest& request);
void export_tam(AppState& state, CommandRequest& request);
void import_tam(AppState& state, CommandRequest& request);
void bank_info(AppState& state, CommandRequest& request);
void read_image(AppState& state, CommandRequest& request);

}  // namespace tamberline::app
