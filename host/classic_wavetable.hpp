#pragma once
// The 128 classic-family tables: eight analog-style shapes in sixteen variants, each morphing
// across its frames.
#include <cstdint>

#include "host/wavetable_frames.hpp"

namespace tamberline::host {

// 256 frames of classic table `number` (shape = number / 16, variant = number % 16), each
// normalised to a peak of 0.98. Shapes 7 and above are the additive shape.
WavetableFrames generate_classic_table(std::uint8_t number);

}  // namespace tamberline::host
