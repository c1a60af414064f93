/*
 * Passes the state's sound links to the engine push.
 */
#include "app/parameter_commands.hpp"
#include "audio/engine_push.hpp"

namespace tamberline::app {

void push_sound(AppState& state) { audio::push_state_to_engine(state.sound_links()); }

}  // namespace tamberline::app
