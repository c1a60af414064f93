#pragma once
// Reads a regular file whole, without waiting on a pipe or device that is named like one.
#include <expected>
#include <filesystem>
#include <string>

namespace tamberline::library {

// The bytes, or the operating system's words for the failure ("not a regular file" for a pipe or device).
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace tamberline::library
