#pragma once
// Several FM sets of one algorithm sampled side by side, a set a vector lane: each lane makes
// the same operations in the same order as the set's own samples, so every result is the same
// bit for bit, while one set's chain of passes no longer waits alone on its sines.
#include <cstddef>
#include <span>

#include "engine/voice/fm_operators.hpp"

namespace tamberline::engine {

// Sets one call takes at most: two rows of four side by side on the baseline, one row of eight
// with AVX2.
inline constexpr std::size_t fm_lane_sets = 8;

// Whether a set's samples can run in lanes: it is set up. Its operator envelopes may move: the
// lanes then take each frame's levels from the frames stepped ahead.
bool fm_lanes_fit(const FmOperatorSet& set);

// Whether a set in lanes costs least: it fits and every operator envelope holds (a sustain or
// idle), so its levels and silent operators stand through the samples.
bool fm_lanes_hold(const FmOperatorSet& set);

// Up to `frames` samples of each of at most fm_lane_sets sets that fit the lanes, all of one
// algorithm and all fed back or none, their sample controls (gate, increments) taken: outs[s]
// gets set s's samples. Answers how many frames every set took: all of them, or fewer where an
// input of some set went NaN in the next frame, which the sets have not taken yet. Without the
// vector lanes on this processor it takes none.
std::size_t fm_samples_in_lanes(std::span<FmOperatorSet* const> sets, std::span<float* const> outs,
                                std::size_t frames);

// fm_samples_in_lanes in the baseline build's lanes whatever the processor has.
std::size_t fm_samples_in_lanes_baseline(std::span<FmOperatorSet* const> sets, std::span<float* const> outs,
                                         std::size_t frames);

}  // namespace tamberline::engine
