#pragma once
// Wah: a resonant band-pass per channel, its centre swept by a sine LFO ("auto") or held at the
// cutoff ("manual").
#include <span>

#include "engine/fx/effect_settings.hpp"
#include "engine/fx/state_variable_filter.hpp"

namespace tamberline::engine {

struct Wah {
    StateVariableFilter left{SvfMode::band_pass};
    StateVariableFilter right{SvfMode::band_pass};
    float phase = 0.0f;
    float sample_rate = 44100.0f;
};

// A block in place, crossfaded with `wahMix`.
void wah_block(Wah& wah, std::span<float> left, std::span<float> right, const EffectSettings& fx) noexcept;

}  // namespace tamberline::engine
