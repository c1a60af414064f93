/*
 * Starts the app, runs the desktop shell and cleans up once the shell returns, passing on its exit
 * code.
 */
#include "app/shell_wiring.hpp"
#include "shell/desktop_shell.hpp"

#include <memory>
#include <utility>

namespace tamberline::app {

int run() {
    StartedApp started = start_app();
    // Taken before started is moved away, so the state is still at hand for finish_app.
    const std::shared_ptr<AppState> state = started.state;
    const int code = shell::run_desktop(shell_config(std::move(started)));
    finish_app(*state);
    return code;
}

}  // namespace tamberline::app

int main() { return tamberline::app::run(); }
