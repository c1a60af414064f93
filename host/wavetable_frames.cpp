/*
 * Brings one wavetable frame to a common peak level in place: one pass measures, the next scales.
 */
#include "host/wavetable_frames.hpp"

#include <cmath>

namespace tamberline::host {

void normalize_to_generated_peak(std::span<float> frame) {
    float peak = 0.0f;
    for (const float sample : frame) {
        const float magnitude = std::fabs(sample);
        if (magnitude > peak) peak = magnitude;  // false for NaN, so NaNs never count
    }
    // Also leaves an empty or all-NaN frame alone and avoids dividing by zero.
    if (!(peak > 0.0f)) return;
    const float gain = GENERATED_PEAK / peak;
    for (float& sample : frame) sample *= gain;
}

}  // namespace tamberline::host
