#pragma once
// Copying any library patch into the user's folders, and moving (renaming) and deleting the
// user's own patches. Copy and move read the source into a PatchDocument and write it anew, and
// neither ever replaces another patch: a user's patch is never lost silently.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tamberline::library {

// A copy of a patch below the patch root, written into the user folder of `category` (else the
// source's own category) under `name` (else the source's), numbered " 2", " 3", … while that
// file name is taken. The path written.
std::expected<std::filesystem::path, std::string> copy_patch(const std::string& path,
                                                             const std::optional<std::string>& category,
                                                             const std::optional<std::string>& name);

// A user patch under a new name and/or category; with neither, rewritten in place under the file
// name its patch name gives. Refused when the target file is another patch. The path after the move.
std::expected<std::filesystem::path, std::string> move_patch(const std::string& path,
                                                             const std::optional<std::string>& name,
                                                             const std::optional<std::string>& category);

// Removes a user patch; its folder stays.
std::expected<void, std::string> delete_patch(const std::string& path);

}  // namespace tamberline::library
