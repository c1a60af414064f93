#pragma once
// Rotary speaker: a crossover splits the mono sum into a horn and a drum band, each spun by its
// own rotor with Doppler delay and amplitude modulation, the rotors following their target
// speeds with inertia.
#include <span>

#include "engine/fx/effect_settings.hpp"
#include "engine/fx/delay_line.hpp"
#include "engine/fx/state_variable_filter.hpp"

namespace tamberline::engine {

struct Rotor {
    DelayLine line;
    float excursion = 0.0f;  // Doppler excursion in samples
    float angle = 0.0f;      // radians, 0..2π
    float speed = 0.0f;      // Hz
};

struct RotarySpeaker {
    Rotor horn;
    Rotor drum;
    StateVariableFilter low{SvfMode::low_pass};
    StateVariableFilter high{SvfMode::high_pass};
    float sample_rate = 44100.0f;
};

// Excursions 0.09 m (horn) and 0.05 m (drum) at 343 m/s; lines of floor(2 E) + 6 samples.
RotarySpeaker new_rotary_speaker(float sample_rate, float horn_angle, float drum_angle);

// A block in place: x = mono (1 − m) + wet m with m from `rotaryMix`.
void rotary_block(RotarySpeaker& rotary, std::span<float> left, std::span<float> right,
                  const EffectSettings& fx) noexcept;

}  // namespace tamberline::engine
