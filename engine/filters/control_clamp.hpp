#pragma once
// Control values (cutoff, resonance, velocity) can arrive as NaN from a modulation sum. A NaN
// kept in a filter coefficient or state would silence the voice for the rest of the note, so
// these clamps map NaN to the low end of the range instead of passing it on.
#include "engine/numeric/safe_math.hpp"

namespace tamberline::engine {

// x limited to lo..hi (hi wins when lo > hi); NaN gives lo.
template <class T>
constexpr T clamp_control(T x, T lo, T hi) {
    return safe_clamp(x == x ? x : lo, lo, hi);
}

}  // namespace tamberline::engine
