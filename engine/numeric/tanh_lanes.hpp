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

// 2^(j/32) for j = 0..31, each the double nearest it.
inline constexpr double exp2_32nds[32] = {
    0x1.0000000000000p+0,
    0x1.059b0d3158574p+0,
    0x1.0b5586cf9890fp+0,
    0x1.11301d0125b51p+0,
    0x1.172b83c7d517bp+0,
    0x1.1d4873168b9aap+0,
    0x1.2387a6e756238p+0,
    0x1.29e9df51fdee1p+0,
    0x1.306fe0a31b715p+0,
    0x1.371a7373aa9cbp+0,
    0x1.3dea64c123422p+0,
    0x1.44e086061892dp+0,
    0x1.4bfdad5362a27p+0,
    0x1.5342b569d4f82p+0,
    0x1.5ab07dd485429p+0,
    0x1.6247eb03a5585p+0,
    0x1.6a09e667f3bcdp+0,
    0x1.71f75e8ec5f74p+0,
    0x1.7a11473eb0187p+0,
    0x1.82589994cce13p+0,
    0x1.8ace5422aa0dbp+0,
    0x1.93737b0cdc5e5p+0,
    0x1.9c49182a3f090p+0,
    0x1.a5503b23e255dp+0,
    0x1.ae89f995ad3adp+0,
    0x1.b7f76f2fb5e47p+0,
    0x1.c199bdd85529cp+0,
    0x1.cb720dcef9069p+0,
    0x1.d5818dcfba487p+0,
    0x1.dfc97337b9b5fp+0,
    0x1.ea4afa2a490dap+0,
    0x1.f50765b6e4540p+0};

// exp(x) for x in 0..20 to within about 3e-15 of it: x = (32 m + j) ln2 / 32 + r with |r| at
// most ln2 / 64, e^r by its series to the fifth power (the first term left out is below 2^-48 of
// it); `L` is the integer vector of `D`'s size.
template <class D, class L>
[[gnu::always_inline]] inline D exp_lanes(D x) {
    constexpr double inv_ln2_32 = 0x1.71547652b82fep+5;  // 32 / ln2
    constexpr double shift = 0x1.8p52;  // adding it rounds to a whole number, kept in the low bits
    constexpr double ln2_32_hi = 0x1.62e42fee00000p-6;  // n × ln2_32_hi is exact for n below 2^16
    constexpr double ln2_32_lo = 0x1.a39ef35793c76p-38;
    const D kd = x * inv_ln2_32 + shift;
    const D n = kd - shift;
    const D r = (x - n * ln2_32_hi) - n * ln2_32_lo;
    D p = r * (1.0 / 120.0) + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    const L whole = std::bit_cast<L>(kd) - std::bit_cast<std::int64_t>(shift);
    D power;
    for (std::size_t i = 0; i < sizeof(D) / sizeof(double); ++i) power[i] = exp2_32nds[whole[i] & 31];
    return p * power * std::bit_cast<D>(((whole >> 5) + 1023) << 52);
}

// e^x of four doubles as floats, with `settled` marking the lanes whose float is the one the C
// library's float exponential or power gives: those are within far less than the margin of the
// true value before they round, and exp_lanes within less still, so where both ends of the margin
// round to one float the library rounds to it too.
[[gnu::always_inline]] inline Floats settled_float_exp(Doubles x, FloatMask& settled) {
    constexpr double margin = 0x1p-30;
    const Doubles power = exp_lanes<Doubles, Longs>(x);
    const Floats low = __builtin_convertvector(power - power * margin, Floats);
    const Floats high = __builtin_convertvector(power + power * margin, Floats);
    settled = low == high;
    return low;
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
