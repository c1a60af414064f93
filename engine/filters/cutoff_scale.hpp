#pragma once
// Filter cutoffs are set on a 0..128 scale that spans 20 Hz .. 20 kHz logarithmically.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/numeric/tanh_lanes.hpp"

namespace tamberline::engine {

// 20 × 1000^(setting / 128) Hz; a setting below 0 (or NaN) gives 20 Hz, above 128 gives 20 kHz.
inline float cutoff_setting_hz(float setting) {
    const float u = setting / 128.0f;
    if (u > 1.0f) return 20000.0f;
    return 20.0f * std::pow(1000.0f, u > 0.0f ? u : 0.0f);
}

// cutoff_setting_hz of settings[0..n − 1] into hz, bit for bit, four at a time in the lanes of a
// vector: 1000^u as e^(u ln 1000) in double, rounded to float where it lies clear of the middle
// between two floats by far more than the C library's powf errs (a lane that does not takes
// powf itself). Over every float u in 0..1 the rounded exponential and this library's powf were
// found to differ only within 2^-33 of such a middle; the margin is 2^-30, and about one lane in
// 260 falls back.
inline void cutoff_settings_hz(const float* settings, float* hz, std::size_t n) {
    using tanh_lanes::Doubles2;
    using tanh_lanes::Floats;
    using tanh_lanes::Floats2;
    constexpr double ln_1000 = 6.907755278982137;
    // 1000^u of two lanes rounded to float, and whether each lies clear of a rounding boundary.
    auto half = [](Floats2 u, Floats2& value, Floats2& clear) {
        const Doubles2 e = tanh_lanes::exp_lanes<Doubles2, tanh_lanes::Longs2>(__builtin_convertvector(u, Doubles2) * ln_1000);
        const Doubles2 margin = e * 0x1p-30;
        value = __builtin_convertvector(e - margin, Floats2);
        const Floats2 high = __builtin_convertvector(e + margin, Floats2);
        clear = value == high ? Floats2{} + 1.0f : Floats2{};
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Floats s;
        std::memcpy(&s, settings + i, sizeof s);
        const Floats scaled = s / 128.0f;
        const Floats u = scaled > 0.0f ? scaled : Floats{};  // NaN too
        Floats2 low_value, high_value, low_clear, high_clear;
        half(__builtin_shufflevector(u, u, 0, 1), low_value, low_clear);
        half(__builtin_shufflevector(u, u, 2, 3), high_value, high_clear);
        const tanh_lanes::FloatMask top = scaled > 1.0f;
        const Floats power = __builtin_shufflevector(low_value, high_value, 0, 1, 2, 3);
        const Floats out = top ? Floats{} + 20000.0f : 20.0f * power;
        const tanh_lanes::FloatMask settled = top | (__builtin_shufflevector(low_clear, high_clear, 0, 1, 2, 3) != 0.0f);
        std::memcpy(hz + i, &out, sizeof out);
        if (!tanh_lanes::all_of(settled)) [[unlikely]] {
            for (std::size_t k = 0; k < 4; ++k)
                if (settled[k] == 0) hz[i + k] = cutoff_setting_hz(settings[i + k]);
        }
    }
    for (; i < n; ++i) hz[i] = cutoff_setting_hz(settings[i]);
}

}  // namespace tamberline::engine
