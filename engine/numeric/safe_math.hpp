#pragma once
// Conversions and clamps that stay defined for every input. Converting NaN or an out-of-range
// float to an integer is undefined in C++, and std::clamp with lo > hi is undefined too; audio
// code meets both (a modulated NaN, a sample rate too low for a clamp range), so every
// float→index conversion and every clamp in the engine goes through these.
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace tamberline::engine {

// Truncates toward zero and saturates at the ends of Int; NaN gives 0.
template <class Int, class Float>
constexpr Int saturating_cast(Float x) {
    static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Float>);
    if (!(x == x)) return Int{0};
    // Both bounds are exact in Float: the lowest is 0 or a power of two, the limit above is 2^digits.
    constexpr Float lowest = static_cast<Float>(std::numeric_limits<Int>::lowest());
    constexpr Float above_max = static_cast<Float>(std::numeric_limits<Int>::max() / 2 + 1) * Float{2};
    if (x <= lowest) return std::numeric_limits<Int>::lowest();
    if (x >= above_max) return std::numeric_limits<Int>::max();
    return static_cast<Int>(x);
}

// floor(x) as an index limited to 0..max_index; NaN and −∞ give 0, +∞ gives max_index.
template <class Float>
constexpr std::uint64_t floor_index(Float x, std::uint64_t max_index) {
    static_assert(std::is_floating_point_v<Float>);
    if (!(x >= Float{0})) return 0;  // NaN, or a negative value whose floor saturates to 0
    if (!(x < Float{9223372036854775808.0})) return max_index;
    // Truncation is the floor for x ≥ 0; the signed conversion is the fast one on x86.
    const auto i = static_cast<std::uint64_t>(static_cast<std::int64_t>(x));
    return i < max_index ? i : max_index;
}

// An index or length (below 2^63, as every buffer size is) as a float, rounded as the unsigned
// conversion would round it; the signed conversion is one instruction on x86, the unsigned one a branch.
template <class Float>
constexpr Float index_as(std::uint64_t i) {
    static_assert(std::is_floating_point_v<Float>);
    return static_cast<Float>(static_cast<std::int64_t>(i));
}

// The value limited to lo..hi. When lo > hi (an empty range) the upper bound wins, so a range
// such as 20 Hz .. 0.45 × rate at a tiny rate still stays below the rate's Nyquist limit.
// NaN passes through unchanged, as with std::clamp.
template <class T>
constexpr T safe_clamp(T x, T lo, T hi) {
    const T raised = (x < lo) ? lo : x;
    return (hi < raised) ? hi : raised;
}

// x − floor(x), the position within a cycle; a non-finite phase gives 0.
// As in the plain formula the result can round up to exactly 1 for a tiny negative x.
template <class Float>
constexpr Float phase_fraction(Float x) {
    static_assert(std::is_floating_point_v<Float>);
    // Beyond 2^(digits−1) every value is a whole number; NaN and infinities end here too.
    if (x >= Float{0} && x < Float{1}) return x;  // the common case: already a fraction
    constexpr Float whole = static_cast<Float>(std::uint64_t{1} << (std::numeric_limits<Float>::digits - 1));
    if (!(x < whole && x > -whole)) return Float{0};
    // x − trunc(x) is exact here, and adding 1 rounds the same value as x − floor(x) does.
    const Float fraction = x - static_cast<Float>(static_cast<std::int64_t>(x));
    return fraction < Float{0} ? fraction + Float{1} : fraction;
}

}  // namespace tamberline::engine
