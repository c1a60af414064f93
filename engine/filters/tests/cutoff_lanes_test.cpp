#include "engine/filters/cutoff_lanes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/filters/cutoff_scale.hpp"

namespace tamberline::engine {
namespace {

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// Every 389th float from 0 to past the top of the scale, so the settings cross every binade of
// the power and thousands of its rounding boundaries, in columns of lengths that leave every
// remainder of the four-lane vectors.
TEST(CutoffLanes, ColumnGivesTheScalarFrequencyBitForBit) {
    const std::uint32_t end = bits(130.0f);
    std::vector<float> settings;
    for (std::uint32_t b = 0; b < end; b += 389) settings.push_back(std::bit_cast<float>(b));
    std::vector<float> hz(settings.size());
    std::size_t mismatches = 0;
    for (std::size_t from = 0, n = 1; from < settings.size(); from += n, n = n % 67 + 1) {
        const std::size_t count = std::min(n, settings.size() - from);
        cutoff_settings_hz(settings.data() + from, hz.data() + from, count);
    }
    for (std::size_t i = 0; i < settings.size(); ++i)
        if (bits(hz[i]) != bits(cutoff_setting_hz(settings[i])) && mismatches++ < 5)
            ADD_FAILURE() << "setting " << settings[i] << ": " << hz[i] << " vs " << cutoff_setting_hz(settings[i]);
    EXPECT_EQ(mismatches, 0u);
}

TEST(CutoffLanes, EndsAndNonFiniteSettingsInPlace) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<float> settings = {std::numeric_limits<float>::quiet_NaN(), -inf, -1.0f, -0.0f, 0.0f, 1e-40f,
                                   64.0f, 128.0f, 128.00002f, 1e30f, inf};
    std::vector<float> expected;
    for (const float s : settings) expected.push_back(cutoff_setting_hz(s));
    cutoff_settings_hz(settings.data(), settings.data(), settings.size());
    for (std::size_t i = 0; i < settings.size(); ++i) EXPECT_EQ(bits(settings[i]), bits(expected[i])) << i;
    EXPECT_EQ(expected[0], 20.0f);
    EXPECT_EQ(expected.back(), 20000.0f);
}

}  // namespace
}  // namespace tamberline::engine
