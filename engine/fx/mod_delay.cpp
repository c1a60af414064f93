/*
 * Sizes the two delay lines for the deepest sweep and runs the per-frame process over a block,
 * blending its wet output with the dry input.
 */
#include "engine/fx/mod_delay.hpp"

#include <algorithm>

#include "engine/fx/common.hpp"

namespace tamberline::engine {

ModDelay new_mod_delay(float sample_rate, float base_ms, float depth_ms) {
    // For the chorus at 44100 Hz, 23 ms doubled is 2028 whole samples, plus 4.
    const std::size_t n = std::max<std::size_t>(2, delay_length(base_ms + depth_ms, sample_rate, 2.0f, 4));
    return ModDelay{DelayLine(n), DelayLine(n), base_ms, depth_ms, 0.0f, sample_rate};
}

void mod_delay_block(ModDelay& unit, std::span<float> left, std::span<float> right, float rate, float depth,
                     float offset_degrees, float feedback, float mix) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Feedback is taken inside this call, before the blend, so the mix never changes what the
        // lines store.
        const StereoFrame wet = mod_delay_process(unit, {left[i], right[i]}, rate, depth, offset_degrees, feedback);
        left[i] = crossfade(left[i], wet.left, mix);
        right[i] = crossfade(right[i], wet.right, mix);
    }
}

}  // namespace tamberline::engine
