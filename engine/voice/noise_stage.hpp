#pragma once
// The noise sources' share of a voice's mix: what each source takes from a frame's modulators
// and settings (its gains and pans), worked out once for as many frames as it holds, and the
// samples of a whole chunk from one loop a colour.
#include <array>
#include <cstddef>
#include <span>

#include "engine/core/config.hpp"
#include "engine/voice/voice_modulation.hpp"
#include "engine/voice/voice_oscillators.hpp"

namespace tamberline::engine {

struct Voice;

// One source's controls in one frame. A source that does not sound (off, or its level at 0)
// takes no sample: its generator waits.
struct NoiseFrameGain {
    float scale = 0.0f;      // its amplitude / 128
    float level = 0.0f;      // 0..1
    float pan_left = 0.0f;   // sqrt((1 − q) / 2)
    float pan_right = 0.0f;  // sqrt((1 + q) / 2)
    float pan_q = 0.0f;      // the pan position q (−1..1) they are the roots for
    bool sounds = false;
};

using NoiseGains = std::array<NoiseFrameGain, noise_count>;

// Each source's controls under the frame's modulators and sums.
NoiseGains noise_gains(const Voice& voice, const ModFrame& frame, const ModSums& sums);

// The same, taking the pans of `last` where a source's pan is the one `last` was worked out
// for, bit for bit: a run of frames whose pans hold works out their roots once.
NoiseGains noise_gains_after(const Voice& voice, const ModFrame& frame, const ModSums& sums, const NoiseGains& last);

// One frame's noise added into `mix` under `gains`, each source's block peak into `peaks` at its
// meter (after the slots').
void add_noise_frame(Voice& voice, const NoiseGains& gains, StereoSum& mix, std::span<float> peaks);

// Frame i's noise added into mix[i] under `gains` (one for every frame), each source's block
// peak into `peaks` at its meter (after the slots'), as that frame alone adds it.
void add_noise_frames(Voice& voice, const NoiseGains& gains, std::span<StereoSum> mix, std::span<float> peaks);

// The same with frame i's own gains gains[i].
void add_moving_noise_frames(Voice& voice, std::span<const NoiseGains> gains, std::span<StereoSum> mix,
                             std::span<float> peaks);

}  // namespace tamberline::engine
