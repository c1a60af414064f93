#pragma once
// Sine probes and reference responses for the filter tests. The references are the textbook
// transfer functions the filters discretise, evaluated in double precision.
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tamberline::engine::testing {

using Complex = std::complex<double>;
inline constexpr double pi = std::numbers::pi;

// Steady-state gain of `process` for a sine of `freq` Hz: settle for 0.3 s, then correlate the
// output with a sine and a cosine over a whole number of periods.
template <class Process>
double sine_gain(Process&& process, double freq, double sample_rate, double amplitude) {
    const double w = 2.0 * pi * freq / sample_rate;
    const long settle = static_cast<long>(0.3 * sample_rate);
    const double periods = std::max(8.0, std::round(0.2 * freq));
    const long count = static_cast<long>(std::round(periods * sample_rate / freq));
    long n = 0;
    for (; n < settle; ++n) process(static_cast<float>(amplitude * std::sin(w * static_cast<double>(n))));
    double s = 0.0, c = 0.0;
    for (long i = 0; i < count; ++i, ++n) {
        const double y = process(static_cast<float>(amplitude * std::sin(w * static_cast<double>(n))));
        s += y * std::sin(w * static_cast<double>(n));
        c += y * std::cos(w * static_cast<double>(n));
    }
    return 2.0 * std::hypot(s, c) / static_cast<double>(count) / amplitude;
}

inline double db(double gain) { return 20.0 * std::log10(gain); }

// e^{-jω} for a frequency at a sample rate.
inline Complex z_inverse(double freq, double sample_rate) { return std::polar(1.0, -2.0 * pi * freq / sample_rate); }

// The analog frequency, relative to the corner fc, that the bilinear transform maps freq onto.
inline double warped(double freq, double fc, double sample_rate) {
    return std::tan(pi * freq / sample_rate) / std::tan(pi * fc / sample_rate);
}

// Outputs of the second-order state-variable prototype with damping d at a warped frequency.
struct SvfResponse {
    Complex lp, bp, hp;
};
inline SvfResponse svf_response(double freq, double fc, double d, double sample_rate) {
    const double w = warped(freq, fc, sample_rate);
    const Complex den(1.0 - w * w, d * w);
    return {1.0 / den, Complex(0.0, w) / den, -w * w / den};
}

// One-pole low-pass s += a (u − s).
inline Complex one_pole(double freq, double a, double sample_rate) {
    return a / (1.0 - (1.0 - a) * z_inverse(freq, sample_rate));
}

// The output DC blocker y = 0.995 y' + x − x'.
inline Complex dc_blocker(double freq, double sample_rate) {
    const Complex zi = z_inverse(freq, sample_rate);
    return (1.0 - zi) / (1.0 - 0.995 * zi);
}

}  // namespace tamberline::engine::testing
