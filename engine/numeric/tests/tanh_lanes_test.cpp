#include "engine/numeric/tanh_lanes.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace tamberline::engine {
namespace {

bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (a != a && b != b); }

// The two-lane form against tanh_f32, bit for bit: a stride through every float up to 12 in both
// lanes (one small and one large beside it, so the series and the exponential meet in one call),
// the edges of the series and of the exponential, and values the lanes leave to tanh_f32.
TEST(TanhLanes, HalfGivesTanhF32InBothLanes) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values{0.0f, -0.0f, 0.25f, -0.25f, std::nextafter(0.25f, 0.0f), 10.0f, -10.0f,
                              std::nextafter(10.0f, 11.0f), 1e5f, -std::numeric_limits<float>::max(), inf, -inf,
                              std::nanf(""), std::numeric_limits<float>::denorm_min(), -1e-39f};
    for (std::uint32_t bits = 0; bits < std::bit_cast<std::uint32_t>(12.0f); bits += 1009)
        values.push_back(std::bit_cast<float>(bits));
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float a = values[i];
        const float b = -values[(i * 7 + 3) % values.size()];
        const tanh_lanes::Floats r = tanh_lanes::tanh_f32_half(tanh_lanes::Floats{a, b, 5.0f, -5.0f});
        ASSERT_TRUE(same(r[0], tanh_f32(a)) && same(r[1], tanh_f32(b))) << a << " " << b;
        ASSERT_EQ(r[2], 0.0f);
        ASSERT_EQ(r[3], 0.0f);
    }
}

}  // namespace
}  // namespace tamberline::engine
