/*
 * Filters one sample at a time with two integrators whose implicit equations are solved in closed
 * form. The coefficients are kept apart from the filter state, so filters in different modes can
 * share one set, and the mode only picks which output is returned.
 */
#pragma once
// Trapezoidal (topology-preserving) state-variable filter: the rotary speaker's crossover and
// the wah's band-pass.
#include <algorithm>
#include <cmath>

#include "engine/fx/common.hpp"

namespace tamberline::engine {

struct StateVariableCoefficients {
    float g = 0.0f;
    float k = 1.0f;
    float a1 = 1.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
};

// hz must stay below half the sample rate, where the tangent has its pole. At a quarter of the
// rate with q = 1, g and k are 1, and a1, a2 and a3 are all 1/3.
inline StateVariableCoefficients state_variable_coefficients(float hz, float q, float sample_rate) noexcept {
    StateVariableCoefficients c;
    c.g = std::tan(std::numbers::pi_v<float> * hz / sample_rate);
    c.k = 1.0f / std::max(q, 0.1f);
    c.a1 = 1.0f / (1.0f + c.g * (c.g + c.k));
    c.a2 = c.g * c.a1;
    c.a3 = c.g * c.a2;
    return c;
}

enum class SvfMode { low_pass, band_pass, high_pass, notch };

struct StateVariableFilter {
    SvfMode mode = SvfMode::low_pass;
    float ic1 = 0.0f;
    float ic2 = 0.0f;

    float process(float x, const StateVariableCoefficients& c) noexcept {
        const float v3 = x - ic2;
        const float band = c.a1 * ic1 + c.a2 * v3;
        const float low = ic2 + c.a2 * ic1 + c.a3 * v3;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        switch (mode) {
            case SvfMode::low_pass: return low;
            case SvfMode::band_pass: return band;
            // The high-pass is what remains of the input, so low + k·band + high adds up to x.
            case SvfMode::high_pass: return x - c.k * band - low;
            case SvfMode::notch: return x - c.k * band;
        }
        return low;
    }
};

}  // namespace tamberline::engine
