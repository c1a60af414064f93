#pragma once
// The desktop program's shell: builds its context, opens the window "main" with the page in a
// web view, runs the set-up step and then the window's event loop until the window closes.
#include "shell/shell_handle.hpp"

namespace tamberline::shell {

// Returns the loop's exit code; fatal start-up failures end the process with code 101.
int run_desktop(ShellConfig config);

}  // namespace tamberline::shell
