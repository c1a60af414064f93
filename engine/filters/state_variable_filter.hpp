#pragma once
// The zero-delay-feedback state-variable filter with trapezoidal integration: the two-pole core
// of the digital filter's SVF kinds and of the acid and ARP analog models.
#include <bit>
#include <cstdint>
#include <limits>

namespace tamberline::engine {

struct SvfOutputs {
    float lp;
    float bp;
    float hp;
};

// The step's coefficients for g = tan(π fc / rate) and damping d (2 flat, toward 0 resonant),
// and the g and d they are for (NaN: none yet).
struct SvfCoefficients {
    float g = std::numeric_limits<float>::quiet_NaN();
    float d = std::numeric_limits<float>::quiet_NaN();
    float c1 = 0.0f;
    float c2 = 0.0f;
    float c3 = 0.0f;
};

inline SvfCoefficients svf_coefficients(float g, float d) {
    const float c1 = 1.0f / (1.0f + g * (g + d));
    const float c2 = g * c1;
    const float c3 = g * c2;
    return {g, d, c1, c2, c3};
}

// The coefficients for g and d, kept in `cache` and computed again only when either changed in
// any bit: a filter that stands still costs no division per sample, and the values are always
// those a fresh computation gives.
inline const SvfCoefficients& svf_cached_coefficients(SvfCoefficients& cache, float g, float d) {
    if (std::bit_cast<std::uint32_t>(g) != std::bit_cast<std::uint32_t>(cache.g) ||
        std::bit_cast<std::uint32_t>(d) != std::bit_cast<std::uint32_t>(cache.d)) [[unlikely]]
        cache = svf_coefficients(g, d);
    return cache;
}

// One sample of input u through the integrator states (s1, s2).
inline SvfOutputs svf_step(float& s1, float& s2, float u, const SvfCoefficients& c) {
    const float w = u - s2;
    const float bp = c.c1 * s1 + c.c2 * w;
    const float lp = s2 + c.c2 * s1 + c.c3 * w;
    const float hp = u - c.d * bp - lp;
    s1 = 2.0f * bp - s1;
    s2 = 2.0f * lp - s2;
    return {lp, bp, hp};
}

inline SvfOutputs svf_step(float& s1, float& s2, float u, float g, float d) {
    return svf_step(s1, s2, u, svf_coefficients(g, d));
}

}  // namespace tamberline::engine
