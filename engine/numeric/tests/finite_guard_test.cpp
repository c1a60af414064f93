/*
 * Plants one NaN or infinity at each place of short runs of ordinary floats and checks that the
 * detector reports it and that the clearing form zeroes that sample and leaves its neighbours
 * alone. Clean runs, the empty one included, must give false and stay as they were.
 */
#include "engine/numeric/finite_guard.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <vector>

namespace tamberline::engine {
namespace {

// A bad sample at every place of runs of every length up to 13 (the four-wide part and the tail).
TEST(FiniteGuard, FindsAndClearsEveryBadSampleWhereverItLies) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float bad_values[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(), inf,
                                -inf};
    // Extremes that must count as finite: the largest float lies one bit pattern below infinity,
    // and the smallest denormal one above zero.
    const float good_values[] = {0.0f, -0.0f, 1.0f, -std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()};
    for (std::size_t n = 0; n <= 13; ++n) {
        std::vector<float> good(n);
        for (std::size_t i = 0; i < n; ++i) good[i] = good_values[i % std::size(good_values)];
        EXPECT_FALSE(has_non_finite(good)) << n;
        std::vector<float> copy = good;
        EXPECT_FALSE(clear_non_finite(copy)) << n;
        EXPECT_EQ(copy, good);
        for (std::size_t at = 0; at < n; ++at) {
            for (const float bad : bad_values) {
                std::vector<float> samples = good;
                samples[at] = bad;
                EXPECT_TRUE(has_non_finite(samples)) << n << " at " << at;
                EXPECT_TRUE(clear_non_finite(samples)) << n << " at " << at;
                std::vector<float> expected = good;
                // A NaN left in place would fail the comparison too, since NaN equals nothing.
                expected[at] = 0.0f;
                EXPECT_EQ(samples, expected) << n << " at " << at;
            }
        }
    }
}

}  // namespace
}  // namespace tamberline::engine
