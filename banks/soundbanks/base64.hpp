#pragma once
// Standard base64 (A–Z, a–z, 0–9, "+", "/"). The decoder is strict in what it accepts inside the
// text (no white space, no inner "=", no URL-safe letters) and lenient at its end (closing "="
// optional, leftover bits ignored), as soundbank covers are stored.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamberline::banks {

// Padded with "=" to a multiple of four characters, no line breaks.
std::string base64_encode(std::span<const unsigned char> bytes);

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text);

}  // namespace tamberline::banks
