/*
 * Turns one frame of samples into the sine and cosine amplitudes of its harmonics. The constructor
 * computes the twiddle and bit-reversal tables for a fixed size; analyze then transforms in place
 * in the two work arrays and scales the lower half of the result. Each call clears those arrays
 * first, so nothing of an earlier, longer frame remains.
 */
#include "host/frame_spectrum.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

namespace tamberline::host {

FrameAnalyzer::FrameAnalyzer(std::size_t transform_size)
    : size_(transform_size),
      twiddle_cos_(transform_size / 2),
      twiddle_sin_(transform_size / 2),
      bit_reversed_(transform_size),
      re_(transform_size),
      im_(transform_size) {
    // Twiddles in double precision, rounded once: more exact than a per-butterfly float sine.
    for (std::size_t j = 0; j < size_ / 2; ++j) {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(size_);
        twiddle_cos_[j] = static_cast<float>(std::cos(angle));
        twiddle_sin_[j] = static_cast<float>(std::sin(angle));
    }
    // For a power of two this is its logarithm: size 8 gives 3 bits, and index 1 (001) maps to 4
    // (100).
    const int bits = std::countr_zero(size_);
    for (std::size_t i = 0; i < size_; ++i) {
        std::size_t reversed = 0;
        for (int b = 0; b < bits; ++b) reversed |= ((i >> b) & 1u) << (bits - 1 - b);
        bit_reversed_[i] = reversed;
    }
}

FrameSpectrum FrameAnalyzer::analyze(std::span<const float> frame) {
    std::ranges::fill(re_, 0.0f);
    std::ranges::fill(im_, 0.0f);
    const std::size_t used = std::min(frame.size(), size_);
    // Storing in bit-reversed order lets the butterflies work in place and leave the harmonics in
    // natural order. Samples beyond the transform size are ignored.
    for (std::size_t i = 0; i < used; ++i) re_[bit_reversed_[i]] = frame[i];

    // Radix-2 decimation in time, X[k] = Σ x[n]·e^(−2πikn/N), unscaled.
    for (std::size_t block = 2; block <= size_; block *= 2) {
        const std::size_t half = block / 2;
        // The one table serves all block sizes: for N = 2048, a block of 8 reads every 256th
        // entry.
        const std::size_t stride = size_ / block;
        for (std::size_t start = 0; start < size_; start += block) {
            for (std::size_t j = 0; j < half; ++j) {
                const float wr = twiddle_cos_[j * stride];
                const float wi = -twiddle_sin_[j * stride];
                const std::size_t upper = start + j;
                const std::size_t lower = upper + half;
                const float br = re_[lower] * wr - im_[lower] * wi;
                const float bi = re_[lower] * wi + im_[lower] * wr;
                // The lower half is written first because it needs the upper value before the sum
                // replaces it.
                re_[lower] = re_[upper] - br;
                im_[lower] = im_[upper] - bi;
                re_[upper] += br;
                im_[upper] += bi;
            }
        }
    }

    FrameSpectrum spectrum;
    spectrum.sines.resize(size_ / 2);
    spectrum.cosines.resize(size_ / 2);
    // A sine of amplitude 1 at harmonic k, below N/2, leaves −N/2 in im_[k]; negated and
    // multiplied by 2/N it is 1 again.
    const float scale = 2.0f / static_cast<float>(size_);
    for (std::size_t k = 1; k <= size_ / 2; ++k) {
        spectrum.sines[k - 1] = -im_[k] * scale;
        spectrum.cosines[k - 1] = re_[k] * scale;
    }
    return spectrum;
}

}  // namespace tamberline::host
