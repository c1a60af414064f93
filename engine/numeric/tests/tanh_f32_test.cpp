/*
 * Measures tanh_f32 against the long double tanh in float steps, then checks zeros, infinities,
 * NaN and the extreme magnitudes one by one.
 */
#include "engine/numeric/tanh_f32.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tamberline::engine {
namespace {

// Widening to 64 bits before subtracting keeps values of opposite sign from overflowing; they come
// out billions apart, so a wrong sign fails the test.
std::int64_t ulps_apart(float a, float b) {
    return std::abs(static_cast<std::int64_t>(std::bit_cast<std::int32_t>(a)) - std::bit_cast<std::int32_t>(b));
}

TEST(TanhF32, WithinOneUlpOfTheTrueValue) {
    // Every 97th float from 1e-30 up to 12, both signs, against long double.
    std::int64_t worst = 0;
    // Positive floats sort like their bit patterns, so stepping the bits samples each power of two
    // equally densely. The range crosses 0.25 and 10, where tanh_f32 changes method.
    for (std::uint32_t bits = std::bit_cast<std::uint32_t>(1e-30f); bits < std::bit_cast<std::uint32_t>(12.0f); bits += 97) {
        const float x = std::bit_cast<float>(bits);
        for (float v : {x, -x}) {
            const auto reference = static_cast<float>(std::tanh(static_cast<long double>(v)));
            worst = std::max(worst, ulps_apart(tanh_f32(v), reference));
        }
    }
    EXPECT_LE(worst, 1);
}

TEST(TanhF32, SpecialValues) {
    EXPECT_EQ(tanh_f32(0.0f), 0.0f);
    // -0.0 == 0.0 holds, so only the sign bit shows that the sign was kept.
    EXPECT_TRUE(std::signbit(tanh_f32(-0.0f)));
    EXPECT_EQ(tanh_f32(std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ(tanh_f32(-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_EQ(tanh_f32(1e5f), 1.0f);
    EXPECT_EQ(tanh_f32(-std::numeric_limits<float>::max()), -1.0f);
    EXPECT_TRUE(std::isnan(tanh_f32(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(tanh_f32(std::numeric_limits<float>::denorm_min()), std::numeric_limits<float>::denorm_min());
}

}  // namespace
}  // namespace tamberline::engine
