#pragma once
// The optional bank folder near the program: `Info/patches` holding at least one `.hydra` entry.
#include <filesystem>
#include <optional>
#include <span>

namespace tamberline::host {

// Searches from the working folder, then from the program's folder, each and up to five of its
// parents. Not cached: a bank folder created while the program runs is found by the next call.
std::optional<std::filesystem::path> find_legacy_folder();

// The same search from the given starting folders, in order.
std::optional<std::filesystem::path> find_legacy_folder_from(
    std::span<const std::filesystem::path> starting_folders);

}  // namespace tamberline::host
