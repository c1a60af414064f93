/*
 * Turns a source text into a catalog index and refuses anything but a complete number.
 */
#include "host/wavetable_source.hpp"

#include <charconv>

namespace tamberline::host {

std::optional<std::uint64_t> parse_wavetable_source(std::string_view source) {
    constexpr std::string_view prefix = "wt:";
    if (!source.starts_with(prefix)) return std::nullopt;
    auto digits = source.substr(prefix.size());
    // std::from_chars takes no '+', so it is removed first; the digit check then refuses "++7" and
    // "+-7".
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    std::uint64_t index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return index;
}

}  // namespace tamberline::host
