/*
 * Turns the input into coarse steps in time and level, smooths them with two one-pole filters, and
 * blends the result with the dry signal. Both channels share one phase, so they take their samples
 * on the same frame.
 */
#include "engine/fx/lofi.hpp"

#include <algorithm>
#include <cmath>

#include "engine/fx/common.hpp"

namespace tamberline::engine {

void lofi_block(Lofi& lofi, std::span<float> left, std::span<float> right, const EffectSettings& fx) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    const float r = lofi.sample_rate;
    // Steps per unit of level: 8 bits give 128, and 1 bit gives 1, leaving only −1, 0 and 1.
    const float levels = std::exp2(safe_clamp(fx.lofiBits, 1.0f, 16.0f) - 1.0f);
    const float step = safe_clamp(fx.lofiRate / r, 0.0001f, 1.0f);
    // Written negated so that a NaN tone also enters; fmax then makes it 20 Hz.
    if (!(std::fabs(fx.lofiTone - lofi.tone) <= 0.001f)) {
        lofi.coefficient = 1.0f - std::exp(-two_pi * std::fmin(std::fmax(fx.lofiTone, 20.0f), 0.45f * r) / r);
        lofi.tone = fx.lofiTone;
    }
    const float c = lofi.coefficient;
    const float mix = mix_fraction(fx.lofiMix);
    float* const io[2] = {left.data(), right.data()};
    for (std::size_t i = 0; i < n; ++i) {
        lofi.phase += step;
        const bool take = lofi.phase >= 1.0f;
        // Keeping the fraction holds the average rate: a step of 0.4 takes a sample every 2.5
        // frames on average.
        if (take) lofi.phase -= std::floor(lofi.phase);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            LofiChannel& state = lofi.channels[ch];
            float& x = io[ch][i];
            if (take) state.held = std::round(safe_clamp(x, -1.0f, 1.0f) * levels) / levels;
            const float wet = state.second.low_pass(state.first.low_pass(state.held, c), c);
            x = crossfade(x, wet, mix);
        }
    }
}

}  // namespace tamberline::engine
