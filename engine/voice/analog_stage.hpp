#pragma once
// The analog stage: saturates loud notes and pulls quiet ones back to their own loudness, by the
// ratio of its input's and output's smoothed powers.
#include <cmath>
#include <cstddef>

#include "engine/filters/stereo_lanes.hpp"
#include "engine/numeric/safe_math.hpp"
#include "engine/voice/voice.hpp"

namespace tamberline::engine {

// The analog stage of a frame whose channels the drive d saturated to yl and yr.
[[gnu::always_inline]] inline void analog_stage_shaped(Voice& voice, float& left, float& right, float yl, float yr,
                                                       float d, float smoothing) {
    const float p_in = (left * left + right * right) / 2.0f;
    const float p_out = (yl * yl + yr * yr) / 2.0f;
    voice.analog_power_in += (1.0f - smoothing) * (p_in - voice.analog_power_in);
    voice.analog_power_out += (1.0f - smoothing) * (p_out - voice.analog_power_out);
    const float k = voice.analog_power_out > 1e-12f
                        ? safe_clamp(std::sqrt(voice.analog_power_in / voice.analog_power_out), 0.1f, 1.0f)
                        : 1.0f / d;
    left = safe_clamp(k * yl, -1.0f, 1.0f);
    right = safe_clamp(k * yr, -1.0f, 1.0f);
}

// One frame through the stage; `smoothing` is the powers' one-pole coefficient.
inline void analog_stage(Voice& voice, float& left, float& right, float smoothing) {
    const float d = 1.0f + 3.0f * voice.analog_amount;
    const StereoLanes y = tanh_stereo(stereo_lanes(d * left, d * right));
    analog_stage_shaped(voice, left, right, y[0], y[1], d, smoothing);
}

// analog_stage of frames 0 to n − 1 of left and right in turn, bit for bit: the saturation reads
// no state, so two frames' channels take it side by side in the four lanes of one vector before
// the powers step.
void analog_stage_frames(Voice& voice, float* left, float* right, std::size_t n, float smoothing);

}  // namespace tamberline::engine
