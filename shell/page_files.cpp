/*
 * Looks up a page path, preferring the window's icon for /favicon.ico and falling back to the
 * embedded file if that icon is empty.
 */
#include "shell/page_files.hpp"

#include "shell/embedded_files.hpp"
#include "shell/window_icon.hpp"

namespace tamberline::shell {

std::expected<std::string, std::string> read_page_file(std::string_view path) {
    if (path == "/favicon.ico") {
        const std::string& icon = window_icon_ico();
        if (!icon.empty()) return icon;
    }
    return read_embedded_file(path);
}

}  // namespace tamberline::shell
