#pragma once
// A stereo modulated delay: the chorus (14 ms ± 9 ms) and the flanger (2 ms ± 2.6 ms).
// The right channel's sweep runs an offset behind the left.
#include <algorithm>
#include <span>

#include "engine/fx/common.hpp"
#include "engine/fx/delay_line.hpp"

namespace tamberline::engine {

struct ModDelay {
    DelayLine left;
    DelayLine right;
    float base_ms = 0.0f;
    float depth_ms = 0.0f;
    float phase = 0.0f;
    float sample_rate = 0.0f;
};

// Both lines hold max(2, floor(2 (base + depth) r / 1000) + 4) samples.
ModDelay new_mod_delay(float sample_rate, float base_ms, float depth_ms);

inline float mod_delay_read(const ModDelay& unit, const DelayLine& line, float phase, float depth) noexcept {
    const float ms = std::max(0.05f, unit.base_ms + depth * unit.depth_ms * sine_lookup(phase));
    return line.read(ms * unit.sample_rate / 1000.0f);
}

// One frame: rate in Hz, depth 0..1, offset in degrees, feedback −0.95..0.95 (held there).
inline StereoFrame mod_delay_process(ModDelay& unit, StereoFrame in, float rate, float depth, float offset_degrees,
                                     float feedback) noexcept {
    unit.phase = advance_phase(unit.phase, std::max(rate, 0.001f) / unit.sample_rate);
    const float right_phase = phase_fraction(unit.phase + offset_degrees / 360.0f);
    const float d = safe_clamp(depth, 0.0f, 1.0f);
    const float g = safe_clamp(feedback, -0.95f, 0.95f);
    const StereoFrame out{mod_delay_read(unit, unit.left, unit.phase, d), mod_delay_read(unit, unit.right, right_phase, d)};
    unit.left.push(in.left + g * out.left);
    unit.right.push(in.right + g * out.right);
    return out;
}

// A block in place: x = x (1 − m) + wet m.
void mod_delay_block(ModDelay& unit, std::span<float> left, std::span<float> right, float rate, float depth,
                     float offset_degrees, float feedback, float mix) noexcept;

}  // namespace tamberline::engine
