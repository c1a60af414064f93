#pragma once
// The commands over the outside .hydra banks next to the program: list their patches, list the
// banks, and convert them into patch files. All run as tasks and take no lock.
#include "app/app_state.hpp"
#include "app/command_request.hpp"

namespace tamberline::app {

void list_patches(AppState& state, CommandRequest& request);
void list_patch_banks(AppState& state, CommandRequest& request);
void import_hydra(AppState& state, CommandRequest& request);

}  // namespace tamberline::app
