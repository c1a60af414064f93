#pragma once
// One block of one layer, added into the engine's buffers: the arpeggiator or sequencer clock,
// the gated notes, the voices and release tails, the particle cloud and the effect chain.
#include <span>

#include "engine/core/layer.hpp"

namespace tamberline::engine {

// Adds the layer's next left.size() frames into both buffers (right at least as long) and runs
// its effects over them. A voice that produces a sample that is not finite is silenced and
// that sample becomes 0.
void render_layer(Layer& layer, std::span<float> left, std::span<float> right);

}  // namespace tamberline::engine
