/*
 * Produces waveform samples from one stored sine cycle, which the sine, cosine and harmonic-sum
 * functions share. A harmonic is read by moving through the cycle in larger steps and wrapping the
 * position with a mask.
 */
#include "host/cycle_synthesis.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "host/wavetable_frames.hpp"

namespace tamberline::host {
namespace {

// Masking equals a remainder because the frame size is a power of two.
constexpr std::size_t CYCLE_MASK = WAVETABLE_FRAME_SIZE - 1;

const std::array<float, WAVETABLE_FRAME_SIZE>& cycle_table() {
    // Built on the first call and constant afterwards. The language makes this first construction
    // thread-safe.
    static const auto table = [] {
        std::array<float, WAVETABLE_FRAME_SIZE> values{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = static_cast<float>(
                std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / WAVETABLE_FRAME_SIZE));
        }
        return values;
    }();
    return table;
}

}  // namespace

// The factor is exactly 1/2048, so it must change along with the frame size.
float cycle_phase(std::size_t n) { return static_cast<float>(n) * 0.00048828125f; }

float sin_two_pi(float x) { return std::sin(2.0f * std::numbers::pi_v<float> * x); }

float cycle_sine(std::size_t harmonic, std::size_t n) {
    // Harmonic 3 at sample 1000 is position 3000, which wraps to 952.
    return cycle_table()[(harmonic * n) & CYCLE_MASK];
}

float cycle_cosine(std::size_t harmonic, std::size_t n) {
    // A cosine is the sine a quarter cycle, 512 samples, ahead.
    return cycle_table()[(harmonic * n + WAVETABLE_FRAME_SIZE / 4) & CYCLE_MASK];
}

HarmonicAmplitudes power_law_amplitudes(float exponent, std::size_t last, std::size_t step,
                                        std::size_t first) {
    HarmonicAmplitudes amplitudes{};
    // step must not be 0, or the loop wouldn't end, and first must be at least 1, as 1/k has no
    // finite value at 0.
    for (std::size_t k = first; k <= last && k < amplitudes.size(); k += step) {
        amplitudes[k] = 1.0f / std::pow(static_cast<float>(k), exponent);
    }
    return amplitudes;
}

void add_harmonics(std::span<float> frame, std::span<const float> amplitudes) {
    const auto& table = cycle_table();
    for (std::size_t k = 1; k < amplitudes.size(); ++k) {
        const float amplitude = amplitudes[k];
        // Skipping silent harmonics saves a full pass over the frame for each.
        if (amplitude == 0.0f) continue;
        for (std::size_t n = 0; n < frame.size(); ++n) {
            frame[n] += amplitude * table[(k * n) & CYCLE_MASK];
        }
    }
}

void write_pulse(std::span<float> frame, float width) {
    for (std::size_t n = 0; n < frame.size(); ++n) frame[n] = cycle_phase(n) < width ? 1.0f : -1.0f;
}

}  // namespace tamberline::host
