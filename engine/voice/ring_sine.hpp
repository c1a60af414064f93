#pragma once
// The ring modulator's sine: one frame's factor, and the factors of a row of frames, whose
// phases step one after the other and whose sines are then read side by side in vector lanes,
// each as the frame alone reads it.
#include <span>

#include "engine/tables/sine_table.hpp"

namespace tamberline::engine {

// A ring depth above this rings; at or below it the frame takes no factor and the phase waits.
inline constexpr float ring_threshold = 0.001f;

// s × ring + 1 − ring, s the sine at `phase`, which then moves on by `step` (less 1 at 1 or more).
inline float ring_factor(float& phase, float step, float ring) {
    const float s = sine_lookup(phase);
    phase += step;
    if (phase >= 1.0f) phase -= 1.0f;
    return s * ring + 1.0f - ring;
}

// factors[i] = frame i's ring_factor, every frame at one step and one depth.
void ring_factors(float& phase, float step, float ring, std::span<float> factors);

// The same with frame i's own step and depth; a frame whose depth is ring_threshold or less
// takes no factor (its entry is left) and leaves the phase.
void moving_ring_factors(float& phase, std::span<const float> steps, std::span<const float> rings,
                         std::span<float> factors);

}  // namespace tamberline::engine
