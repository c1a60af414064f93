#pragma once
// The cutoff scale's power for a column of frames at once, bit for bit as cutoff_setting_hz
// gives it frame by frame: the moving stages work out every frame's cutoff before the filters run.
#include <cstddef>

namespace tamberline::engine {

// hz[i] = cutoff_setting_hz(settings[i]) for i below n. The powers are worked out side by side
// in double lanes; each float is taken only where a margin far wider than their error and the C
// library's rounds to one float on both sides, and the few frames it cannot settle take
// cutoff_setting_hz itself.
void cutoff_settings_hz(const float* settings, float* hz, std::size_t n);

}  // namespace tamberline::engine
