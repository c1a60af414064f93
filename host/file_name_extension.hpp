#pragma once
// The extension of a file name as both user folders and the bank folder test it: the text after
// the last '.', none for a name without a dot or whose only dot is its first character.
#include <optional>
#include <string_view>

namespace tamberline::host {

inline std::optional<std::string_view> file_name_extension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

}  // namespace tamberline::host
