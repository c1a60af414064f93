/*
 * Makes native paths valid UTF-8 by way of a temporary GLib copy: the three bytes 'a', 0xFF, 'b'
 * become five, as U+FFFD takes three.
 */
#include "shell/path_text.hpp"

#include "library/data_dir.hpp"

#include <glib.h>

namespace tamberline::shell {

std::string path_text(std::string_view native_path) {
    gchar* valid = g_utf8_make_valid(native_path.data(), static_cast<gssize>(native_path.size()));
    std::string text(valid);
    g_free(valid);
    return text;
}

std::string default_export_dir() { return path_text(library::exports_dir().native()); }

}  // namespace tamberline::shell
