/*
 * Starts from the main window's settings and raises each requested dimension to its minimum
 * separately, with no upper limit; being maximized changes nothing here.
 */
#include "shell/recorded_window.hpp"

#include "shell/shell_settings.hpp"

#include <algorithm>

namespace tamberline::shell {

RecordedWindow::RecordedWindow() : size_{main_window.width, main_window.height} {}

std::string RecordedWindow::title() { return std::string(main_window.title); }

void RecordedWindow::set_size(PixelSize logical) {
    size_ = {std::max(logical.width, main_window.min_width), std::max(logical.height, main_window.min_height)};
}

}  // namespace tamberline::shell
