#include "shell/open_url.hpp"

#include <gio/gio.h>

namespace tamberline::shell {

bool is_web_link(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

std::expected<void, std::string> open_url(std::string_view url) {
    if (!is_web_link(url)) return std::unexpected(std::string(not_a_web_link_text));
    const std::string link(url);
    GError* error = nullptr;
    // GIO starts the registered handler's program directly with the link as its argument.
    if (!g_app_info_launch_default_for_uri(link.c_str(), nullptr, &error)) g_clear_error(&error);
    return {};
}

}  // namespace tamberline::shell
