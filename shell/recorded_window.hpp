/*
 * Stands in for a desktop window with three remembered values: size, position and the maximized
 * flag. Setters change them and the matching getters read them back, while the other answers are
 * fixed, so no display is needed.
 */
#pragma once
// A window that only remembers what it was asked, for the loopback server: it starts as the real
// window does and answers what was set.
#include "shell/window_control.hpp"

namespace tamberline::shell {

class RecordedWindow final : public WindowControl {
public:
    RecordedWindow();
    // Inner and outer values are the same because no frame is modelled.
    PixelSize inner_size() override { return size_; }
    PixelSize outer_size() override { return size_; }
    PixelPosition inner_position() override { return position_; }
    PixelPosition outer_position() override { return position_; }
    // At scale 1.0 logical and physical pixels coincide, so what the setters take in logical units
    // can be returned unconverted.
    double scale_factor() override { return 1.0; }
    bool is_maximized() override { return maximized_; }
    bool is_minimized() override { return false; }
    bool is_fullscreen() override { return false; }
    bool is_focused() override { return true; }
    bool is_decorated() override { return true; }
    bool is_resizable() override { return true; }
    bool is_visible() override { return true; }
    std::string title() override;
    bool is_maximizable() override { return true; }
    bool is_minimizable() override { return true; }
    bool is_closable() override { return true; }
    bool is_enabled() override { return true; }
    std::string theme() override { return "dark"; }
    std::vector<MonitorInfo> monitors() override { return {screen()}; }
    std::optional<MonitorInfo> current_monitor() override { return screen(); }
    std::optional<MonitorInfo> primary_monitor() override { return screen(); }
    PixelPosition cursor_position() override { return {}; }
    void set_size(PixelSize logical) override;
    void set_position(PixelPosition logical) override { position_ = logical; }
    // Only the flag changes: a 1200 x 1000 window still reports that size when maximized, not the
    // screen's 1920 x 1200, and unmaximize has nothing to restore.
    void maximize() override { maximized_ = true; }
    void unmaximize() override { maximized_ = false; }
    void toggle_maximize() override { maximized_ = !maximized_; }

private:
    // The single monitor behind all three monitor queries, so they agree.
    static MonitorInfo screen() { return {"screen", {}, {1920, 1200}, 1.0}; }
    PixelSize size_;
    PixelPosition position_;
    bool maximized_ = false;
};

}  // namespace tamberline::shell
