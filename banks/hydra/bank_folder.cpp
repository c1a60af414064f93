/*
 * Steps through a directory listing that the caller owns: a call to find_hydra_banks hands back
 * one match and leaves the listing beyond it. hydra_bank_paths repeats that until nothing comes
 * back, then sorts, because a directory listing has no order to rely on. The two text helpers turn
 * paths into names for display and messages.
 */
#include "banks/hydra/bank_folder.hpp"

#include <algorithm>

#include "host/file_name_extension.hpp"
#include "host/lossy_utf8.hpp"
#include "library/path_order.hpp"

namespace tamberline::banks::hydra {

namespace fs = std::filesystem;

std::optional<fs::path> find_hydra_banks(fs::directory_iterator& listing) {
    std::error_code error;
    for (const fs::directory_iterator end; listing != end; listing.increment(error)) {
        if (error) return std::nullopt;
        const fs::path path = listing->path();
        const std::string name = path.filename().native();
        if (name == "..") continue;
        if (host::file_name_extension(name) != "hydra") continue;
        // Step past the match before returning it, or the next call would find it again. If the
        // step fails, the end iterator lets this match still count and makes the next call answer
        // nothing.
        listing.increment(error);
        if (error) listing = fs::directory_iterator{};
        return path;
    }
    return std::nullopt;
}

std::expected<std::vector<fs::path>, std::string> hydra_bank_paths(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    if (error) return std::unexpected(error.message());
    std::vector<fs::path> banks;
    while (auto bank = find_hydra_banks(listing)) banks.push_back(std::move(*bank));
    library::sort_by_components(banks);
    return banks;
}

std::string bank_display_name(const fs::path& bank) {
    const std::string file_name = bank.filename().native();
    std::string name = host::lossy_utf8(std::string_view(file_name).substr(0, file_name.rfind('.')));
    std::ranges::replace(name, '_', ' ');
    return name;
}

std::string path_text(const fs::path& path) { return host::lossy_utf8(path.native()); }

}  // namespace tamberline::banks::hydra
