#pragma once
// The user's mapping file "hydra_map.json" beside the banks: which 16-bit word of a patch sets
// which parameter, with a scale and an offset. It is scanned piece by piece rather than parsed,
// so a file that is only roughly JSON still maps what it can.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamberline::banks::hydra {

inline constexpr std::string_view hydra_map_file_name = "hydra_map.json";

struct HydraMapEntry {
    std::uint64_t word = 0;
    std::string param;
    float scale = 1.0f;
    float offset = 0.0f;
    std::string confidence = "guess";
};

// The characters of an unquoted number, as both the scanner and the value writer take them.
inline bool is_number_character(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// The value after the first "key" anywhere in the text (as a key or as a value) and the first
// ":" after it: a quoted text without its quotes (no escapes), or the run of number characters,
// or the empty text. Nothing when the quoted key, the ":" or a closing quote is missing.
std::optional<std::string> json_field(std::string_view text, std::string_view key);

// The entries of the text, one per "{"-started piece that has a usable "word" and "param".
std::vector<HydraMapEntry> parse_hydra_map(std::string_view text);

// The map in the bank folder; empty when the file is missing, unreadable or not UTF-8.
std::vector<HydraMapEntry> read_hydra_map(const std::filesystem::path& bank_folder);

}  // namespace tamberline::banks::hydra
