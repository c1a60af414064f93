#include "app/shell_wiring.hpp"
#include "shell/desktop_shell.hpp"

int main() { return tamberline::shell::run_desktop(tamberline::app::shell_config()); }
