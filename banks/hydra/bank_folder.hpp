#pragma once
// The .hydra banks in the bank folder, as both the listings and the conversion find them.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tamberline::banks::hydra {

// Walks one folder listing: the next entry whose name has the extension exactly "hydra", file or
// folder alike; entries that cannot be read are passed over. Nothing once the walk is done.
std::optional<std::filesystem::path> find_hydra_banks(std::filesystem::directory_iterator& listing);

// The banks of the folder in byte order of their names, or the system's text when the folder
// cannot be listed.
std::expected<std::vector<std::filesystem::path>, std::string> hydra_bank_paths(const std::filesystem::path& folder);

// The file name without its final extension, "_" shown as a blank: "Vintage_Pads_2.hydra" gives
// "Vintage Pads 2".
std::string bank_display_name(const std::filesystem::path& bank);

// A path as message text: bytes that are no UTF-8 shown as U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace tamberline::banks::hydra
