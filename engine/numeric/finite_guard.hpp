#pragma once
// Finding and clearing samples that are not finite. Tested on the exponent bits, so the scan
// vectorises and costs a fraction of what made the samples.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tamberline::engine {

inline bool is_non_finite(float x) { return (std::bit_cast<std::uint32_t>(x) & 0x7F800000u) == 0x7F800000u; }

inline bool has_non_finite(std::span<const float> samples) {
    std::size_t i = 0;
    std::uint32_t found = 0;
#if defined(__SSE2__)
    // Four at a time: the optimiser leaves a loop of unknown length scalar.
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    __m128i any = _mm_setzero_si128();
    for (; i + 4 <= samples.size(); i += 4) {
        const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples.data() + i));
        any = _mm_or_si128(any, _mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent));
    }
    found = _mm_movemask_epi8(any) != 0 ? 1u : 0u;
#endif
    for (; i < samples.size(); ++i) found |= is_non_finite(samples[i]) ? 1u : 0u;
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
