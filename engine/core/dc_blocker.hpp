#pragma once
// The master DC blocker: a one-pole high-pass at about 5 Hz per channel, flushing tiny values so
// silence settles to exact zeros.
#include <algorithm>
#include <cmath>
#include <span>

namespace tamberline::engine {

struct DcBlocker {
    float coeff = 0.0f;  // the pole
    float last_in = 0.0f;
    float last_out = 0.0f;
};

// A pole 5 Hz from DC (31.415928 = 2π × 5), never closer than it is at 8 kHz.
inline float dc_pole(float sample_rate) { return 1.0f - 31.415928f / std::max(sample_rate, 8000.0f); }

// Filters the samples in place, then scales them by `gain`.
inline void dc_block(DcBlocker& dc, std::span<float> samples, float gain) {
    for (float& x : samples) {
        float y = (x - dc.last_in) + dc.coeff * dc.last_out;
        if (std::fabs(y) < 1e-20f) y = 0.0f;
        dc.last_in = x;
        dc.last_out = y;
        x = y * gain;
    }
}

}  // namespace tamberline::engine
