#pragma once
// One period of a waveform from its harmonic amplitudes.
#include <cstdint>
#include <span>
#include <vector>

namespace tamberline::engine {

// N = the smallest power of two ≥ max(size, 4). Value n of the result is
// Σ_{k=1..K} (cosines[k−1] cos(2πkn/N) + sines[k−1] sin(2πkn/N)), unscaled, with
// K = min(harmonics, N/2, longer list's length) and a missing coefficient counting as 0.
// Allocates; never call it on the audio path.
std::vector<float> inverse_fft(std::span<const float> sines, std::span<const float> cosines,
                               std::uint64_t harmonics, std::uint64_t size);

}  // namespace tamberline::engine
