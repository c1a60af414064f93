#pragma once
// Filter cutoffs are set on a 0..128 scale that spans 20 Hz .. 20 kHz logarithmically.
#include <cmath>

namespace tamberline::engine {

// 20 × 1000^(setting / 128) Hz; a setting below 0 (or NaN) gives 20 Hz, above 128 gives 20 kHz.
inline float cutoff_setting_hz(float setting) {
    const float u = setting / 128.0f;
    if (u > 1.0f) return 20000.0f;
    return 20.0f * std::pow(1000.0f, u > 0.0f ? u : 0.0f);
}

}  // namespace tamberline::engine
