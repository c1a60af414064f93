#pragma once
// Lo-fi: sample-and-hold at a lower rate, quantised to fewer bits, then a 12 dB/octave tone
// low-pass over the held signal.
#include <array>
#include <span>

#include "engine/fx/effect_settings.hpp"
#include "engine/fx/one_pole.hpp"

namespace tamberline::engine {

struct LofiChannel {
    OnePole first;
    OnePole second;
    float held = 0.0f;
};

struct Lofi {
    std::array<LofiChannel, 2> channels{};
    float coefficient = 1.0f;
    float phase = 1.0f;          // at 1 the first frame takes a sample
    float tone = -1.0f;          // tone the coefficient was made for; −1 forces the first update
    float sample_rate = 44100.0f;
};

// A block in place, crossfaded with `lofiMix`.
void lofi_block(Lofi& lofi, std::span<float> left, std::span<float> right, const EffectSettings& fx) noexcept;

}  // namespace tamberline::engine
