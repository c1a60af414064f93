#pragma once
// A held chunk's slot mixes as the floats the voice's later stages take: each frame's sums times
// the oscillators' level, held to the float range, as a frame without noise or ring works them
// out on its own. Frames do not depend on one another here, so they run side by side in vector
// lanes, each making the same operations in the same order as the frame alone.
#include <cstddef>
#include <span>

#include "engine/voice/voice_oscillators.hpp"

namespace tamberline::engine {

// Frame i's left and right: float(safe_clamp(mix[i] × level, ±float max)), NaN passing through.
// Four doubles to a vector where the processor has AVX2.
void held_mix_floats(std::span<const StereoSum> mix, double level, float* left, float* right);

// The same in the baseline (SSE2) lanes, and frame by frame: equal to held_mix_floats bit for
// bit, kept callable so tests can hold each form to the others.
void held_mix_floats_baseline(std::span<const StereoSum> mix, double level, float* left, float* right);
void held_mix_floats_by_frame(std::span<const StereoSum> mix, double level, float* left, float* right);

}  // namespace tamberline::engine
