/*
 * Splits flat parameter names into number and suffix, parses decimal numbers, and builds the texts
 * that refuse a bad name or number. Malformed input gives an empty optional, not an error text,
 * which leaves the wording to the caller. Both number parsers end in digits_value, so they share
 * one overflow rule.
 */
#include "params/flat_name_grammar.hpp"

#include <charconv>

namespace tamberline::params {
namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Works on plain byte ranges, so the locale has no effect and bytes above 127 pass through
// unchanged.
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<std::uint64_t> digits_value(std::string_view digits) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Overflow sets `error`, and an early stop leaves `end` short of the text.
    // 18446744073709551615 is accepted, one more is refused.
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<IndexedName> split_indexed_name(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = name.substr(prefix.size());
    std::size_t digits = 0;
    while (digits < rest.size() && is_digit(rest[digits])) ++digits;
    // With the prefix "env", "envAttack" has no digits and "env2" has no suffix; both are refused.
    // "env2Attack" goes on with 2 and "Attack".
    if (digits == 0 || digits == rest.size()) return std::nullopt;
    const auto number = digits_value(rest.substr(0, digits));
    if (!number) return std::nullopt;
    // The suffix is a view into `name`, so it must not outlive the caller's text.
    return IndexedName{*number, rest.substr(digits)};
}

std::optional<std::uint64_t> parse_plus_decimal(std::string_view text) {
    // std::from_chars does not accept a plus sign, so one is removed here. "+5" gives 5, but "++5"
    // still holds a sign and fails the digit check.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (!is_digit(c)) return std::nullopt;
    return digits_value(text);
}

std::string ascii_lower_cased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

std::string message_with(std::string_view message, std::string_view inserted) {
    std::string out;
    // Reserving the combined length avoids a second allocation while appending.
    out.reserve(message.size() + inserted.size());
    out += message;
    out += inserted;
    return out;
}

std::string message_with(std::string_view message, std::uint64_t number) {
    return message_with(message, std::to_string(number));
}

std::string unknown_field(std::string_view what, std::string_view suffix) {
    std::string out = message_with("unknown ", what);
    out += " field: ";
    out += suffix;
    return out;
}

std::string numbers_start_at_one(NumberedSection section) {
    return message_with(section.word, " numbers start at 1");
}

std::string no_such_element(NumberedSection section, std::uint64_t number) {
    std::string out = message_with("no ", section.word);
    out += ' ';
    out += std::to_string(number);
    return out;
}

}  // namespace tamberline::params
