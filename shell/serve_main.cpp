// tamberline-serve: the program's back end and page on 127.0.0.1, for tests in a real browser.
#include "app/shell_wiring.hpp"
#include "shell/loopback_server.hpp"

#include <memory>
#include <utility>

int main() {
    using namespace tamberline;
    app::StartedApp started = app::start_app();
    const std::shared_ptr<app::AppState> state = started.state;
    const int code = shell::run_loopback_server(app::shell_config(std::move(started)));
    app::finish_app(*state);
    return code;
}
