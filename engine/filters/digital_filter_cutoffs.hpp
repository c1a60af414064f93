#pragma once
// The digital filter over a run of frames whose cutoff and resonance alone move, for the moving
// stages.
#include <cstddef>

#include "engine/filters/digital_filter.hpp"

namespace tamberline::engine {

// For each frame i below n in turn: dfilter_setup(filter, hz[i], resonance[i × resonance_step],
// morph) on both filters, then dfilter_process_pair on l[i] and r[i], bit for bit (a step of 0
// holds the first resonance). Where both are of one state-variable kind, undriven and alike, the
// frames' coefficients are worked out first as columns, the division four frames side by side,
// and only the filter's states step frame by frame; the ladder and one-pole kinds work out their
// frames' pole coefficients side by side before the frames run.
void dfilter_process_pair_cutoffs(DigitalFilter& left, DigitalFilter& right, const float* hz, const float* resonance,
                                  std::size_t resonance_step, float morph, float* l, float* r, std::size_t n);

}  // namespace tamberline::engine
