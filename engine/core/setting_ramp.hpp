#pragma once
// The one ramp every continuous setting takes when a configuration swap changes it: from the
// old value to the new over a fixed 8 ms, sample by sample, along a quintic smoothstep so that
// neither the value nor its first two derivatives jump at either end: the change's spectrum
// falls fast enough that a held tone's gain or filter step leaves nothing audible above it.
// A ramp that is not running costs a test and changes no bit.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tamberline::engine {

inline constexpr float setting_ramp_seconds = 0.008f;

// The ramp's length in samples at a rate, at least one.
inline std::uint32_t setting_ramp_frames(float sample_rate) {
    const float frames = std::round(setting_ramp_seconds * sample_rate);
    return frames >= 1.0f && frames < 1e7f ? static_cast<std::uint32_t>(frames) : 1;
}

// Where the ramp stands after `done` of `total` samples, 0..1.
inline float setting_ramp_shape(std::uint32_t done, std::uint32_t total) {
    const float t = std::min(static_cast<float>(done) / static_cast<float>(total), 1.0f);
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

// One value on its way to a target. The owner reads `next()` once per sample while `running()`.
struct SettingRamp {
    float from = 0.0f;
    float to = 0.0f;
    std::uint32_t done = 0;
    std::uint32_t total = 0;  // 0: not running, the value is `to`

    bool running() const { return total != 0; }
    float value() const { return running() ? from + (to - from) * setting_ramp_shape(done, total) : to; }

    // Moves toward `target` from wherever the value stands now; the target it already has
    // leaves it as it runs.
    void retarget(float target, std::uint32_t frames) {
        if (target == to) return;
        from = value();
        to = target;
        done = 0;
        total = frames;
        if (from == to) total = 0;
    }

    float next() {
        if (!running()) return to;
        if (++done >= total) {
            total = 0;
            return to;
        }
        return from + (to - from) * setting_ramp_shape(done, total);
    }
};

}  // namespace tamberline::engine
