#pragma once
// How a flat parameter name is taken apart: a section prefix with a 1-based number and a field
// suffix (env2Attack), and the numbered sections' refusals. Names compare byte by byte.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamberline::params {

struct IndexedName {
    std::uint64_t number;
    std::string_view suffix;
};

// `prefix`, then the longest run of ASCII digits (leading zeros allowed, the value fitting in
// 64 bits), then a suffix of at least one byte. Anything else is not of the indexed shape.
std::optional<IndexedName> split_indexed_name(std::string_view name, std::string_view prefix);

// The whole text as a decimal number: one optional '+', then ASCII digits only, at least one,
// fitting in 64 bits.
std::optional<std::uint64_t> parse_plus_decimal(std::string_view text);

// ASCII letters folded to lower case, every other byte kept.
std::string ascii_lower_cased(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// The message with the text appended ("no ENV " and "6").
std::string message_with(std::string_view message, std::string_view inserted);
std::string message_with(std::string_view message, std::uint64_t number);

// "unknown ENV field: attack": `what` names the record ("ENV", "noise oscillator", "LFO text").
std::string unknown_field(std::string_view what, std::string_view suffix);

// The sections reached by a 1-based number: "ENV", "LFO", "oscillator".
struct NumberedSection {
    std::string_view word;
};
inline constexpr NumberedSection env_section{"ENV"};
inline constexpr NumberedSection lfo_section{"LFO"};
inline constexpr NumberedSection osc_section{"oscillator"};

// "ENV numbers start at 1" for 0, "no ENV 6" beyond the list.
std::string numbers_start_at_one(NumberedSection section);
std::string no_such_element(NumberedSection section, std::uint64_t number);

template <class T>
std::expected<T*, std::string> numbered_element(std::vector<T>& list, std::uint64_t number, NumberedSection section) {
    if (number == 0) return std::unexpected(numbers_start_at_one(section));
    if (number > list.size()) return std::unexpected(no_such_element(section, number));
    return &list[number - 1];
}

}  // namespace tamberline::params
