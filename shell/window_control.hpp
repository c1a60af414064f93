#pragma once
// What the page may ask of the window. Sizes and positions read back are physical pixels; sizes
// and positions set are logical pixels. Called on the page's loop only.
#include <string>

namespace tamberline::shell {

struct PixelSize {
    int width = 0;
    int height = 0;
};

struct PixelPosition {
    int x = 0;
    int y = 0;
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
    virtual void set_size(PixelSize logical) = 0;  // never below the window's minimum
    virtual void set_position(PixelPosition logical) = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual void toggle_maximize() = 0;
};

}  // namespace tamberline::shell
