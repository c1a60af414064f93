/*
 * Runs each channel through its own band-pass and blends the result over the input. Both filters
 * share one set of coefficients, while filter state and sweep phase carry over between blocks.
 */
#include "engine/fx/wah.hpp"

#include <algorithm>
#include <cmath>

#include "engine/fx/common.hpp"

namespace tamberline::engine {

void wah_block(Wah& wah, std::span<float> left, std::span<float> right, const EffectSettings& fx) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    const float r = wah.sample_rate;
    const float q = safe_clamp(fx.wahQ, 0.5f, 10.0f);
    const float step = std::fmax(fx.wahRate, 0.001f) / r;
    const float mix = mix_fraction(fx.wahMix);
    const bool manual = fx.wah_mode == 1;
    // A held cutoff needs its coefficients only once per block.
    StateVariableCoefficients c = state_variable_coefficients(effect_frequency(fx.wahCutoff, r), q, r);
    for (std::size_t i = 0; i < n; ++i) {
        // Manual mode leaves the phase alone, so a later sweep resumes from it.
        if (!manual) {
            const float s = sine_lookup(wah.phase);
            wah.phase = advance_phase(wah.phase, step);
            // The sweep is in octaves: cutoff 500, depth 2 and sines of −1 and 1 ask for 125 and
            // 2000.
            c = state_variable_coefficients(effect_frequency(fx.wahCutoff * std::exp2(s * fx.wahDepth), r), q, r);
        }
        left[i] = crossfade(left[i], wah.left.process(left[i], c), mix);
        right[i] = crossfade(right[i], wah.right.process(right[i], c), mix);
    }
}

}  // namespace tamberline::engine
