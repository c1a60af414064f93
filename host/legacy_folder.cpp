/*
 * Climbs from each starting folder towards the root and returns the first `Info/patches` that
 * holds a matching entry. The nearest folder wins, and one start's climb ends before the next
 * start is tried. A candidate that is absent or cannot be listed counts as no match, so the climb
 * goes on.
 */
#include "host/legacy_folder.hpp"

#include <system_error>
#include <vector>

#include "host/file_name_extension.hpp"
#include "host/program_folder.hpp"

namespace tamberline::host {
namespace {

constexpr int FOLDERS_EXAMINED_PER_START = 6;  // the starting folder and five parents

// The comparison is case-sensitive and looks at the name alone: `a.hydra` matches, even as a
// folder, but `a.HYDRA` and a bare `.hydra` do not.
bool holds_hydra_entry(const std::filesystem::path& candidate) {
    std::error_code error;
    std::filesystem::directory_iterator entries(candidate, error);
    if (error) return false;
    for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) return false;
        const std::string name = entries->path().filename().string();
        if (file_name_extension(name) == "hydra") return true;
    }
    return false;
}

}  // namespace

std::optional<std::filesystem::path> find_legacy_folder_from(
    std::span<const std::filesystem::path> starting_folders) {
    for (const auto& start : starting_folders) {
        std::filesystem::path folder = start;
        for (int examined = 0; examined < FOLDERS_EXAMINED_PER_START; ++examined) {
            auto candidate = folder / "Info" / "patches";
            if (holds_hydra_entry(candidate)) return candidate;
            // The root is its own parent, and a relative path of one part has none; both end the
            // climb early.
            if (!folder.has_parent_path() || folder.parent_path() == folder) break;
            folder = folder.parent_path();
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_legacy_folder() {
    std::vector<std::filesystem::path> starting_folders;
    std::error_code error;
    auto working = std::filesystem::current_path(error);
    if (!error) starting_folders.push_back(std::move(working));
    if (auto program = program_folder()) starting_folders.push_back(std::move(*program));
    return find_legacy_folder_from(starting_folders);
}

}  // namespace tamberline::host
