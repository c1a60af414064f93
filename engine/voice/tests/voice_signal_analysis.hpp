#pragma once
// Measurements on rendered signals for the voice tests: pitch by zero crossings, spectra by FFT.
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace tamberline::engine::testing {

// Frequency from the rising zero crossings, interpolated between samples: exact for a clean
// periodic signal with one rising crossing per period.
inline double zero_crossing_frequency(std::span<const float> x, double sample_rate) {
    double first = -1.0;
    double last = -1.0;
    std::size_t crossings = 0;
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - static_cast<double>(x[i]));
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return static_cast<double>(crossings - 1) * sample_rate / (last - first);
}

// Magnitude spectrum of the first power-of-two samples under a Hann window.
inline std::vector<double> magnitude_spectrum(std::span<const float> x) {
    std::size_t n = 1;
    while (n * 2 <= x.size()) n *= 2;
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        a[i] = x[i] * w;
    }
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0, 0.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
    std::vector<double> mag(n / 2);
    for (std::size_t i = 0; i < n / 2; ++i) mag[i] = std::abs(a[i]);
    return mag;
}

// Frequency of the strongest bin between lo and hi Hz, refined by a parabola through its
// neighbours.
inline double peak_frequency(std::span<const double> mag, double sample_rate, double lo, double hi) {
    const double bin_hz = sample_rate / (2.0 * static_cast<double>(mag.size()));
    std::size_t best = 0;
    for (std::size_t i = 1; i + 1 < mag.size(); ++i) {
        const double f = static_cast<double>(i) * bin_hz;
        if (f < lo || f > hi) continue;
        if (best == 0 || mag[i] > mag[best]) best = i;
    }
    if (best == 0) return 0.0;
    const double l = std::log(mag[best - 1] + 1e-300);
    const double c = std::log(mag[best] + 1e-300);
    const double r = std::log(mag[best + 1] + 1e-300);
    const double denom = l - 2.0 * c + r;
    const double offset = denom != 0.0 ? 0.5 * (l - r) / denom : 0.0;
    return (static_cast<double>(best) + offset) * bin_hz;
}

// Sum of the spectrum's power in a band, for comparing the tilt of noise colours.
inline double band_power(std::span<const double> mag, double sample_rate, double lo, double hi) {
    const double bin_hz = sample_rate / (2.0 * static_cast<double>(mag.size()));
    double sum = 0.0;
    for (std::size_t i = 1; i < mag.size(); ++i) {
        const double f = static_cast<double>(i) * bin_hz;
        if (f >= lo && f < hi) sum += mag[i] * mag[i];
    }
    return sum;
}

// The phase of the component at `frequency` Hz in x[from, from + length), Hann-windowed.
inline double component_phase(std::span<const float> x, double sample_rate, double frequency, std::size_t from,
                              std::size_t length) {
    std::complex<double> sum;
    const double step = 2.0 * std::numbers::pi * frequency / sample_rate;
    for (std::size_t i = 0; i < length; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(length));
        sum += static_cast<double>(x[from + i]) * w * std::polar(1.0, -step * static_cast<double>(from + i));
    }
    return std::arg(sum);
}

// The fundamental's frequency, to a small fraction of a cent: the strongest spectral peak
// within 10 % of `near` Hz, then refined by how far the phase at that peak turns between two
// windows `hop` samples apart (the turn a frequency error makes grows with the distance, so
// the windows lie far apart while the coarse error stays below half a turn).
inline double fundamental_frequency(std::span<const float> x, double sample_rate, double near, std::size_t from,
                                    std::size_t length, std::size_t hop) {
    const auto mag = magnitude_spectrum(x.subspan(from));
    double f = peak_frequency(mag, sample_rate, 0.9 * near, 1.1 * near);
    for (const std::size_t h : {hop / 8, hop}) {
        const double a = component_phase(x, sample_rate, f, from, length);
        const double b = component_phase(x, sample_rate, f, from + h, length);
        const double turn = std::remainder(b - a, 2.0 * std::numbers::pi);
        f += turn / (2.0 * std::numbers::pi) * sample_rate / static_cast<double>(h);
    }
    return f;
}

}  // namespace tamberline::engine::testing
