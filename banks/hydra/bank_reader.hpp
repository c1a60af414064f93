#pragma once
// Reading .hydra banks, the outside synthesizer's ZIP archives of patch entries with an optional
// "list.xml" title list, into patch records in a fixed order. Keeps nothing between calls.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "banks/hydra/read_error.hpp"

namespace tamberline::banks::hydra {

struct HydraPatch {
    std::string name;  // after title resolution
    std::string body;  // the bytes after the name's terminator, unchanged
    float header_float = 0.0f;
    std::uint8_t category_code = 0;
};

// The bank's patch entries sorted by stored name; each named by its title in "list.xml" at its
// position, else its own name field, else its stored name. One bad entry fails the whole bank.
std::expected<std::vector<HydraPatch>, HydraReadError> read_patch_zip(const std::filesystem::path& bank);

// One patch entry: float, category byte, 0-terminated name, body. At least 6 bytes.
std::expected<HydraPatch, HydraReadError> parse_hydra_patch(std::string_view entry);

// The category table: 19 named codes, "Other" for 19 and above.
std::string_view hydra_category_name(std::uint8_t code);

// The designer initials: the piece after the last blank when it is 2 or 3 ASCII letters.
std::string short_letter_code(std::string_view name);

}  // namespace tamberline::banks::hydra
