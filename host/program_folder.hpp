#pragma once
// The folder that holds the running program file.
#include <filesystem>
#include <optional>

namespace tamberline::host {

// Nothing when the program file's path cannot be read or has no parent.
std::optional<std::filesystem::path> program_folder();

}  // namespace tamberline::host
