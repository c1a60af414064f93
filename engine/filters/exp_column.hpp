#pragma once
// The float exponential of a column of values at once, bit for bit as std::exp gives it one by
// one: the filters' coefficients of frames whose cutoff moves.
#include <cstddef>

namespace tamberline::engine {

// The arguments the filters' coefficients take: −π times a cutoff of at most half the rate.
inline constexpr float exp_column_lowest = -1.6f;

// out[i] = std::exp(x[i]) for i below n (x and out may be the same). The exponentials are worked
// out side by side in double lanes; each float is taken only where a margin far wider than their
// error and the C library's rounds to one float on both sides, and values it cannot settle, or
// outside exp_column_lowest..0, take std::exp itself.
void exp_column(const float* x, float* out, std::size_t n);

}  // namespace tamberline::engine
