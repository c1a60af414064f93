/*
 * Builds a 256-frame wavetable from one number, which splits into a shape and a variant. The
 * generator zeroes the whole sample buffer, then fills it frame by frame while a morph position t
 * runs from 0 to 1. Shapes come from harmonic amplitude lists, direct pulse writes or a
 * sine-triangle blend, and normalisation follows as the last step on each frame.
 */
#include "host/classic_wavetable.hpp"

#include <array>
#include <cmath>
#include <span>

#include "host/cycle_synthesis.hpp"

namespace tamberline::host {
namespace {

constexpr std::size_t SAMPLES = WAVETABLE_FRAME_SIZE;

// Σ for j = 0 … 15 of (−1)^j·sin2π((2j + 1)·x)/(2j + 1)^exponent.
HarmonicAmplitudes alternating_odd(float exponent) {
    // Indexed by harmonic number, so even slots stay 0. Exponent 2 gives 1, −1/9 and 1/25 at
    // harmonics 1, 3 and 5, ending at 31.
    HarmonicAmplitudes amplitudes{};
    for (std::size_t j = 0; j <= 15; ++j) {
        const auto k = 2 * j + 1;
        const float sign = j % 2 == 0 ? 1.0f : -1.0f;
        amplitudes[k] = sign / std::pow(static_cast<float>(k), exponent);
    }
    return amplitudes;
}

void compute_frame(int shape, float variant, float t, std::span<float> frame) {
    switch (shape) {
    case 0: add_harmonics(frame, power_law_amplitudes(1.0f + 0.06f * variant + 1.6f * t, 48)); return;
    case 1: add_harmonics(frame, power_law_amplitudes(1.0f + 0.03f * variant + 0.5f * t, 63, 2)); return;
    case 2: add_harmonics(frame, alternating_odd(2.0f + 0.15f * variant + 3.0f * t)); return;
    // For variant 0 the value passed runs from 0.02 to 0.50; for variant 15, from 0.08 to 0.56.
    case 3: write_pulse(frame, 0.02f + 0.004f * variant + 0.48f * t); return;
    case 4: {
        // Only even harmonics fade: t = 0 gives 1/k throughout, a sawtooth series, and t = 1
        // leaves the odd ones, a square series.
        const float even_gain = 1.0f - t;
        HarmonicAmplitudes amplitudes{};
        for (std::size_t k = 1; k <= 48; ++k) {
            amplitudes[k] = (k % 2 == 1 ? 1.0f : even_gain) / static_cast<float>(k);
        }
        add_harmonics(frame, amplitudes);
        return;
    }
    case 5: {
        // (1 − t)·sine + t·triangle, the triangle summed before it is weighted.
        std::array<float, SAMPLES> triangle{};
        add_harmonics(triangle, alternating_odd(2.0f));
        for (std::size_t n = 0; n < SAMPLES; ++n) {
            frame[n] = (1.0f - t) * cycle_sine(1, n) + t * triangle[n];
        }
        return;
    }
    // Does not use t, so a table's frames are all alike: variant 0 passes 0.5, variant 3 passes
    // 0.25.
    case 6: write_pulse(frame, 0.5f * std::exp2(-variant / 3.0f)); return;
    default: add_harmonics(frame, power_law_amplitudes(1.2f + 0.1f * variant + t, 48)); return;
    }
}

}  // namespace

WavetableFrames generate_classic_table(std::uint8_t number) {
    const int shape = number / 16;
    const auto variant = static_cast<float>(number % 16);
    WavetableFrames frames;
    frames.samples.assign(GENERATED_FRAME_COUNT * SAMPLES, 0.0f);
    frames.frame_count = GENERATED_FRAME_COUNT;
    for (std::size_t f = 0; f < GENERATED_FRAME_COUNT; ++f) {
        std::span<float> frame(frames.samples.data() + f * SAMPLES, SAMPLES);
        // Dividing by 255 rather than 256 makes the last frame reach t = 1 exactly.
        compute_frame(shape, variant, static_cast<float>(f) / 255.0f, frame);
        normalize_to_generated_peak(frame);
    }
    return frames;
}

}  // namespace tamberline::host
