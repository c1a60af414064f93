#pragma once
// The one-time copy of a legacy user-patch tree from the bank folder into the data folder.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tamberline::app {

// Copies the tree, adding the number of files copied to `copied`. Silent: an unreadable folder or
// entry and a failed copy are skipped. Linked folders are never followed, only regular files (or
// links to them) no larger than a patch file may be are copied, each written whole, and the copy
// stops at bounds of depth, entries and bytes written in all.
void copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& target,
                        std::uint64_t& copied);

// Copies bank/converted/user to data/patches/user when the source is a folder and nothing named
// `user` exists there yet; writes "tamberline: copied {} user patches to {}" when it copied files.
void migrate_legacy_user_patches(const std::optional<std::filesystem::path>& bank_folder,
                                 const std::filesystem::path& data_folder);

}  // namespace tamberline::app
