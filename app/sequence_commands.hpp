#pragma once
// The sequence browser's commands: the genre list, listing, opening, saving, renaming and
// removing step-sequencer patterns in the data folder's sequences folder.
#include "app/app_state.hpp"
#include "app/command_request.hpp"

namespace tamberline::app {

void sequence_genres(AppState& state, CommandRequest& request);
void list_sequences(AppState& state, CommandRequest& request);
void get_sequence(AppState& state, CommandRequest& request);
void save_sequence(AppState& state, CommandRequest& request);
void rename_sequence(AppState& state, CommandRequest& request);
void delete_sequence(AppState& state, CommandRequest& request);

}  // namespace tamberline::app
