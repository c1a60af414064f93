#pragma once
// The commands that play the running engine: notes, wheels, pressure, transport and final gain.
#include "app/app_state.hpp"
#include "app/command_request.hpp"

namespace tamberline::app {

void note_on(AppState& state, CommandRequest& request);
void note_off(AppState& state, CommandRequest& request);
void note_aftertouch(AppState& state, CommandRequest& request);
void set_pitch_bend(AppState& state, CommandRequest& request);
void set_mod_wheel(AppState& state, CommandRequest& request);
void all_notes_off(AppState& state, CommandRequest& request);
void seq_transport(AppState& state, CommandRequest& request);
void set_final_gain(AppState& state, CommandRequest& request);

}  // namespace tamberline::app
