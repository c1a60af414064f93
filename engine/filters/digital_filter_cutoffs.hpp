#pragma once
// The digital filter over a run of frames whose cutoff alone moves, for the moving stages.
#include <cstddef>

#include "engine/filters/digital_filter.hpp"

namespace tamberline::engine {

// For each frame i below n in turn: dfilter_setup(filter, hz[i], resonance, morph) on both
// filters, then dfilter_process_pair on l[i] and r[i], bit for bit. Where both are of one
// state-variable kind, undriven and alike, the frames' coefficients are worked out first as
// columns, the division four frames side by side, and only the filter's states step frame by frame.
void dfilter_process_pair_cutoffs(DigitalFilter& left, DigitalFilter& right, const float* hz, float resonance,
                                  float morph, float* l, float* r, std::size_t n);

}  // namespace tamberline::engine
