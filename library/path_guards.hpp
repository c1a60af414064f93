#pragma once
// The checks a command passes before it touches a file the page named. They only compute paths:
// the patch and sequence guards ask the file system for canonical forms, so a link that leads
// out of the root is caught like "..", and nothing is created.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamberline::library {

// The canonical path of an existing ".tamberline" file inside `root`, or "not a patch file: {}",
// "{}: {}" (the system's error for the path, or for the root) or "{} is outside the patch folder".
std::expected<std::filesystem::path, std::string> resolve_patch_path(const std::string& path,
                                                                     const std::filesystem::path& root);

// The same for a ".tamseq" file; ids of factory sequences ("factory:…") have no file.
std::expected<std::filesystem::path, std::string> resolve_sequence_path(const std::string& id,
                                                                        const std::filesystem::path& root);

// Where a soundbank export goes: the chosen absolute folder (or a named ".tam" file in it), else
// the default export folder; the file name is `name` sanitised plus ".tam".
std::expected<std::filesystem::path, std::string> soundbank_export_path(const std::optional<std::string>& folder,
                                                                        const std::string& name);

// Before a file is written whole at a path a caller chose: the write replaces what the path names
// by a rename, which is right for a regular file and wrong for anything else. Refuses "a path
// cannot hold a NUL byte" (the system would cut the path there), the system's words for a folder,
// and "the path names {a symbolic link, a named pipe, a socket, a device}, not a regular file";
// a missing file or a regular one passes, and the write tells what else is wrong.
std::expected<void, std::string> check_write_target(std::string_view path);

}  // namespace tamberline::library
