/*
 * Number and text conversions that let the section builders take loosely formed patch values:
 * out-of-range numbers are pulled into range, and malformed text is reported by a false return.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/names.hpp"
#include "host/config_builder_parts.hpp"

namespace tamberline::host::config_parts {

float clamp_value(float x, float lo, float hi) {
    // Tested first because comparisons with NaN are false, so std::max and std::min would hand it
    // through.
    if (std::isnan(x)) return lo;
    return std::min(std::max(x, lo), hi);
}

bool parse_unsigned(std::string_view text, std::uint64_t& out) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checks before multiplying, since unsigned overflow would wrap silently.
        // 18446744073709551615 still passes; one more is refused.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

std::string trimmed_lower(std::string_view text) {
    std::string out(engine::trim_white_space(text));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace tamberline::host::config_parts
