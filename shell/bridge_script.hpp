#pragma once
// The shell's own script, put into the page before the page's scripts run: it defines
// window.__TAMBERLINE_SHELL__, the page's way to the command channel, events and the window.
#include <string_view>

namespace tamberline::shell {

std::string_view bridge_script();

// The name of the web view's script message channel the bridge posts commands to.
inline constexpr std::string_view command_channel_name = "tamberline";

}  // namespace tamberline::shell
