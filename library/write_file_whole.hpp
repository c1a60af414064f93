#pragma once
// Writes a file whole or not at all: the bytes go to a temporary file beside the target, are
// flushed to the disk, and only then replace the target by a rename.
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tamberline::library {

// Whether each file reaches the disk before its rename, or a batch of many files is flushed once
// with flush_file_system before anything (a stamp) declares the batch complete.
enum class Durability { each_file, batch };

// Fails with the operating system's words (e.g. "No such file or directory"); the target is then untouched.
// The parent folder must exist.
std::expected<void, std::string> write_file_whole(const std::filesystem::path& target, std::span<const char> bytes,
                                                  Durability durability = Durability::each_file);

inline std::expected<void, std::string> write_file_whole(const std::filesystem::path& target, std::string_view text) {
    return write_file_whole(target, std::span<const char>(text.data(), text.size()));
}

// As write_file_whole, but an existing target is never replaced: "File exists", and it stays as it was.
std::expected<void, std::string> write_new_file_whole(const std::filesystem::path& target, std::span<const char> bytes);

// Flushes every file written so far on the file system that holds `folder`.
std::expected<void, std::string> flush_file_system(const std::filesystem::path& folder);

// As write_file_whole, creating the missing parent folders first.
std::expected<void, std::string> write_file_creating_parents(const std::filesystem::path& target,
                                                             std::span<const char> bytes);

}  // namespace tamberline::library
