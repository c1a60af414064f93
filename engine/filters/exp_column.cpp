#include "engine/filters/exp_column.hpp"

#include <cmath>
#include <cstring>

#include "engine/numeric/tanh_lanes.hpp"

// Internal to this file and always inlined, so the wider vectors' calling convention never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tamberline::engine {

namespace {

using tanh_lanes::Doubles;
using tanh_lanes::FloatMask;
using tanh_lanes::Floats;

// Four exponentials; lanes the margin cannot settle, and lanes out of range or NaN, are left
// to the caller in `settled`.
[[gnu::always_inline]] inline Floats four_exponentials(Floats x, FloatMask& settled) {
    const FloatMask in_range = (x >= exp_column_lowest) & (x <= 0.0f);
    const Floats safe = in_range ? x : Floats{};
    const Floats r = tanh_lanes::settled_float_exp(__builtin_convertvector(safe, Doubles), settled);
    settled &= in_range;
    return r;
}

}  // namespace

void exp_column(const float* x, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 4) {
        const std::size_t count = n - i < 4 ? n - i : 4;
        Floats v{};
        std::memcpy(&v, x + i, count * sizeof(float));
        FloatMask settled;
        const Floats r = four_exponentials(v, settled);
        if (count == 4 && tanh_lanes::all_of(settled)) [[likely]] {
            std::memcpy(out + i, &r, sizeof r);
            continue;
        }
        for (std::size_t k = 0; k < count; ++k) out[i + k] = settled[k] != 0 ? r[k] : std::exp(v[k]);
    }
}

}  // namespace tamberline::engine
