#pragma once
// Floats in vector lanes: four to a register on the baseline (SSE2), eight with AVX2. Code that
// runs on both is written once on these types in always-inlined templates and instantiated in a
// baseline function and in one with the AVX2 target attribute, taking its caller's instruction
// set. Internal to the files that use them and always inlined, so the wider registers' calling
// convention never applies.
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tamberline::engine::float_lanes {

using Lanes4 = float __attribute__((vector_size(4 * sizeof(float))));
using Ints4 = std::int32_t __attribute__((vector_size(4 * sizeof(float))));
using Lanes8 = float __attribute__((vector_size(8 * sizeof(float))));
using Ints8 = std::int32_t __attribute__((vector_size(8 * sizeof(float))));

template <class V>
struct LaneInts;
template <>
struct LaneInts<Lanes4> {
    using type = Ints4;
};
template <>
struct LaneInts<Lanes8> {
    using type = Ints8;
};
template <class V>
using IntsOf = typename LaneInts<V>::type;

template <class V>
constexpr std::size_t width = sizeof(V) / sizeof(float);

#if defined(__SSE2__)

// Whether any lane of a comparison's result is true.
template <class Mask>
[[gnu::always_inline]] inline bool any_lane(Mask m) {
    __m128 parts[sizeof m / sizeof(__m128)];
    std::memcpy(parts, &m, sizeof m);
    int bits = 0;
    for (const __m128 part : parts) bits |= _mm_movemask_ps(part);
    return bits != 0;
}

#endif

}  // namespace tamberline::engine::float_lanes

#pragma GCC diagnostic pop
