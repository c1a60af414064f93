/*
 * Simulates a speaker cabinet with two spinning parts. rotary_block splits the mono sum at a
 * crossover, writes each band into its rotor's delay line, and has spin read that line at two
 * angles, one per output channel. The moving read distance bends the pitch, and a gain on the same
 * cosine varies the level. Each line must be written before spin and advanced after it. Rotor
 * speed and angle persist between blocks, so a new speed setting is reached gradually.
 */
#include "engine/fx/rotary.hpp"

#include <algorithm>
#include <cmath>

#include "engine/fx/common.hpp"

namespace tamberline::engine {

namespace {

constexpr float horn_excursion_per_hz = 0.000262390677f;
constexpr float drum_excursion_per_hz = 0.000145772603f;

Rotor new_rotor(float sample_rate, float excursion_per_hz, float angle) {
    const float excursion = excursion_per_hz * sample_rate;
    // The read distance runs from 0 to twice the excursion. At 48 kHz the horn's excursion is
    // about 12.59 samples, so its line holds 25 + 6 = 31.
    const std::size_t length = saturating_cast<std::size_t>(std::floor(2.0f * excursion)) + 6;
    return Rotor{DelayLine(length), excursion, angle, 0.0f};
}

float cosine_of_angle(float radians) noexcept {
    return sine_lookup(phase_fraction(radians / two_pi + 0.25f));
}

// Moves the rotor and returns its (left, right) reads with amplitude modulation `am`.
StereoFrame spin(Rotor& rotor, float target, float inertia_step, float depth, float spread, float am,
                 float sample_rate) noexcept {
    rotor.speed += (target - rotor.speed) * inertia_step;
    rotor.angle += two_pi * rotor.speed / sample_rate;
    // One subtraction is enough while the rotor's speed stays below the sample rate: 6.7 Hz at 48
    // kHz turns it by only about 0.0009 radians a frame.
    if (rotor.angle >= two_pi) rotor.angle -= two_pi;
    const auto read = [&](float angle) {
        const float c = cosine_of_angle(angle);
        // The line holds the read to 1 .. length − 2 samples.
        return rotor.line.read((c * depth + 1.0f) * rotor.excursion) * (1.0f + am * depth * c);
    };
    return {read(rotor.angle), read(rotor.angle + spread)};
}

}  // namespace

RotarySpeaker new_rotary_speaker(float sample_rate, float horn_angle, float drum_angle) {
    return RotarySpeaker{new_rotor(sample_rate, horn_excursion_per_hz, horn_angle),
                         new_rotor(sample_rate, drum_excursion_per_hz, drum_angle),
                         StateVariableFilter{SvfMode::low_pass}, StateVariableFilter{SvfMode::high_pass}, sample_rate};
}

void rotary_block(RotarySpeaker& rotary, std::span<float> left, std::span<float> right,
                  const EffectSettings& fx) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    const float r = rotary.sample_rate;
    // The filter takes the tangent of π·f/r, which has its pole at half the sample rate; the 0.49
    // limit keeps the crossover below that at very low rates.
    const float crossover = std::fmin(safe_clamp(fx.rotaryCrossover, 100.0f, 4000.0f), 0.49f * r);
    const StateVariableCoefficients c = state_variable_coefficients(crossover, 0.707f, r);
    const float s = level_fraction(fx.rotarySpeed);
    const float inertia = level_fraction(fx.rotaryInertia);
    // Runs from 0.05 s at inertia 0 to 2.05 s at inertia 1, and the drum takes 1.8 times as long.
    // After one time constant a rotor has covered about 63% of the way to its target.
    const float tau_horn = 2.0f * inertia * inertia + 0.05f;  // seconds
    const float tau_drum = 1.8f * tau_horn;
    const float horn_step = 1.0f - std::exp(-1.0f / (r * tau_horn));
    const float drum_step = 1.0f - std::exp(-1.0f / (r * tau_drum));
    const float depth = level_fraction(fx.rotaryDepth);
    const float spread = std::numbers::pi_v<float> * level_fraction(fx.rotarySpread);
    const float mix = mix_fraction(fx.rotaryMix);
    for (std::size_t i = 0; i < n; ++i) {
        const float mono = (left[i] + right[i]) * 0.5f;
        const float drum_band = rotary.low.process(mono, c);
        const float horn_band = rotary.high.process(mono, c);
        rotary.horn.line.write(horn_band);
        rotary.drum.line.write(drum_band);
        const StereoFrame horn = spin(rotary.horn, 6.7f * s, horn_step, depth, spread, 0.5f, r);
        const StereoFrame drum = spin(rotary.drum, 5.9f * s, drum_step, depth, spread, 0.25f, r);
        rotary.horn.line.advance();
        rotary.drum.line.advance();
        left[i] = crossfade(mono, horn.left + drum.left, mix);
        right[i] = crossfade(mono, horn.right + drum.right, mix);
    }
}

}  // namespace tamberline::engine
