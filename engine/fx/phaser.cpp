/*
 * Sends each channel through a chain of first-order all-pass stages and blends the result with the
 * dry signal, so that their phase differences cut moving notches. One LFO sets a coefficient per
 * channel, shared by all stages of that channel and renewed every 32 frames. The last chain output
 * is kept per channel and fed back into the next frame.
 */
#include "engine/fx/phaser.hpp"

#include <algorithm>
#include <cmath>

#include "engine/fx/common.hpp"

namespace tamberline::engine {

std::size_t phaser_stage_count(float stages) noexcept {
    const float rounded = std::round(stages);
    // The negated test also sends a NaN to 2.
    if (!(rounded >= 2.0f)) return 2;
    const std::size_t whole = saturating_cast<std::size_t>(rounded);
    // Clearing the lowest bit makes the count even: 6.6 rounds to 7 and gives 6.
    return std::min<std::size_t>(whole & ~std::size_t{1}, phaser_max_stages);
}

namespace {

// 912.1404 Hz is the geometric middle of 160 Hz and 5200 Hz; full depth reaches both.
float phaser_coefficient(float phase, float depth, float sample_rate) noexcept {
    const float s = sine_lookup(phase);
    // 5.022368 is the number of octaves from 160 to 5200 Hz; half of it either way is a factor of
    // about 5.7.
    const float hz = safe_clamp(912.1404f * std::exp2(0.5f * 5.022368f * depth * s), 20.0f, 0.45f * sample_rate);
    const float t = std::tan(std::numbers::pi_v<float> * hz / sample_rate);
    // The clamp keeps t positive and finite, so the divisor stays above 1. At 912 Hz and 44100 Hz
    // the result is about −0.88.
    return (t - 1.0f) / (t + 1.0f);
}

float all_pass_chain(std::array<AllPassState, phaser_max_stages>& stages, std::size_t count, float v,
                     float c) noexcept {
    // Stages past `count` keep their old memories until a higher count uses them again.
    for (std::size_t s = 0; s < count; ++s) {
        AllPassState& st = stages[s];
        const float y = c * v + st.x_prev - c * st.y_prev;
        st.x_prev = v;
        st.y_prev = y;
        v = y;
    }
    return v;
}

}  // namespace

void phaser_block(Phaser& phaser, std::span<float> left, std::span<float> right, const EffectSettings& fx) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    const std::size_t count = phaser_stage_count(fx.phaserStages);
    const float depth = level_fraction(fx.phaserDepth);
    const float offset = fx.phaserOffset / 360.0f;
    const float feedback_gain = safe_clamp(fx.phaserFeedback / 63.0f, -0.9f, 0.9f);
    // The LFO moves once per 32 frames, hence the factor 32; it must agree with the countdown of
    // 31 plus the updating frame.
    const float step = 32.0f * safe_clamp(fx.phaserRate, 0.001f, 20.0f) / phaser.sample_rate;
    const float mix = mix_fraction(fx.phaserMix);
    for (std::size_t i = 0; i < n; ++i) {
        if (phaser.countdown == 0) {
            // Unlike chorus and flanger, the offset moves the left channel here.
            phaser.coefficient[0] = phaser_coefficient(phase_fraction(phaser.phase + offset), depth, phaser.sample_rate);
            phaser.coefficient[1] = phaser_coefficient(phaser.phase, depth, phaser.sample_rate);
            phaser.phase = advance_phase(phaser.phase, step);
            phaser.countdown = 31;
        } else {
            --phaser.countdown;
        }
        float* const io[2] = {&left[i], &right[i]};
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const float v = *io[ch] + phaser.feedback[ch] * feedback_gain;
            const float y = all_pass_chain(phaser.stages[ch], count, v, phaser.coefficient[ch]);
            // Cuts a fading feedback tail to zero long before it reaches subnormal floats.
            phaser.feedback[ch] = std::fabs(y) < 1e-20f ? 0.0f : y;
            *io[ch] = crossfade(*io[ch], y, mix);
        }
    }
}

}  // namespace tamberline::engine
