/*
 * Finds the extension in a bare name, and cuts a path to its last component first.
 */
#include "library/file_extension.hpp"

namespace tamberline::library {

std::optional<std::string_view> extension_of(std::string_view file_name) {
    if (file_name == "..") return std::nullopt;
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    // A trailing dot gives an empty extension, not nullopt: "pad." differs from "pad".
    return file_name.substr(dot + 1);
}

bool has_extension(std::string_view path, std::string_view extension) {
    // Without this cut, a dot in a folder name would count for a file that has none.
    const std::size_t slash = path.rfind(std::filesystem::path::preferred_separator);
    const auto found = extension_of(slash == std::string_view::npos ? path : path.substr(slash + 1));
    return found && *found == extension;
}

}  // namespace tamberline::library
