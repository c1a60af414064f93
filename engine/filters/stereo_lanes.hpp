#pragma once
// A voice's two channels side by side in the first two lanes of an SSE vector (the other two run
// on zeros), for the filters' stereo entries: the operations of the single-channel forms in their
// order, so each lane gives that form's result bit for bit.
#include <array>
#include <bit>
#include <cstdint>

#include "engine/filters/state_variable_filter.hpp"
#include "engine/numeric/tanh_lanes.hpp"

namespace tamberline::engine {

using StereoLanes = float __attribute__((vector_size(4 * sizeof(float))));

inline StereoLanes stereo_lanes(float left, float right) { return StereoLanes{left, right, 0.0f, 0.0f}; }

// tanh_f32 of both channels, bit for bit, in the lanes.
[[gnu::always_inline]] inline StereoLanes tanh_stereo(StereoLanes v) { return tanh_lanes::tanh_f32_half(v); }

struct SvfStereoOutputs {
    StereoLanes lp;
    StereoLanes bp;
    StereoLanes hp;
};

// svf_step on both channels' integrator states held in lanes.
inline SvfStereoOutputs svf_step_lanes(StereoLanes& s1, StereoLanes& s2, StereoLanes u, const SvfCoefficients& c) {
    const StereoLanes w = u - s2;
    const StereoLanes bp = c.c1 * s1 + c.c2 * w;
    const StereoLanes lp = s2 + c.c2 * s1 + c.c3 * w;
    const StereoLanes hp = u - c.d * bp - lp;
    s1 = 2.0f * bp - s1;
    s2 = 2.0f * lp - s2;
    return {lp, bp, hp};
}

// svf_step on both channels' integrator states.
inline SvfStereoOutputs svf_step_stereo(std::array<float*, 2> s1, std::array<float*, 2> s2, StereoLanes u,
                                        const SvfCoefficients& c) {
    StereoLanes a = stereo_lanes(*s1[0], *s1[1]);
    StereoLanes b = stereo_lanes(*s2[0], *s2[1]);
    const SvfStereoOutputs out = svf_step_lanes(a, b, u, c);
    *s1[0] = a[0];
    *s1[1] = a[1];
    *s2[0] = b[0];
    *s2[1] = b[1];
    return out;
}

// The coefficients for g and d from the first channel's cache, with the second's brought to them
// as its own svf_cached_coefficients call would.
inline const SvfCoefficients& svf_cached_coefficients_stereo(SvfCoefficients& first, SvfCoefficients& second, float g,
                                                             float d) {
    const SvfCoefficients& c = svf_cached_coefficients(first, g, d);
    if (std::bit_cast<std::uint32_t>(c.g) != std::bit_cast<std::uint32_t>(second.g) ||
        std::bit_cast<std::uint32_t>(c.d) != std::bit_cast<std::uint32_t>(second.d)) [[unlikely]]
        second = c;
    return c;
}

}  // namespace tamberline::engine
