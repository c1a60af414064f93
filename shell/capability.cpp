#include "shell/capability.hpp"

#include <algorithm>
#include <iterator>

namespace tamberline::shell {
namespace {

constexpr std::string_view granted[] = {
    // application: the queries and listeners of the default set
    "app.version", "app.name", "app.identifier", "app.package_kind", "app.shell_version", "app.multiple_windows",
    // events: the default set
    "event.listen", "event.unlisten", "event.emit", "event.emit_to",
    // window: every read-only query and the frame's maximize toggle (default set) ...
    "window.inner_size", "window.outer_size", "window.inner_position", "window.outer_position",
    "window.scale_factor", "window.is_maximized", "window.is_minimized", "window.is_fullscreen",
    "window.is_focused", "window.is_decorated", "window.is_resizable", "window.is_visible", "window.title",
    "window.is_maximizable", "window.is_minimizable", "window.is_closable", "window.is_enabled", "window.theme",
    "window.available_monitors", "window.current_monitor", "window.primary_monitor", "window.cursor_position",
    "window.list",
    "window.toggle_maximize",
    // ... and beyond it the geometry the page restores
    "window.set_size", "window.set_position", "window.maximize", "window.unmaximize",
    // web view: the list, size and position (default set)
    "webview.list", "webview.size", "webview.position",
    // test builds only, and only when granted below
    "test.emit_from_thread",
};

constexpr std::string_view refused[] = {
    "webview.set_zoom", "window.close", "window.minimize", "window.set_fullscreen", "window.destroy", "window.hide",
};

}  // namespace

bool is_granted(std::string_view operation) {
#ifndef TAMBERLINE_TEST_HOOKS
    if (operation.starts_with("test.")) return false;
#endif
    return std::ranges::find(granted, operation) != std::end(granted);
}

bool is_refused(std::string_view operation) {
    return std::ranges::find(refused, operation) != std::end(refused);
}

}  // namespace tamberline::shell
