#include "app/parameter_commands.hpp"

namespace tamberline::app {

// Live output is not started by this build yet, so there is never a running engine to reach.
void push_sound(AppState&) {}

}  // namespace tamberline::app
