#pragma once
// What a soundbank file holds, read from its header alone: no password, nothing deciphered, and
// nothing authenticated (the tag is checked only on import).
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

namespace tamberline::banks {

struct SoundbankFacts {
    std::string name;
    std::string description;
    std::string author;
    std::optional<std::string> legal;
    std::optional<std::string> cover;
    std::optional<std::string> coverType;
    std::uint64_t count = 0;
};

std::expected<SoundbankFacts, std::string> inspect_soundbank(std::span<const unsigned char> data);

// The answer of inspect_tam as compact JSON: path, name, description, legal, count, author, cover
// (a data URL, or null unless both cover and its type are in the header).
std::expected<std::string, std::string> inspect_soundbank_task(const std::string& path);

}  // namespace tamberline::banks
