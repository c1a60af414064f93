#include "engine/filters/cutoff_scale.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace tamberline::engine {
namespace {

// The lanes give the single-float form bit for bit: settings across the whole scale (a stride
// through every float of it, which meets lanes that fall back to the library), both ends, past
// them, NaN and infinities, in runs of every length up to a chunk.
TEST(CutoffScale, LanesGiveTheSingleFloatForm) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> settings{0.0f, -0.0f, 128.0f, -3.0f, 129.0f, inf, -inf, std::nanf(""), 1e-40f, 64.0f};
    for (std::uint32_t bits = 0; bits <= std::bit_cast<std::uint32_t>(128.0f); bits += 4099)
        settings.push_back(std::bit_cast<float>(bits));
    for (const std::size_t run : {1u, 3u, 4u, 63u, 64u}) {
        std::vector<float> hz(run);
        for (std::size_t first = 0; first + run <= settings.size(); first += run) {
            cutoff_settings_hz(settings.data() + first, hz.data(), run);
            for (std::size_t i = 0; i < run; ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(hz[i]),
                          std::bit_cast<std::uint32_t>(cutoff_setting_hz(settings[first + i])))
                    << "setting " << settings[first + i] << ", run of " << run;
        }
    }
}

}  // namespace
}  // namespace tamberline::engine
