#pragma once
// What the back end hands the shell, for the window and the loopback test server alike: the
// command handler over the application state and the set-up step with the shell's handle.
#include <memory>
#include <utility>

#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "app/startup.hpp"
#include "shell/shell_handle.hpp"

namespace tamberline::app {

// The shell's handle as the back end's threads and commands use it.
class ShellAppHandle final : public AppHandle {
public:
    explicit ShellAppHandle(std::shared_ptr<shell::ShellHandle> shell) : shell_(std::move(shell)) {}
    void emit(std::string event, std::string json) override { shell_->emit(std::move(event), std::move(json)); }
    std::optional<std::string> pick_image_file() override { return shell_->pick_image_file(); }
    std::optional<std::string> pick_tam_file() override { return shell_->pick_tam_file(); }
    std::optional<std::string> pick_folder(const std::optional<std::string>& start) override {
        return shell_->pick_folder(start);
    }
    std::expected<void, std::string> open_url(std::string_view url) override { return shell_->open_url(url); }

private:
    std::shared_ptr<shell::ShellHandle> shell_;
};

// The managed state, the set-up step and the command handler, in that order.
inline shell::ShellConfig shell_config(StartedApp started) {
    auto state = started.state;
    return {[state](const std::string& name, nlohmann::json args, shell::Responder respond) {
                handle_invoke(*state, CommandRequest{name, std::move(args), std::move(respond)});
            },
            [state, error = std::move(started.audio_error)](std::shared_ptr<shell::ShellHandle> shell) {
                app_setup(*state, std::make_shared<ShellAppHandle>(std::move(shell)), error);
            }};
}

}  // namespace tamberline::app
