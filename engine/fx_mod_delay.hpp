#pragma once
// A stereo modulated delay: the chorus (14 ms ± 9 ms) and the flanger (2 ms ± 2.6 ms).
// The right channel's sweep runs an offset behind the left.
#include <span>

#include "engine/fx_common.hpp"
#include "engine/fx_delay_line.hpp"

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

// One frame: rate in Hz, depth 0..1, offset in degrees, feedback −0.95..0.95 (held there).
StereoFrame mod_delay_process(ModDelay& unit, StereoFrame in, float rate, float depth, float offset_degrees,
                              float feedback) noexcept;

// A block in place: x = x (1 − m) + wet m.
void mod_delay_block(ModDelay& unit, std::span<float> left, std::span<float> right, float rate, float depth,
                     float offset_degrees, float feedback, float mix) noexcept;

}  // namespace tamberline::engine
