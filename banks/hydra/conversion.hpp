#pragma once
// Converting every .hydra bank of the bank folder into patch files below the converted folder,
// through the user's mapping file. Without a usable map nothing is written at all, since every
// patch would come out as the unchanged default.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "banks/hydra/bank_report.hpp"

namespace tamberline::banks::hydra {

// Every bank of the folder, in byte order of the names, each into <output root>/<display name>
// ("bank" for a name that would not be a folder of its own). A bank that cannot be read ends the
// conversion with "{bank}: {reason}"; banks converted before it keep their files.
std::expected<BankReport, std::string> convert_hydra_banks(const std::filesystem::path& bank_folder,
                                                           const std::filesystem::path& output_root,
                                                           std::string_view default_params);

// The command's work: the banks of the found bank folder into the data folder's converted folder.
std::expected<BankReport, std::string> import_hydra_task(const std::optional<std::filesystem::path>& bank_folder,
                                                         std::string_view default_params);

}  // namespace tamberline::banks::hydra
