#pragma once
// What the back end hands the shell, for the window and the loopback test server alike: the
// command handler over the application state. Start-up proper (audio, MIDI, the set-up step)
// joins here as it is built.
#include "app/app_state.hpp"
#include "app/dispatcher.hpp"
#include "shell/shell_handle.hpp"

namespace tamberline::app {

inline shell::ShellConfig shell_config() {
    static AppState state;
    return {[](const std::string& name, const nlohmann::json& args, shell::Responder respond) {
                handle_invoke(state, CommandRequest{name, args, std::move(respond)});
            },
            [](std::shared_ptr<shell::ShellHandle>) {}};
}

}  // namespace tamberline::app
