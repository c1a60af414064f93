/*
 * Pins down what the numeric helpers return at the edges where plain casts, clamps and fractions
 * are undefined or give NaN: non-finite input, values outside the target type, and bounds in the
 * wrong order.
 */
#include "engine/numeric/safe_math.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tamberline::engine {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(SafeMath, SaturatingCastTruncatesAndSaturates) {
    EXPECT_EQ(saturating_cast<std::int32_t>(nan), 0);
    EXPECT_EQ(saturating_cast<std::int32_t>(inf), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(saturating_cast<std::int32_t>(-inf), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(saturating_cast<std::int32_t>(3e9f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(saturating_cast<std::int32_t>(-7.9f), -7);
    EXPECT_EQ(saturating_cast<std::uint8_t>(300.0f), 255);
    EXPECT_EQ(saturating_cast<std::uint8_t>(-1.0f), 0);
    EXPECT_EQ(saturating_cast<std::uint8_t>(255.9f), 255);
    EXPECT_EQ(saturating_cast<std::int8_t>(-200.0), -128);
    EXPECT_EQ(saturating_cast<std::uint64_t>(1e30f), std::numeric_limits<std::uint64_t>::max());
    // 2^64 - 2048 is the largest double below 2^64, so it must convert exactly and not saturate;
    // 2^32 - 256 is the same edge for float and 32 bits.
    EXPECT_EQ(saturating_cast<std::uint64_t>(18446744073709549568.0), 18446744073709549568ull);
    EXPECT_EQ(saturating_cast<std::uint32_t>(4294967040.0f), 4294967040u);
}

TEST(SafeMath, FloorIndexStaysInRange) {
    EXPECT_EQ(floor_index(nan, 10), 0u);
    EXPECT_EQ(floor_index(-inf, 10), 0u);
    // The upper limit is the second argument itself, so results run from 0 to 10 inclusive.
    EXPECT_EQ(floor_index(inf, 10), 10u);
    EXPECT_EQ(floor_index(-0.5f, 10), 0u);
    EXPECT_EQ(floor_index(3.99f, 10), 3u);
    EXPECT_EQ(floor_index(1e20f, 10), 10u);
}

TEST(SafeMath, SafeClampWithEmptyRangeGivesTheUpperBound) {
    EXPECT_EQ(safe_clamp(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(safe_clamp(-5.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(safe_clamp(0.5f, 0.0f, 1.0f), 0.5f);
    // The lower bound 20 lies above the upper bound 9, a case std::clamp leaves undefined; here
    // the upper bound wins.
    EXPECT_EQ(safe_clamp(15.0f, 20.0f, 9.0f), 9.0f);
    EXPECT_EQ(safe_clamp(inf, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(safe_clamp(-inf, 0.0f, 1.0f), 0.0f);
    EXPECT_TRUE(std::isnan(safe_clamp(nan, 0.0f, 1.0f)));
    EXPECT_EQ(safe_clamp(7, 1, 4), 4);
}

TEST(SafeMath, PhaseFractionOfNonFinitePhasesIsZero) {
    EXPECT_EQ(phase_fraction(nan), 0.0f);
    EXPECT_EQ(phase_fraction(inf), 0.0f);
    EXPECT_EQ(phase_fraction(-inf), 0.0f);
    EXPECT_EQ(phase_fraction(2.25f), 0.25f);
    // The fraction is measured from the floor: -0.25 - (-1) = 0.75.
    EXPECT_EQ(phase_fraction(-0.25f), 0.75f);
}

}  // namespace
}  // namespace tamberline::engine
