#pragma once
// Stereo multi-tap echo: up to four taps at D/2, D, 3D/2 and 2D with falling weights, a
// low-passed feedback path, a wet tone control and three stereo movements ("off", "bounce"
// between the lines, "pan" by a slow LFO).
#include <array>
#include <cstdint>
#include <span>

#include "engine/fx/effect_settings.hpp"
#include "engine/fx/delay_line.hpp"
#include "engine/fx/one_pole.hpp"

namespace tamberline::engine {

struct EchoChannel {
    DelayLine line;
    OnePole feedback_filter;
    OnePole tone_filter;
};

struct Echo {
    std::array<EchoChannel, 2> channels;  // left, right
    std::uint64_t bounce_samples = 0;
    std::uint64_t bounce_steps = 0;
    bool bounce_left = true;  // which line the bounce feeds
    float pan_phase = 0.0f;
    float sample_rate = 44100.0f;
};

// Lines of floor(3.2 r) + 8 samples.
Echo new_echo(float sample_rate);

// The tap delays in samples for delay time D (samples) and tap count (1..4).
struct EchoTaps {
    std::array<float, 4> delays{};
    std::size_t count = 1;
};
EchoTaps echo_taps(const Echo& echo, const EffectSettings& fx) noexcept;

// A block in place: the echoes are added on top, x += wet × m with m from `delayMix`.
void echo_block(Echo& echo, std::span<float> left, std::span<float> right, const EffectSettings& fx) noexcept;

}  // namespace tamberline::engine
