#pragma once
// tanh_f32 of four floats in the lanes of one vector, bit for bit: the series in double as
// tanh_f32 takes it, and the exponential form from a vector exponential whose float is used only
// where a margin far wider than its error and the C library's rounds to one float on both sides;
// the few lanes it cannot settle take tanh_f32 itself. Always inlined, so it takes the
// instruction set of the function it is inlined into.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/numeric/tanh_f32.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tamberline::engine::tanh_lanes {

using Floats = float __attribute__((vector_size(4 * sizeof(float))));
using FloatMask = std::int32_t __attribute__((vector_size(4 * sizeof(float))));
using FloatBits = std::uint32_t __attribute__((vector_size(4 * sizeof(float))));
using Doubles = double __attribute__((vector_size(4 * sizeof(double))));
using Longs = std::int64_t __attribute__((vector_size(4 * sizeof(double))));

using Floats2 = float __attribute__((vector_size(2 * sizeof(float))));
using Doubles2 = double __attribute__((vector_size(2 * sizeof(double))));
using Longs2 = std::int64_t __attribute__((vector_size(2 * sizeof(double))));

// exp(x) for x in 0.5..20 to within a few units in the last place of a double; `L` is the
// integer vector of `D`'s size.
template <class D, class L>
[[gnu::always_inline]] inline D exp_lanes(D x) {
    constexpr double inv_ln2 = 0x1.71547652b82fep0;
    constexpr double shift = 0x1.8p52;  // adding it rounds to a whole number, kept in the low bits
    constexpr double ln2_hi = 0x1.62e42fee00000p-1;  // n × ln2_hi is exact for n below 2^11
    constexpr double ln2_lo = 0x1.a39ef35793c76p-33;
    const D kd = x * inv_ln2 + shift;
    const D n = kd - shift;
    const D r = (x - n * ln2_hi) - n * ln2_lo;  // |r| <= ln2 / 2
    // Taylor series to r^12: the first omitted term is below 2^-53 of the result.
    D p = D{} + 1.0 / 479001600.0;
    for (double c : {1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0,
                     1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 0.5, 1.0, 1.0})
        p = c + r * p;
    const L whole = std::bit_cast<L>(kd) - std::bit_cast<std::int64_t>(shift);
    return p * std::bit_cast<D>((whole + 1023) << 52);
}

// tanh_f32's series in double, operation for operation.
template <class D>
[[gnu::always_inline]] inline D series(D d) {
    const D s = d * d;
    return d * (1.0 + s * (-1.0 / 3.0 + s * (2.0 / 15.0 + s * (-17.0 / 315.0 + s * (62.0 / 2835.0 + s * (-1382.0 / 155925.0))))));
}

// tanh_f32's exponential form of |d| in double, with the bounds a margin far wider than the
// vector exponential's error and the C library's puts on both sides of it.
template <class D, class L>
[[gnu::always_inline]] inline void exponential_bounds(D d, D& low, D& high) {
    const D a = std::bit_cast<D>(std::bit_cast<L>(d) & std::numeric_limits<std::int64_t>::max());
    const D e = exp_lanes<D, L>(2.0 * a);
    const D t = 1.0 - 2.0 / (e + 1.0);
    const D margin = t * 0x1p-44;
    low = t - margin;
    high = t + margin;
}

// tanh_f32's series of four values as floats.
[[gnu::always_inline]] inline Floats series_quarter(Floats u) {
    return __builtin_convertvector(series(__builtin_convertvector(u, Doubles)), Floats);
}

// tanh_f32 of four values, with the last three of their float results (after the series, and
// the exponential's bounds a little below and above) for the caller's checks.
struct TanhQuarter {
    Floats series;
    Floats low;
    Floats high;
};

[[gnu::always_inline]] inline TanhQuarter tanh_quarter(Floats u) {
    Doubles low;
    Doubles high;
    exponential_bounds<Doubles, Longs>(__builtin_convertvector(u, Doubles), low, high);
    return {series_quarter(u), __builtin_convertvector(low, Floats), __builtin_convertvector(high, Floats)};
}

[[gnu::always_inline]] inline bool all_of(FloatMask m) {
#if defined(__SSE2__)
    return _mm_movemask_ps(std::bit_cast<__m128>(m)) == 0xF;
#else
    return m[0] != 0 && m[1] != 0 && m[2] != 0 && m[3] != 0;
#endif
}

// The float of a TanhQuarter for the lanes it settles, with `u`'s magnitude and sign bits.
struct Settled {
    Floats value;
    FloatMask settled;
};

[[gnu::always_inline]] inline Settled settle(Floats u, const TanhQuarter& q) {
    const FloatBits bits = std::bit_cast<FloatBits>(u);
    const Floats magnitude = std::bit_cast<Floats>(bits & 0x7fffffffu);
    const FloatMask small = magnitude < 0.25f;
    const FloatMask settled = (magnitude <= 10.0f) & (q.low == q.high);
    const Floats exponential = std::bit_cast<Floats>(std::bit_cast<FloatBits>(q.low) | (bits & 0x80000000u));
    return {small ? q.series : exponential, small | settled};
}

// tanh_f32 of the first two lanes, bit for bit, in two-double vectors (a voice's two channels);
// the other two lanes give 0.
[[gnu::always_inline]] inline Floats tanh_f32_half(Floats u) {
    const Floats2 v = __builtin_shufflevector(u, u, 0, 1);
    const Doubles2 d = __builtin_convertvector(v, Doubles2);
    const Floats2 small_series = __builtin_convertvector(series(d), Floats2);
    const float m0 = std::fabs(v[0]);
    const float m1 = std::fabs(v[1]);
    Floats2 r = small_series;
    if (!(m0 < 0.25f && m1 < 0.25f)) {
        Doubles2 low;
        Doubles2 high;
        exponential_bounds<Doubles2, Longs2>(d, low, high);
        const Floats2 lo = __builtin_convertvector(low, Floats2);
        const Floats2 hi = __builtin_convertvector(high, Floats2);
        for (std::size_t i = 0; i < 2; ++i) {
            const float m = i == 0 ? m0 : m1;
            if (m < 0.25f) continue;
            r[i] = m <= 10.0f && lo[i] == hi[i] ? std::copysign(lo[i], v[i]) : tanh_f32(v[i]);
        }
    }
    return Floats{r[0], r[1], 0.0f, 0.0f};
}

}  // namespace tamberline::engine::tanh_lanes

#pragma GCC diagnostic pop
