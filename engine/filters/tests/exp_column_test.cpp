#include "engine/filters/exp_column.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace tamberline::engine {
namespace {

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// Every 293rd float from −0 down past the lowest argument, so the values cross every binade of
// the range and many thousands of the exponential's rounding boundaries, in columns of lengths
// that leave every remainder of the four-lane vectors.
TEST(ExpColumn, ColumnGivesTheLibraryExponentialBitForBit) {
    const std::uint32_t end = bits(-1.7f);
    std::vector<float> x;
    for (std::uint32_t b = bits(-0.0f); b < end; b += 293) x.push_back(std::bit_cast<float>(b));
    std::vector<float> out(x.size());
    for (std::size_t from = 0, n = 1; from < x.size(); from += n, n = n % 67 + 1)
        exp_column(x.data() + from, out.data() + from, std::min(n, x.size() - from));
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (bits(out[i]) != bits(std::exp(x[i])) && mismatches++ < 5)
            ADD_FAILURE() << "x " << x[i] << ": " << out[i] << " vs " << std::exp(x[i]);
    EXPECT_EQ(mismatches, 0u);
}

TEST(ExpColumn, OutOfRangeAndNonFiniteValuesInPlace) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<float> x = {std::numeric_limits<float>::quiet_NaN(), -inf, -1e-40f, -0.0f, 0.0f, 1e-30f,
                            0.5f, -1.6f, -1.6000001f, -3.0f, -100.0f, inf};
    std::vector<float> expected;
    for (const float v : x) expected.push_back(std::exp(v));
    exp_column(x.data(), x.data(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_TRUE(bits(x[i]) == bits(expected[i]) || (x[i] != x[i] && expected[i] != expected[i])) << i;
}

}  // namespace
}  // namespace tamberline::engine
