#pragma once
// Reads a regular file whole, without waiting on a pipe or device that is named like one, and
// never more than its caller allows.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>

namespace tamberline::library {

// The most a patch or sequence file may hold: factory patches are about 65 KB and a sequence of
// 8 tracks of 64 steps about 130 KB, so anything larger is no file of ours.
inline constexpr std::size_t library_file_limit = 8 * 1024 * 1024;

// The bytes, or the operating system's words for the failure ("not a regular file" for a pipe or
// device, "larger than {limit} bytes" for a file that holds more than `limit`).
std::expected<std::string, std::string> read_whole_file(
    const std::filesystem::path& path, std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace tamberline::library
