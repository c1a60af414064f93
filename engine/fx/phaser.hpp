#pragma once
// Up to twelve first-order all-pass stages per channel with feedback, swept geometrically
// around 912 Hz; the coefficients follow the LFO every 32 frames.
#include <array>
#include <span>

#include "engine/fx/effect_settings.hpp"

namespace tamberline::engine {

inline constexpr std::size_t phaser_max_stages = 12;

struct AllPassState {
    float x_prev = 0.0f;
    float y_prev = 0.0f;
};

struct Phaser {
    std::array<std::array<AllPassState, phaser_max_stages>, 2> stages{};  // left, right
    std::array<float, 2> feedback{};
    std::array<float, 2> coefficient{};
    unsigned countdown = 0;
    float phase = 0.0f;
    float sample_rate = 44100.0f;
};

// Stage count from the setting: below 2 gives 2, else rounded down to even, at most 12.
std::size_t phaser_stage_count(float stages) noexcept;

// A block in place, crossfaded with `phaserMix`.
void phaser_block(Phaser& phaser, std::span<float> left, std::span<float> right, const EffectSettings& fx) noexcept;

}  // namespace tamberline::engine
