#pragma once
// What the page may ask of the window. Sizes and positions read back are physical pixels; sizes
// and positions set are logical pixels. Called on the page's loop only.
#include <optional>
#include <string>
#include <vector>

namespace tamberline::shell {

struct PixelSize {
    int width = 0;
    int height = 0;
};

struct PixelPosition {
    int x = 0;
    int y = 0;
};

// One screen, in physical pixels.
struct MonitorInfo {
    std::string name;
    PixelPosition position;
    PixelSize size;
    double scale_factor = 1.0;
};

class WindowControl {
public:
    virtual ~WindowControl() = default;
    virtual PixelSize inner_size() = 0;
    virtual PixelSize outer_size() = 0;
    virtual PixelPosition inner_position() = 0;
    virtual PixelPosition outer_position() = 0;
    virtual double scale_factor() = 0;
    virtual bool is_maximized() = 0;
    virtual bool is_minimized() = 0;
    virtual bool is_fullscreen() = 0;
    virtual bool is_focused() = 0;
    virtual bool is_decorated() = 0;
    virtual bool is_resizable() = 0;
    virtual bool is_visible() = 0;
    virtual std::string title() = 0;
    virtual bool is_maximizable() = 0;
    virtual bool is_minimizable() = 0;
    virtual bool is_closable() = 0;
    virtual bool is_enabled() = 0;
    virtual std::string theme() = 0;  // "light" or "dark"
    virtual std::vector<MonitorInfo> monitors() = 0;
    virtual std::optional<MonitorInfo> current_monitor() = 0;
    virtual std::optional<MonitorInfo> primary_monitor() = 0;
    virtual PixelPosition cursor_position() = 0;  // on the screen
    virtual void set_size(PixelSize logical) = 0;  // never below the window's minimum
    virtual void set_position(PixelPosition logical) = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual void toggle_maximize() = 0;
};

}  // namespace tamberline::shell
