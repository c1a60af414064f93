#pragma once
// The shell's fixed settings: the program's identity and its one window.
#include <string_view>

namespace tamberline::shell {

inline constexpr std::string_view product_name = "Tamberline";
inline constexpr std::string_view app_identifier = "app.tamberline.Tamberline";

struct WindowSettings {
    std::string_view label = "main";
    std::string_view title = "Tamberline";
    int width = 1200;  // inner size at start, logical pixels
    int height = 1000;
    int min_width = 760;
    int min_height = 620;
    unsigned background_rgb = 0x04091C;  // the default theme's bottom colour, shown before the page paints
};

inline constexpr WindowSettings main_window{};

// The page's origin inside the program; every page file is served below it.
inline constexpr std::string_view page_scheme = "tamberline";
inline constexpr std::string_view page_origin = "tamberline://localhost";

}  // namespace tamberline::shell
