#pragma once
// The commands that read and change the current sound; each changing one pushes the new sound to
// the running engine and answers the whole record.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "app/command_request.hpp"
#include "app/incoming_sound.hpp"

namespace tamberline::app {

void get_params(AppState& state, CommandRequest& request);
void set_param(AppState& state, CommandRequest& request);
void set_text_param(AppState& state, CommandRequest& request);
void set_all(AppState& state, CommandRequest& request);
void set_mods(AppState& state, CommandRequest& request);

// Sends the current sound to the running output, if one runs.
void push_sound(AppState& state);

}  // namespace tamberline::app
