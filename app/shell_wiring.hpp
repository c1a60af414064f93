#pragma once
// What the back end hands the shell, for the window and the loopback test server alike.
// Until the command dispatcher exists, no command is known.
#include "shell/shell_handle.hpp"

namespace tamberline::app {

inline shell::ShellConfig shell_config() { return {shell::no_commands_handler(), [](std::shared_ptr<shell::ShellHandle>) {}}; }

}  // namespace tamberline::app
