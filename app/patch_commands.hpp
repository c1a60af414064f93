#pragma once
// The patch browser's and saving dialog's commands: list, load, save, copy, move and delete
// patches, and list and create the user's folders. All run as tasks; none touches the sound.
#include "app/app_state.hpp"
#include "app/command_request.hpp"

namespace tamberline::app {

void list_tampatches(AppState& state, CommandRequest& request);
void load_tampatch(AppState& state, CommandRequest& request);
void save_patch(AppState& state, CommandRequest& request);
void move_patch(AppState& state, CommandRequest& request);
void copy_patch(AppState& state, CommandRequest& request);
void delete_patch(AppState& state, CommandRequest& request);
void create_user_folder(AppState& state, CommandRequest& request);
void list_user_folders(AppState& state, CommandRequest& request);

}  // namespace tamberline::app
