#pragma once
// Vibrato: each channel read from its own line at a delay swinging between 0 and 12 ms, the
// right a quarter cycle behind the left.
#include <span>

#include "engine/fx/effect_settings.hpp"
#include "engine/fx/delay_line.hpp"

namespace tamberline::engine {

struct Vibrato {
    DelayLine left;
    DelayLine right;
    float phase = 0.0f;
    float sample_rate = 44100.0f;
};

// Lines of floor(0.012 r) + 4 samples.
Vibrato new_vibrato(float sample_rate, float phase);

// A block in place, crossfaded with `vibratoMix`.
void vibrato_block(Vibrato& vibrato, std::span<float> left, std::span<float> right, const EffectSettings& fx) noexcept;

}  // namespace tamberline::engine
