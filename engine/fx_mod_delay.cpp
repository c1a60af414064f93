/*
 * Delays each channel by a sine-modulated time and feeds part of the delayed signal back into its
 * line. new_mod_delay sizes the lines, mod_delay_process handles one frame, and mod_delay_block
 * calls it per frame and blends the result with the input. Phase and line contents live in the
 * unit, so successive calls continue one sweep.
 */
#include "engine/fx_mod_delay.hpp"

#include <algorithm>

#include "engine/fx_common.hpp"

namespace tamberline::engine {

ModDelay new_mod_delay(float sample_rate, float base_ms, float depth_ms) {
    const std::size_t n = std::max<std::size_t>(2, delay_length(base_ms + depth_ms, sample_rate, 2.0f, 4));
    return ModDelay{DelayLine(n), DelayLine(n), base_ms, depth_ms, 0.0f, sample_rate};
}

namespace {

inline float modulated_read(const ModDelay& unit, const DelayLine& line, float phase, float depth) noexcept {
    // The floor matters when the swing exceeds the base: 2 ms − 2.6 ms would be −0.6 ms and is
    // held at 0.05 ms, about 2.2 samples at 44100 Hz.
    const float ms = std::fmax(0.05f, unit.base_ms + depth * unit.depth_ms * sine_lookup(phase));
    return line.read(ms * unit.sample_rate / 1000.0f);
}

}  // namespace

StereoFrame mod_delay_process(ModDelay& unit, StereoFrame in, float rate, float depth, float offset_degrees,
                              float feedback) noexcept {
    unit.phase = advance_phase(unit.phase, std::fmax(rate, 0.001f) / unit.sample_rate);
    const float right_phase = phase_fraction(unit.phase + offset_degrees / 360.0f);
    const float d = safe_clamp(depth, 0.0f, 1.0f);
    // Kept below 1 in size so that recirculating sound dies away.
    const float g = safe_clamp(feedback, -0.95f, 0.95f);
    const StereoFrame out{modulated_read(unit, unit.left, unit.phase, d),
                          modulated_read(unit, unit.right, right_phase, d)};
    // Pushed after the reads, because the feedback needs this frame's output.
    unit.left.push(in.left + g * out.left);
    unit.right.push(in.right + g * out.right);
    return out;
}

void mod_delay_block(ModDelay& unit, std::span<float> left, std::span<float> right, float rate, float depth,
                     float offset_degrees, float feedback, float mix) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
        const StereoFrame wet = mod_delay_process(unit, {left[i], right[i]}, rate, depth, offset_degrees, feedback);
        left[i] = crossfade(left[i], wet.left, mix);
        right[i] = crossfade(right[i], wet.right, mix);
    }
}

}  // namespace tamberline::engine
