// tamberline-serve: the program's back end and page on 127.0.0.1, for tests in a real browser.
#include "app/shell_wiring.hpp"
#include "shell/loopback_server.hpp"

int main() { return tamberline::shell::run_loopback_server(tamberline::app::shell_config(tamberline::app::start_app())); }
