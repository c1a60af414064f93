/*
 * Turns effect settings into a shape once per block, then applies it sample by sample to both
 * channels in place. No state passes between samples, and samples beyond the shorter span stay
 * untouched.
 */
#include "engine/fx/distortion.hpp"

#include <algorithm>
#include <cmath>

#include "engine/fx/common.hpp"
#include "engine/numeric/tanh_f32.hpp"

namespace tamberline::engine {

DistortionShape distortion_shape(const EffectSettings& fx) noexcept {
    DistortionShape shape;
    shape.drive = 1.0f + 24.0f * fx.distDrive / 128.0f;
    shape.bias = 0.25f * level_fraction(fx.distAsym);
    shape.curve = level_fraction(fx.distCurve);
    shape.mix = mix_fraction(fx.distMix);
    // Decibels to linear gain: 20 gives 10, 0 gives 1.
    shape.output = std::pow(10.0f, fx.distOutput / 20.0f);
    return shape;
}

float distort(float x, const DistortionShape& shape) noexcept {
    const float v = shape.drive * x + shape.bias;
    // Dividing the clip by 0.7 brings its ceiling to 1, matching tanh, so blending curves keeps
    // the peak level. At full drive, 128, the gain is 25 and the divisor below is 4.
    const float s = (1.0f - shape.curve) * tanh_f32(v) + shape.curve * safe_clamp(v, -0.7f, 0.7f) / 0.7f;
    // The wet part is made up by 1 / (1 + 0.12 g) so more drive is not much louder.
    const float y = (s / (1.0f + 0.12f * shape.drive)) * shape.mix + x * (1.0f - shape.mix);
    return y * shape.output;
}

void distortion_block(std::span<float> left, std::span<float> right, const EffectSettings& fx) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    const DistortionShape shape = distortion_shape(fx);
    for (std::size_t i = 0; i < n; ++i) {
        left[i] = distort(left[i], shape);
        right[i] = distort(right[i], shape);
    }
}

}  // namespace tamberline::engine
