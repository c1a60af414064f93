#pragma once
// The continuous settings of a sounding voice that glide when a configuration swap changes them:
// filter cutoffs, resonances, drives, amounts and levels, the amplifier's levels, each
// oscillator's pitch increment and each oscillator's and noise source's levels, pans, widths,
// feedback and amounts, the super stacks' detune and mix gains, the FM operators' ratios, detunes
// and levels, modulation depths, the layer's pan and its output level. The voice's own fields are
// what the render reads, so the ramp writes them each sample; waves, kinds, modes and algorithms
// switch at once as before.
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/setting_ramp.hpp"

namespace tamberline::engine {

// Room for every smoothed field (24 voice-wide, 11 per oscillator, 6 per noise source, 5 LFO,
// 15 per super stack and 19 for the FM set).
inline constexpr std::size_t smoothed_voice_setting_capacity = 256;

struct VoiceSettingRamps {
    std::array<float, smoothed_voice_setting_capacity> from{};
    std::array<float, smoothed_voice_setting_capacity> to{};
    std::uint32_t done = 0;
    std::uint32_t total = 0;  // 0: no ramp running
    SettingRamp level;        // the layer's output level as this voice hears it
    bool level_known = false; // `level` holds the level of the last frame
};

}  // namespace tamberline::engine
