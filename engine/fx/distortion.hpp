#pragma once
// Waveshaping distortion: a blend of tanh and a hard clip at ±0.7, with drive, asymmetry,
// its own dry/wet and an output level over both.
#include <span>

#include "engine/fx/effect_settings.hpp"

namespace tamberline::engine {

struct DistortionShape {
    float drive = 1.0f;    // g = 1 + 24 drive / 128
    float bias = 0.0f;     // 0.25 × asymmetry
    float curve = 0.0f;    // 0 soft .. 1 hard
    float mix = 1.0f;
    float output = 1.0f;   // linear output gain
};

DistortionShape distortion_shape(const EffectSettings& fx) noexcept;

float distort(float x, const DistortionShape& shape) noexcept;

// A block in place (no state).
void distortion_block(std::span<float> left, std::span<float> right, const EffectSettings& fx) noexcept;

}  // namespace tamberline::engine
