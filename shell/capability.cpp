#include "shell/capability.hpp"

#include <algorithm>
#include <array>

namespace tamberline::shell {
namespace {

constexpr std::array<std::string_view, 27> granted{
    // application: the queries and listeners of the default set
    "app.version", "app.name", "app.identifier",
    // events: the default set
    "event.listen", "event.unlisten", "event.emit",
    // window: every read-only query and the frame's maximize toggle (default set) ...
    "window.inner_size", "window.outer_size", "window.inner_position", "window.outer_position",
    "window.scale_factor", "window.is_maximized", "window.is_minimized", "window.is_fullscreen",
    "window.is_focused", "window.is_decorated", "window.is_resizable", "window.is_visible", "window.title",
    "window.toggle_maximize",
    // ... and beyond it the geometry the page restores
    "window.set_size", "window.set_position", "window.maximize", "window.unmaximize",
    // web view: size and position (default set)
    "webview.size", "webview.position",
    // test builds only, and only when granted below
    "test.emit_from_thread",
};

constexpr std::array<std::string_view, 6> refused{
    "webview.set_zoom", "window.close", "window.minimize", "window.set_fullscreen", "window.destroy", "window.hide",
};

}  // namespace

bool is_granted(std::string_view operation) {
#ifndef TAMBERLINE_TEST_HOOKS
    if (operation.starts_with("test.")) return false;
#endif
    return std::find(granted.begin(), granted.end(), operation) != granted.end();
}

bool is_refused(std::string_view operation) {
    return std::find(refused.begin(), refused.end(), operation) != refused.end();
}

}  // namespace tamberline::shell
