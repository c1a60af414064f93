#pragma once
// Tremolo: both channels share one sine gain that swings down from 1 by the depth.
#include <span>

#include "engine/fx/effect_settings.hpp"

namespace tamberline::engine {

struct Tremolo {
    float phase = 0.0f;
    float sample_rate = 44100.0f;
};

// A block in place, crossfaded with `tremoloMix`.
void tremolo_block(Tremolo& tremolo, std::span<float> left, std::span<float> right, const EffectSettings& fx) noexcept;

}  // namespace tamberline::engine
