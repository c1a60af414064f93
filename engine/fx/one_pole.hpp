#pragma once
// One-pole low-pass y += c (x − y) and its complementary high-pass x − y, with the coefficient
// law the effects share, and the tilt "tone" control of the echo and the reverb built from them.
#include <cmath>

#include "engine/fx/common.hpp"

namespace tamberline::engine {

// c = 1 − e^(−2π f / r), f held to at most 0.45 r.
inline float one_pole_coefficient(float hz, float sample_rate) noexcept {
    const float f = std::fmin(hz, 0.45f * sample_rate);
    return 1.0f - std::exp(-two_pi * f / sample_rate);
}

struct OnePole {
    float state = 0.0f;

    float low_pass(float x, float c) noexcept {
        state += c * (x - state);
        return state;
    }
    float high_pass(float x, float c) noexcept { return x - low_pass(x, c); }
};

// A tone setting t in −64..64: below 0 a low-pass from 18 kHz down, above 0 a high-pass from
// 20 Hz up, 0 leaves the signal (and the filter state) alone.
struct ToneSetting {
    int direction = 0;  // −1 low-pass, +1 high-pass, 0 off
    float coefficient = 1.0f;
};

inline ToneSetting tone_setting(float t, float sample_rate) noexcept {
    if (t < 0.0f) {
        const float hz = std::fmax(20.0f, std::fmax(0.02f, 1.0f + t / 64.0f) * 18000.0f);
        return {-1, one_pole_coefficient(hz, sample_rate)};
    }
    if (t > 0.0f) {
        const float hz = std::fmax(20.0f, 20.0f * std::pow(300.0f, t / 64.0f));
        return {1, one_pole_coefficient(hz, sample_rate)};
    }
    return {};
}

inline float apply_tone(OnePole& filter, float x, const ToneSetting& tone) noexcept {
    if (tone.direction < 0) return filter.low_pass(x, tone.coefficient);
    if (tone.direction > 0) return filter.high_pass(x, tone.coefficient);
    return x;
}

}  // namespace tamberline::engine
