#pragma once
// The shell's own operations the page calls through the command channel, under names that begin
// "shell:" ("shell:window.inner_size"); each is checked against the window's capability first.
#include "shell/command_channel.hpp"
#include "shell/event_hub.hpp"
#include "shell/window_control.hpp"

#include <string_view>

namespace tamberline::shell {

inline constexpr std::string_view shell_operation_prefix = "shell:";

// Events the shell itself sends to the page.
inline constexpr std::string_view window_resized_event = "shell:window.resized";  // {width, height} physical
inline constexpr std::string_view window_moved_event = "shell:window.moved";      // {x, y} physical
inline constexpr std::string_view drag_enter_event = "shell:drag-enter";          // {paths, position}
inline constexpr std::string_view drag_leave_event = "shell:drag-leave";          // null
inline constexpr std::string_view drag_drop_event = "shell:drag-drop";            // {paths, position}

bool is_shell_operation(std::string_view name);

// "{name} is not allowed on window main"
std::string not_allowed_text(std::string_view name);

class ShellOperations {
public:
    ShellOperations(WindowControl& window, EventHub& events) : window_(window), events_(events) {}

    // On the page's loop; answers before it returns.
    void run(const std::string& name, const nlohmann::json& args, const Responder& respond);

private:
    WindowControl& window_;
    EventHub& events_;
};

// A shell operation goes to the shell, everything else to the back end's handler.
void route_command(ShellOperations& shell, const CommandHandler& handler, const std::string& name,
                   nlohmann::json args, Responder respond);

}  // namespace tamberline::shell
