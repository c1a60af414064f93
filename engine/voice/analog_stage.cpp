/*
 * Saturates a stereo buffer in place, two frames to a vector, while the voice's smoothed powers
 * still advance frame by frame.
 */
#include "engine/voice/analog_stage.hpp"

#include "engine/numeric/tanh_f32.hpp"
#include "engine/numeric/tanh_lanes.hpp"

// Internal to this file and always inlined, so the wider vectors' calling convention never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tamberline::engine {

void analog_stage_frames(Voice& voice, float* left, float* right, std::size_t n, float smoothing) {
    const float d = 1.0f + 3.0f * voice.analog_amount;
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const tanh_lanes::Floats u{d * left[i], d * right[i], d * left[i + 1], d * right[i + 1]};
        const tanh_lanes::Settled s = tanh_lanes::settle(u, tanh_lanes::tanh_quarter(u));
        tanh_lanes::Floats y = s.value;
        // Lanes not marked settled are recomputed by the scalar tanh_f32, replacing the vector
        // result.
        if (!tanh_lanes::all_of(s.settled)) [[unlikely]]
            for (std::size_t k = 0; k < 4; ++k)
                if (s.settled[k] == 0) y[k] = tanh_f32(u[k]);
        analog_stage_shaped(voice, left[i], right[i], y[0], y[1], d, smoothing);
        // Must come second, as it reads the powers frame i left.
        analog_stage_shaped(voice, left[i + 1], right[i + 1], y[2], y[3], d, smoothing);
    }
    // With n = 5 the loop stops at i = 4, leaving this frame.
    if (i < n) analog_stage(voice, left[i], right[i], smoothing);
}

}  // namespace tamberline::engine
