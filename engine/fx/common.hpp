#pragma once
// Conversions every effect shares: mix and level fields, LFO phases and the shared sine.
#include <cmath>
#include <numbers>

#include "engine/numeric/safe_math.hpp"
#include "engine/tables/sine_table.hpp"

namespace tamberline::engine {

struct StereoFrame {
    float left = 0.0f;
    float right = 0.0f;
};

inline constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;

// A mix field in percent as a fraction 0..1.
inline float mix_fraction(float percent) noexcept { return safe_clamp(percent / 100.0f, 0.0f, 1.0f); }

// A 0..128 level field as a fraction 0..1.
inline float level_fraction(float level) noexcept { return safe_clamp(level / 128.0f, 0.0f, 1.0f); }

// Dry and wet blended; m = 0 returns the dry sample exactly.
inline float crossfade(float dry, float wet, float m) noexcept { return dry * (1.0f - m) + wet * m; }

// A phase moved on by an increment and wrapped back into 0..1.
inline float advance_phase(float phase, float increment) noexcept {
    phase += increment;
    if (phase >= 1.0f) phase -= 1.0f;
    if (phase >= 1.0f) phase = phase_fraction(phase);  // only when the increment exceeds a cycle
    return phase;
}

// The highest frequency an effect filter may take at this rate.
inline float effect_frequency(float hz, float sample_rate) noexcept {
    return safe_clamp(hz, 20.0f, 0.45f * sample_rate);
}

}  // namespace tamberline::engine
