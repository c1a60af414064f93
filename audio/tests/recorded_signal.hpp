#pragma once
// Measures of a sink recording's left channel for the live-output tests. A recording can carry
// a dropout when the machine is loaded (Pulse drops or pads a late write), so each measure is
// the median over short stretches: one broken stretch does not move it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace tamberline::audio::testing {

inline double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The frequency of the left channel over its sounding part: the rate over the median period
// between its rising zero crossings; 0 with fewer than ten crossings.
inline double left_frequency(const std::vector<float>& stereo, double rate) {
    std::vector<double> crossings;
    for (std::size_t i = 2; i + 1 < stereo.size(); i += 2) {
        const float a = stereo[i - 2], b = stereo[i];
        if (a < 0.0f && b >= 0.0f && std::fabs(b - a) > 0.01f)
            crossings.push_back(static_cast<double>(i / 2 - 1) + a / (a - b));
    }
    if (crossings.size() < 10) return 0.0;
    std::vector<double> periods;
    for (std::size_t i = 1; i < crossings.size(); ++i) periods.push_back(crossings[i] - crossings[i - 1]);
    const double period = median(periods);
    return period > 0.0 ? rate / period : 0.0;
}

// Energy of one frequency in the left channel (Goertzel), relative to the signal's, over frames
// [first, first + count).
inline double left_share_in(const std::vector<float>& stereo, std::size_t first, std::size_t count, double frequency,
                            double rate) {
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    double s1 = 0.0, s2 = 0.0, total = 0.0;
    for (std::size_t i = first; i < first + count; ++i) {
        const double x = stereo[2 * i];
        const double s0 = x + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
        total += x * x;
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    return total > 0.0 ? power / (total * static_cast<double>(count) / 2.0) : 0.0;
}

// The median share of one frequency over stretches of a tenth of a second (whole cycles of
// any multiple of 10 Hz).
inline double left_share_at(const std::vector<float>& stereo, double frequency, double rate) {
    const auto stretch = static_cast<std::size_t>(rate / 10.0);
    const std::size_t frames = stereo.size() / 2;
    if (frames < stretch) return left_share_in(stereo, 0, frames, frequency, rate);
    std::vector<double> shares;
    for (std::size_t first = 0; first + stretch <= frames; first += stretch)
        shares.push_back(left_share_in(stereo, first, stretch, frequency, rate));
    return median(shares);
}

}  // namespace tamberline::audio::testing
