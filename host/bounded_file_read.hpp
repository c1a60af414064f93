#pragma once
// Reads untrusted files whole: only regular files, and only up to a size limit checked before
// reading, so a device, a pipe or a huge file can neither hang the reader nor exhaust memory.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tamberline::host {

enum class FileReadFailure { SystemError, NotRegularFile, TooLarge };

struct FileReadError {
    FileReadFailure failure = FileReadFailure::SystemError;
    std::string system_text;  // the operating system's text, for SystemError
};

std::expected<std::vector<std::byte>, FileReadError> read_regular_file(
    const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace tamberline::host
