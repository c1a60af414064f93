#pragma once
// Walking the ZIP archive of one .hydra bank. Entry names stay data: they pick an entry's role
// and may name a patch, but nothing is ever extracted, so they never become paths.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "banks/hydra/read_error.hpp"

namespace tamberline::banks::hydra {

// The bank is read whole into memory, so both the file and every entry have a ceiling, checked
// before anything is allocated for them (a tiny archive can declare gigabytes).
inline constexpr std::size_t max_bank_file_bytes = std::size_t{256} << 20;
inline constexpr std::size_t max_entry_bytes = std::size_t{16} << 20;
inline constexpr std::size_t max_kept_bytes = std::size_t{256} << 20;

struct HydraArchiveEntry {
    std::string stored_name;  // as the archive stores it, byte for byte
    std::string content;      // decompressed
};

enum class OtherEntries {
    read_through,  // decompressed and checked, then dropped: a damaged entry fails the bank
    open_only,     // opened, never decompressed
};

// Every entry in archive order; those `keep` accepts come back with their content.
std::expected<std::vector<HydraArchiveEntry>, HydraReadError> read_hydra_archive(
    const std::filesystem::path& bank, bool (*keep)(std::string_view stored_name), OtherEntries others);

// The role of an entry: its stored name ends with ".patch" (case-sensitive, any folder part).
bool is_patch_entry(std::string_view stored_name);

// Byte order of the stored names, equal names keeping archive order.
void sort_by_stored_name(std::vector<HydraArchiveEntry>& entries);

}  // namespace tamberline::banks::hydra
