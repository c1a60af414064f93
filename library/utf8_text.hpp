#pragma once
// Walking UTF-8 text one code point at a time.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tamberline::library {

struct CodePoint {
    char32_t value;
    std::size_t size;  // bytes it takes in the text
};

// The code point that starts at `at`, or nullopt for a byte sequence that is not UTF-8
// (overlong forms, surrogates and values past U+10FFFF included).
std::optional<CodePoint> decode_utf8(std::string_view text, std::size_t at);

bool is_valid_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t c);

}  // namespace tamberline::library
