#pragma once
// The harmonics of one source frame, by a forward FFT, for band-limiting a wavetable.
#include <cstddef>
#include <span>
#include <vector>

namespace tamberline::host {

// Harmonic k at position k − 1, transform size / 2 of each. The constant term is dropped, so
// no level built from a spectrum carries an offset.
struct FrameSpectrum {
    std::vector<float> sines;
    std::vector<float> cosines;
};

// Analyses frames of up to `transform_size` samples (a power of two, at least 2), reusing its
// twiddle table and work buffers from frame to frame. Not shared between threads.
class FrameAnalyzer {
public:
    explicit FrameAnalyzer(std::size_t transform_size);

    // The frame is zero-padded to the transform size.
    FrameSpectrum analyze(std::span<const float> frame);

    std::size_t transform_size() const { return size_; }

private:
    std::size_t size_;
    std::vector<float> twiddle_cos_;  // cos(2π·j/N), j < N/2
    std::vector<float> twiddle_sin_;  // sin(2π·j/N)
    std::vector<std::size_t> bit_reversed_;
    std::vector<float> re_;
    std::vector<float> im_;
};

}  // namespace tamberline::host
