#pragma once
// The extension of a file name: the text after its last ".", compared byte for byte. A name whose
// only dot is its first character, and "..", have none.
#include <filesystem>
#include <optional>
#include <string_view>

namespace tamberline::library {

std::optional<std::string_view> extension_of(std::string_view file_name);

// The last component of `path` has exactly this extension (given without its dot).
bool has_extension(std::string_view path, std::string_view extension);
inline bool has_extension(const std::filesystem::path& path, std::string_view extension) {
    return has_extension(std::string_view(path.native()), extension);
}

}  // namespace tamberline::library
