#pragma once
// Exporting patch files as one soundbank file: a list of files, or every patch below a category
// folder of the user tree or the factory bank.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "banks/soundbanks/container.hpp"

namespace tamberline::banks {

struct SoundbankExportRequest {
    std::string name;
    std::vector<std::string> paths;
    std::optional<std::string> category;
    std::optional<std::string> kind;
    std::optional<std::string> password;
    std::optional<std::string> description;
    std::optional<std::string> legal;
    std::optional<std::string> destination;
    std::optional<std::string> author;
    std::optional<std::string> cover;
};

// The path of the written file as text, or the first failure's message.
std::expected<std::string, std::string> export_soundbank_task(const SoundbankExportRequest& request,
                                                               std::string_view factory_key = factory_passphrase());

// Appends the patches below `folder`; with a filter only from sub-folders of that name (ASCII case
// ignored), every level of them, and from the files lying directly in `folder`.
std::expected<void, std::string> collect_patch_files(const std::filesystem::path& folder,
                                                     const std::optional<std::string>& folder_filter,
                                                     std::vector<SoundbankPatch>& out);

// Stable, by the names' bytes.
void sort_export_patches(std::vector<SoundbankPatch>& patches);

}  // namespace tamberline::banks
