/*
 * Scales both channels in place by one gain per frame; the phase stays in the Tremolo, so the next
 * block resumes the sweep where this one ended.
 */
#include "engine/fx/tremolo.hpp"

#include <algorithm>

#include "engine/fx/common.hpp"

namespace tamberline::engine {

void tremolo_block(Tremolo& tremolo, std::span<float> left, std::span<float> right, const EffectSettings& fx) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    const float depth = fx.tremoloDepth / 128.0f;
    const float step = std::fmax(fx.tremoloRate, 0.001f) / tremolo.sample_rate;
    const float mix = mix_fraction(fx.tremoloMix);
    for (std::size_t i = 0; i < n; ++i) {
        // At tremoloDepth 64, sines of −1 and 1 give gains of 1 and 0.5.
        const float gain = 1.0f - (0.5f * sine_lookup(tremolo.phase) + 0.5f) * depth;
        tremolo.phase = advance_phase(tremolo.phase, step);
        left[i] = crossfade(left[i], left[i] * gain, mix);
        right[i] = crossfade(right[i], right[i] * gain, mix);
    }
}

}  // namespace tamberline::engine
