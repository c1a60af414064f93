/*
 * Reads the mapping file by scanning its text rather than building a JSON tree. read_hydra_map
 * loads and checks the bytes, parse_hydra_map cuts the text at opening braces, and json_field
 * picks single values out of a piece as text. The number helpers then decide which of those texts
 * count. Bad input is never reported: an unusable file gives an empty map, an entry without a
 * usable word or param is left out, and an unusable scale or offset takes its default.
 */
#include "banks/hydra/map.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "host/bounded_file_read.hpp"
#include "library/unicode_text.hpp"

namespace tamberline::banks::hydra {

namespace {

// A mapping of every word of the largest patch fits in far less.
constexpr std::size_t max_map_file_bytes = std::size_t{4} << 20;

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Accepts digits with an optional leading plus, which from_chars itself would refuse. A minus
// sign, a fraction, an empty text or a value too large for 64 bits gives nothing.
std::optional<std::uint64_t> unsigned_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (!all_digits(text)) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Sign, digits with an optional fraction (".5" and "5." too), optional exponent; nothing else.
bool is_decimal_number(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t integer_start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    std::size_t digits = i - integer_start;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fraction_start = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        digits += i - fraction_start;
    }
    // At least one digit is needed on either side of the point, so "." and "-" fail here.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (!all_digits(text.substr(i))) return false;
        return true;
    }
    return i == text.size();
}

// For a validated number text without sign that no double holds: whether it lies above 1 in
// magnitude (overflow) rather than below (underflow), from the place of its first significant
// digit and its exponent.
bool overflows(std::string_view digits) {
    const auto e = digits.find_first_of("eE");
    const std::string_view mantissa = digits.substr(0, e);
    const std::string_view integer = mantissa.substr(0, mantissa.find('.'));
    // The power of ten by which 0.d, with d the first significant digit, must be scaled: "250" has
    // place 3 and "0.004" has place -2. Adding the exponent gives the overall size, so "0.004e400"
    // comes to 398 and overflows.
    long double place = 0;
    if (const auto first = integer.find_first_not_of('0'); first != std::string_view::npos) {
        place = static_cast<long double>(integer.size() - first);
    } else {
        const std::string_view fraction = mantissa.substr(std::min(integer.size() + 1, mantissa.size()));
        const auto significant = fraction.find_first_not_of('0');
        // With nothing but zeros in the mantissa the value is zero, whatever the exponent says.
        if (significant == std::string_view::npos) return false;
        place = -static_cast<long double>(significant);
    }
    if (e == std::string_view::npos) return place > 0;
    std::string_view exponent = digits.substr(e + 1);
    const bool negative = exponent.starts_with('-');
    if (exponent.starts_with('+') || negative) exponent.remove_prefix(1);
    long long power = 0;
    // An exponent too long for a long long outweighs the digits, so its sign alone decides.
    if (std::from_chars(exponent.data(), exponent.data() + exponent.size(), power).ec != std::errc{}) return !negative;
    return place + (negative ? -static_cast<long double>(power) : static_cast<long double>(power)) > 0;
}

// The number rounded to single precision; out of range it becomes an infinity (which the
// conversion then refuses to write) or zero.
float decimal_or(const std::optional<std::string>& text, float fallback) {
    if (!text || !is_decimal_number(*text)) return fallback;
    std::string_view digits = *text;
    const bool negative = digits.starts_with('-');
    // from_chars takes no leading plus, so the sign is removed here and a minus is applied again
    // at the end.
    if (digits.starts_with('+') || negative) digits.remove_prefix(1);
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The same error code covers too large and too small, so a second reading as double tells them
    // apart: 1e39 lies above 1 and becomes infinity, 1e-60 becomes zero. Only when a double cannot
    // hold it either, as with 1e400, does overflows judge from the text.
    if (ec == std::errc::result_out_of_range) {
        double wide = 0.0;
        const bool held = std::from_chars(digits.data(), digits.data() + digits.size(), wide).ec == std::errc{};
        value = (held ? wide > 1.0 : overflows(digits)) ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (ec != std::errc{} || end != digits.data() + digits.size()) {
        return fallback;
    }
    return negative ? -value : value;
}

}  // namespace

// Finds the first occurrence of the key in quotes and takes what follows the next colon. Nothing
// comes back when the key, the colon or a closing quote is missing; a colon with only white space
// after it gives an empty text. Quoted values are returned without their quotes and with no
// escapes resolved, others as their leading run of number characters.
std::optional<std::string> json_field(std::string_view text, std::string_view key) {
    std::string needle = "\"";
    needle.append(key);
    needle.push_back('"');
    const auto at = text.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    const auto colon = text.find(':', at + needle.size());
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view value = library::trim_white_space(text.substr(colon + 1));
    if (value.empty()) return std::string();
    // Trimming also took white space off the end, which a value never reaches into.
    const std::string_view rest = text.substr(static_cast<std::size_t>(value.data() - text.data()));
    if (rest.front() == '"') {
        const auto close = rest.find('"', 1);
        if (close == std::string_view::npos) return std::nullopt;
        return std::string(rest.substr(1, close - 1));
    }
    std::size_t run = 0;
    while (run < rest.size() && is_number_character(rest[run])) ++run;
    return std::string(rest.substr(0, run));
}

// In {"map":[{"word":3,"param":"cutoff"}]} the first piece is only the outer object's start, has
// no word and is dropped; the second gives word 3 for "cutoff" with scale 1 and offset 0. Entries
// keep the order of the text, and repeated words or params are all kept. Whether a word exists in
// a patch is checked during conversion.
std::vector<HydraMapEntry> parse_hydra_map(std::string_view text) {
    std::vector<HydraMapEntry> map;
    auto brace = text.find('{');
    while (brace != std::string_view::npos) {
        const auto next = text.find('{', brace + 1);
        const std::string_view piece = text.substr(brace + 1, next == std::string_view::npos ? std::string_view::npos : next - brace - 1);
        // Move on before the checks below, since their continue would otherwise repeat the same
        // piece forever.
        brace = next;
        const auto word_text = json_field(piece, "word");
        auto param = json_field(piece, "param");
        if (!word_text || !param) continue;
        const auto word = unsigned_number(*word_text);
        if (!word) continue;
        HydraMapEntry entry;
        entry.word = *word;
        entry.param = std::move(*param);
        entry.scale = decimal_or(json_field(piece, "scale"), 1.0f);
        entry.offset = decimal_or(json_field(piece, "offset"), 0.0f);
        if (auto confidence = json_field(piece, "confidence")) entry.confidence = std::move(*confidence);
        map.push_back(std::move(entry));
    }
    return map;
}

// A file that cannot be read and one that is not valid UTF-8 both give an empty map, which the
// conversion reports as a format not mapped yet. The entries own their strings, so they outlive
// the bytes read here.
std::vector<HydraMapEntry> read_hydra_map(const std::filesystem::path& bank_folder) {
    const auto bytes = host::read_regular_file(bank_folder / hydra_map_file_name, max_map_file_bytes);
    if (!bytes) return {};
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!library::is_valid_utf8(text)) return {};
    return parse_hydra_map(text);
}

}  // namespace tamberline::banks::hydra
