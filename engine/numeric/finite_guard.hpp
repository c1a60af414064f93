#pragma once
// Finding and clearing samples that are not finite. Tested on the exponent bits, so the scan
// vectorises and costs a fraction of what made the samples.
#include <bit>
#include <cstdint>
#include <span>

namespace tamberline::engine {

inline bool is_non_finite(float x) { return (std::bit_cast<std::uint32_t>(x) & 0x7F800000u) == 0x7F800000u; }

inline bool has_non_finite(std::span<const float> samples) {
    std::uint32_t found = 0;
    for (float x : samples) found |= is_non_finite(x) ? 1u : 0u;
    return found != 0;
}

// Sets every infinity and NaN to 0; returns whether there was one.
inline bool clear_non_finite(std::span<float> samples) {
    if (!has_non_finite(samples)) return false;
    for (float& x : samples)
        if (is_non_finite(x)) x = 0.0f;
    return true;
}

}  // namespace tamberline::engine
