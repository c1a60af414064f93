#pragma once
// The zero-delay-feedback state-variable filter with trapezoidal integration: the two-pole core
// of the digital filter's SVF kinds and of the acid and ARP analog models.

namespace tamberline::engine {

struct SvfOutputs {
    float lp;
    float bp;
    float hp;
};

// One sample of input u through the integrator states (s1, s2), with g = tan(π fc / rate) and
// damping d (2 flat, toward 0 resonant).
inline SvfOutputs svf_step(float& s1, float& s2, float u, float g, float d) {
    const float c1 = 1.0f / (1.0f + g * (g + d));
    const float c2 = g * c1;
    const float c3 = g * c2;
    const float w = u - s2;
    const float bp = c1 * s1 + c2 * w;
    const float lp = s2 + c2 * s1 + c3 * w;
    const float hp = u - d * bp - lp;
    s1 = 2.0f * bp - s1;
    s2 = 2.0f * lp - s2;
    return {lp, bp, hp};
}

}  // namespace tamberline::engine
