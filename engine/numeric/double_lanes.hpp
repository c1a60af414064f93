#pragma once
// Doubles in vector lanes, and the few functions of an angle that per-frame coefficient math
// needs, written once for a plain double and for a vector of four: each lane does the scalar
// form's operations in its order, so a vector gives, lane by lane, the scalar result bit for bit
// (no fused multiply-add: the build turns contraction off). Polynomials rather than the C
// library, whose calls neither vectorise nor promise their bits across versions; each is good to
// a few units in the last place over the range given, which tests hold against the library.
// Internal to the files that use them and always inlined, so the wider registers' calling
// convention never applies.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tamberline::engine::double_lanes {

using Lanes4d = double __attribute__((vector_size(4 * sizeof(double))));
using Floats4 = float __attribute__((vector_size(4 * sizeof(float))));

template <class V>
constexpr std::size_t width = std::is_same_v<V, double> ? 1 : sizeof(V) / sizeof(double);

template <class V>
[[gnu::always_inline]] inline V splat(double x) {
    if constexpr (std::is_same_v<V, double>) {
        return x;
    } else {
        return V{} + x;
    }
}

// c ? a : b, lane by lane.
template <class M, class V>
[[gnu::always_inline]] inline V pick(M c, V a, V b) {
    return c ? a : b;
}

// std::clamp and std::max as they compare (a NaN passes through the clamp).
template <class V>
[[gnu::always_inline]] inline V clamp_lanes(V x, V lo, V hi) {
    return pick(x < lo, lo, pick(hi < x, hi, x));
}
template <class V>
[[gnu::always_inline]] inline V max_lanes(V a, V b) {
    return pick(a < b, b, a);
}

// Correctly rounded, so equal to std::sqrt lane by lane.
template <class V>
[[gnu::always_inline]] inline V sqrt_lanes(V x) {
    if constexpr (std::is_same_v<V, double>) {
        return std::sqrt(x);
    } else {
        V r;
#if defined(__SSE2__)
        __m128d halves[sizeof(V) / sizeof(__m128d)];
        std::memcpy(halves, &x, sizeof x);
        for (__m128d& h : halves) h = _mm_sqrt_pd(h);
        std::memcpy(&r, halves, sizeof r);
#else
        for (std::size_t i = 0; i < width<V>; ++i) r[i] = std::sqrt(x[i]);
#endif
        return r;
    }
}

// x rounded to the nearest float, kept as a double.
template <class V>
[[gnu::always_inline]] inline V float_precision(V x) {
    if constexpr (std::is_same_v<V, double>) {
        return static_cast<double>(static_cast<float>(x));
    } else {
        static_assert(width<V> == 4);
        return __builtin_convertvector(__builtin_convertvector(x, Floats4), V);
    }
}

// std::floor for |x| below 2^51 (the sum rounds to a whole number in the default rounding mode).
template <class V>
[[gnu::always_inline]] inline V floor_lanes(V x) {
    constexpr double whole = 6755399441055744.0;  // 1.5 × 2^52
    const V nearest = (x + whole) - whole;
    return pick(nearest > x, nearest - 1.0, nearest);
}

namespace detail {

// The series' coefficients, highest power first: sign × 1 / n! (sine, cosine) or sign × 1 / n
// (arc tangent), each rounded once from long double.
template <std::size_t N>
using Coefficients = std::array<double, N>;

constexpr long double factorial(std::size_t n) {
    long double f = 1.0L;
    for (std::size_t k = 2; k <= n; ++k) f *= static_cast<long double>(k);
    return f;
}

// The N terms of one parity from power `top` down to 2 or 3: sign × 1 / n! for the sine and the
// cosine, sign × 1 / n for the arc tangent (the sign alternates, minus at powers 2, 3, 6, 7, ..).
template <std::size_t N>
constexpr Coefficients<N> series(std::size_t top, bool factorial_divisor) {
    Coefficients<N> c{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t n = top - 2 * i;
        const long double divisor = factorial_divisor ? factorial(n) : static_cast<long double>(n);
        c[i] = static_cast<double>(((n / 2) % 2 == 1 ? -1.0L : 1.0L) / divisor);
    }
    return c;
}

constexpr auto sine = series<12>(25, true);          // |x| ≤ 2
constexpr auto small_sine = series<7>(15, true);     // |x| ≤ π/8
constexpr auto small_cosine = series<8>(16, true);   // |x| ≤ π/8
constexpr auto medium_cosine = series<11>(22, true); // |x| ≤ 1.45
constexpr auto arc_tangent = series<12>(25, false);  // |x| ≤ tan(π/16)

template <class V, std::size_t N>
[[gnu::always_inline]] inline V horner(V x, const Coefficients<N>& c) {
    V p = splat<V>(c[0]);
    for (std::size_t i = 1; i < N; ++i) p = p * x + c[i];
    return p;
}

// x + the odd terms, and 1 + the even terms.
template <class V, std::size_t N>
[[gnu::always_inline]] inline V odd_series(V x, const Coefficients<N>& c) {
    const V x2 = x * x;
    return x + x * (x2 * horner(x2, c));
}
template <class V, std::size_t N>
[[gnu::always_inline]] inline V even_series(V x, const Coefficients<N>& c) {
    return 1.0 + (x * x) * horner(x * x, c);
}

}  // namespace detail

// sin x for |x| ≤ 2; sin x and cos x for |x| ≤ π/8, and cos x for |x| ≤ 1.45, in fewer terms.
template <class V>
[[gnu::always_inline]] inline V sin_lanes(V x) {
    return detail::odd_series(x, detail::sine);
}
template <class V>
[[gnu::always_inline]] inline V small_sin_lanes(V x) {
    return detail::odd_series(x, detail::small_sine);
}
template <class V>
[[gnu::always_inline]] inline V small_cos_lanes(V x) {
    return detail::even_series(x, detail::small_cosine);
}
template <class V>
[[gnu::always_inline]] inline V medium_cos_lanes(V x) {
    return detail::even_series(x, detail::medium_cosine);
}

// atan2(y, x) for x > 0: the tangent's angle halved twice (to a tangent of at most tan(π/16))
// for the series.
template <class V>
[[gnu::always_inline]] inline V atan2_right_lanes(V y, V x) {
    const V t = y / x;
    const V a = pick(t < 0.0, -t, t);
    const auto beyond = a > 1.0;
    V u = pick(beyond, 1.0 / a, a);
    for (int halving = 0; halving < 2; ++halving) u = u / (1.0 + sqrt_lanes(1.0 + u * u));
    const V r = 4.0 * detail::odd_series(u, detail::arc_tangent);
    const V angle = pick(beyond, std::numbers::pi / 2.0 - r, r);
    return pick(t < 0.0, -angle, angle);
}

}  // namespace tamberline::engine::double_lanes

#pragma GCC diagnostic pop
