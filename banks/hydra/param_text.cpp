#include "banks/hydra/param_text.hpp"

#include <charconv>
#include <cmath>
#include <optional>

#include "banks/hydra/map.hpp"
#include "params/json_text.hpp"

namespace tamberline::banks::hydra {

namespace {

struct Span {
    std::size_t start;
    std::size_t length;
};

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The index of the quote that closes the string opening at `open`.
std::size_t string_end(std::string_view text, std::size_t open) {
    std::size_t i = open + 1;
    while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
    return i;
}

// The number after the ":" that follows a key ending before `from`.
std::optional<Span> number_after(std::string_view text, std::size_t from) {
    const auto colon = text.find(':', from);
    if (colon == std::string_view::npos) return std::nullopt;
    std::size_t start = colon + 1;
    while (start < text.size() && is_json_space(text[start])) ++start;
    std::size_t end = start;
    while (end < text.size() && is_number_character(text[end])) ++end;
    if (end == start || end == text.size()) return std::nullopt;
    return Span{start, end - start};
}

// Walks the object's text, strings skipped whole, and compares only the keys of the outermost
// object; the key is compared as written, the way the mapping file names it.
std::optional<Span> top_level_number(std::string_view text, std::string_view key) {
    int depth = 0;
    bool at_key = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t end = string_end(text, i);
            if (depth == 1 && at_key) {
                if (text.substr(i + 1, end - i - 1) == key) return number_after(text, end + 1);
                at_key = false;
            }
            i = end;
        } else if (c == '{' || c == '[') {
            ++depth;
            at_key = c == '{' && depth == 1;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            at_key = true;
        }
    }
    return std::nullopt;
}

std::string four_decimals(float value) {
    char digits[64];
    const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value), std::chars_format::fixed, 4).ptr;
    return std::string(digits, end);
}

}  // namespace

bool is_json_object(std::string_view text) {
    const auto tree = params::parse_json_text(text);
    return tree && tree->is_object();
}

bool write_top_level_number(std::string& object_text, std::string_view key, float value) {
    // An infinity or NaN written as text would make the patch file unreadable.
    if (!std::isfinite(value)) return false;
    const auto number = top_level_number(object_text, key);
    if (!number) return false;
    object_text.replace(number->start, number->length, four_decimals(value));
    return true;
}

}  // namespace tamberline::banks::hydra
