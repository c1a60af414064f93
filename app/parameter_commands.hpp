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

namespace tamberline::app {

void get_params(AppState& state, CommandRequest& request);
void set_param(AppState& state, CommandRequest& request);
void set_text_param(AppState& state, CommandRequest& request);
void set_all(AppState& state, CommandRequest& request);
void set_mods(AppState& state, CommandRequest& request);

// set_all's level rule: a level above 0 and at most 2 (an old 0..2 scale) becomes 64.
float set_all_level(float level);

// Makes each "wt:<n>" source agree with its wavetable name: the name wins when it names a catalog
// entry, else the number fills an empty name. `catalog_names` are the entries in catalog order.
void rebind_wavetable_sources(std::vector<params::OscDto>& oscs, const std::vector<std::string_view>& catalog_names);

// Sends the current sound to the running output, if one runs.
void push_sound(AppState& state);

}  // namespace tamberline::app
