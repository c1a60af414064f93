#include "app/shell_wiring.hpp"
#include "shell/desktop_shell.hpp"

namespace tamberline::app {

int run() { return shell::run_desktop(shell_config(start_app())); }

}  // namespace tamberline::app

int main() { return tamberline::app::run(); }
