/*
 * Writes each frame into one delay line per channel and reads it back at a sine-swept delay, which
 * bends the pitch. new_vibrato sizes the lines, and vibrato_block writes, reads and then advances
 * them for each frame. Lines and phase carry over between blocks.
 */
#include "engine/fx/vibrato.hpp"

#include <algorithm>

#include "engine/fx/common.hpp"

namespace tamberline::engine {

Vibrato new_vibrato(float sample_rate, float phase) {
    const std::size_t n = delay_length(12.0f, sample_rate, 1.0f, 4);
    return Vibrato{DelayLine(n), DelayLine(n), phase, sample_rate};
}

void vibrato_block(Vibrato& vibrato, std::span<float> left, std::span<float> right, const EffectSettings& fx) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    // Half the sweep, since the sine plus 1 reaches 2: at 44100 Hz and a level fraction of 1,
    // 264.6 samples give delays up to 529.2, inside the 533-sample line.
    const float swing = vibrato.sample_rate * 0.006f * level_fraction(fx.vibratoDepth);
    const float step = std::fmax(fx.vibratoRate, 0.001f) / vibrato.sample_rate;
    const float mix = mix_fraction(fx.vibratoMix);
    for (std::size_t i = 0; i < n; ++i) {
        vibrato.left.write(left[i]);
        vibrato.right.write(right[i]);
        // Read relative to the sample just written, so a delay of d samples is heard d samples
        // late; the lines hold each delay to 1 .. length − 2.
        const float delay_left = swing * (sine_lookup(vibrato.phase) + 1.0f);
        const float delay_right = swing * (sine_lookup(phase_fraction(vibrato.phase + 0.25f)) + 1.0f);
        vibrato.phase = advance_phase(vibrato.phase, step);
        const float wet_left = vibrato.left.read(delay_left);
        const float wet_right = vibrato.right.read(delay_right);
        vibrato.left.advance();
        vibrato.right.advance();
        left[i] = crossfade(left[i], wet_left, mix);
        right[i] = crossfade(right[i], wet_right, mix);
    }
}

}  // namespace tamberline::engine
