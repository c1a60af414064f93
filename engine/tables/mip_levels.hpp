#pragma once
// Band-limited copies of one spectrum on a half-octave ladder, and reading them.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/tables/loaded_wavetable.hpp"
#include "engine/numeric/safe_math.hpp"

namespace tamberline::engine {

inline constexpr std::uint64_t mip_harmonic_count = 496;  // harmonics of a full basic spectrum
inline constexpr std::uint64_t mip_table_length = 2048;

// Levels i = 0, 1, … with top fundamental f = 20 × 2^((i+1)/2) Hz up to half of
// r = max(rate, 8000) (level 0 always, at most 65): each one frame of 2048 samples holding
// h = clamp(floor(0.45 r / f), 1, 496) harmonics, top_ratio = f / r. Allocates.
std::vector<MipLevel> build_mip_levels(std::span<const float> sines, std::span<const float> cosines, float rate);

// The first level whose top_ratio exceeds the phase increment (cycles per sample), else the
// last one; 0 for no levels. NaN increments choose the last level.
std::uint64_t select_mip_level(std::span<const MipLevel> levels, float phase_increment);

// One sample of frame data (`length` ≥ 1 samples) at the fraction d (0..1) of the frame,
// interpolated towards the next sample and wrapping onto the frame's start. Inline: every
// oscillator reads it several times a sample.
inline float frame_sample(const float* frame, std::uint64_t length, float d) {
    const float x = index_as<float>(length) * d;
    const std::uint64_t i0 = floor_index(x, length - 1);
    const std::uint64_t i1 = (i0 + 1 == length) ? 0 : i0 + 1;
    const float t = x - index_as<float>(i0);
    return frame[i0] + (frame[i1] - frame[i0]) * t;
}

// One sample of a single-frame level at `phase` (cycles), interpolated linearly with wrap.
// An empty level gives 0.
inline float level_sample(const MipLevel& level, float phase) {
    const std::uint64_t length = std::min<std::uint64_t>(level.table_length, level.samples.size());
    if (length == 0) return 0.0f;
    return frame_sample(level.samples.data(), length, phase_fraction(phase));
}

}  // namespace tamberline::engine
