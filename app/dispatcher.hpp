#pragma once
// The single command handler: recognises a command by name, answers the short ones on the
// calling thread and runs every other one as a task.
#include "app/app_state.hpp"
#include "app/command_request.hpp"

namespace tamberline::app {

// True when the name is a command; the request is then consumed and will be answered.
// False hands the request back untouched (the shell answers "Command {name} not found").
bool dispatch_command(AppState& state, CommandRequest& request);

// What the shell calls: a name that is no command is answered "Command {name} not found".
void handle_invoke(AppState& state, CommandRequest request);

}  // namespace tamberline::app
