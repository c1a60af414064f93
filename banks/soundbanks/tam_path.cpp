/*
 * Cuts off the last path component, takes its extension and compares it with "tam" character by
 * character, so the answer rests on the name alone.
 */
#include "banks/soundbanks/tam_path.hpp"

#include <filesystem>

#include "library/file_extension.hpp"

namespace tamberline::banks {

bool has_tam_extension(std::string_view path) {
    const std::size_t slash = path.rfind(std::filesystem::path::preferred_separator);
    // Cutting first keeps a dot in a folder name, as in "a.tam/plain", out of the answer.
    const auto extension = library::extension_of(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (!extension || extension->size() != 3) return false;
    constexpr std::string_view tam = "tam";
    for (std::size_t i = 0; i < 3; ++i) {
        char c = (*extension)[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tam[i]) return false;
    }
    return true;
}

}  // namespace tamberline::banks
