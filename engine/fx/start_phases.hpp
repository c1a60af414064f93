#pragma once
// The random start phases of a layer's effect LFOs and rotors, so that layers (and engines)
// built one after the other do not sweep in step.
#include <cstdint>

namespace tamberline::engine {

struct EffectStartPhases {
    float chorus = 0.0f;  // LFO phases, 0..1
    float flanger = 0.0f;
    float phaser = 0.0f;
    float tremolo = 0.0f;
    float vibrato = 0.0f;
    float wah = 0.0f;
    float horn_angle = 0.0f;  // rotor angles, radians 0..2π
    float drum_angle = 0.0f;
};

// Eight xorshift32 draws from state xorshift32(seed) | 1, in the field order above.
EffectStartPhases effect_start_phases_from_seed(std::uint32_t seed) noexcept;

// Seeded by the process-wide effect counter, XOR the wall clock (seconds XOR nanoseconds) unless
// `with_clock` is false.
EffectStartPhases draw_effect_start_phases(bool with_clock = true);

}  // namespace tamberline::engine
