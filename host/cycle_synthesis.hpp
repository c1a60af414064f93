#pragma once
// Building blocks of one 2048-sample cycle for the table generators. Harmonic k at sample n is
// sin(2π·k·n/2048), read from a table of one exact cycle, so a sum of 48 harmonics costs 48
// look-ups per sample instead of 48 sine evaluations.
#include <array>
#include <span>

namespace tamberline::host {

// Amplitudes by harmonic number; index 0 is unused.
using HarmonicAmplitudes = std::array<float, 64>;

// x = n/2048, the phase of sample n within the cycle.
float cycle_phase(std::size_t n);

// sin(2π·x) in single precision, for the formulas with non-integer partials.
float sin_two_pi(float x);

// sin(2π·harmonic·n/2048) and cos(2π·harmonic·n/2048), exact to single precision.
float cycle_sine(std::size_t harmonic, std::size_t n);
float cycle_cosine(std::size_t harmonic, std::size_t n);

// 1/k^exponent for k = first, first + step, … up to last (below 64); 0 elsewhere.
HarmonicAmplitudes power_law_amplitudes(float exponent, std::size_t last, std::size_t step = 1,
                                        std::size_t first = 1);

// frame[n] += Σ amplitudes[k]·sin(2π·k·n/2048) over k ≥ 1, summed from the lowest harmonic up.
void add_harmonics(std::span<float> frame, std::span<const float> amplitudes);

// +1 where the phase is below `width`, −1 after: a naive pulse.
void write_pulse(std::span<float> frame, float width);

}  // namespace tamberline::host
