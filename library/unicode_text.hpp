#pragma once
// The Unicode classes the file-name rules and the patch reader need, over UTF-8 text.
#include <string_view>

namespace tamberline::library {

// Whole text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// White_Space removed at both ends; malformed bytes count as not white space.
std::string_view trim_white_space(std::string_view text);

// Nothing left once white space is trimmed.
inline bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

}  // namespace tamberline::library
