#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/numeric/cpu_features.hpp"
#include "engine/voice/held_stages.hpp"

namespace tamberline::engine {
namespace {

// Every form of the held chunk's float conversion gives each frame's bits as the frame alone
// does: sums beyond the float range saturate, NaN passes, infinities clamp, signed zeros and
// values that round to a float's denormals keep their bits, over chunks of every length up to
// a full one and a level that is 0, 1, small or infinite.
TEST(HeldStages, EveryFormGivesWhatEachFrameGivesAlone) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const double awkward[] = {0.0,    -0.0,   1.0,    -0.37,  3.5e38, -3.5e38, 3.4028234663852886e38, 1e-40,
                              -1e-45, 1e-300, inf,    -inf,   nan,    -nan,    0.123456789012345,     7.0};
    std::vector<StereoSum> mix(64);
    for (std::size_t i = 0; i < mix.size(); ++i)
        mix[i] = {awkward[i % std::size(awkward)], awkward[(5 * i + 3) % std::size(awkward)]};
    using Form = void (*)(std::span<const StereoSum>, double, float*, float*);
    std::vector<std::pair<const char*, Form>> forms = {{"baseline", held_mix_floats_baseline}};
    if (cpu_has_avx2) forms.push_back({"wide", held_mix_floats});
    for (const double level : {1.0, 0.0, 0.25, 1e-30, inf}) {
        for (const std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 62u, 63u, 64u}) {
            for (const std::size_t from : {0u, 1u}) {
                if (from > n) continue;
                const std::span<const StereoSum> chunk(mix.data() + from, n - from);
                std::vector<float> left(n + 1, -1.0f), right(n + 1, -1.0f);
                held_mix_floats_by_frame(chunk, level, left.data(), right.data());
                for (const auto& [name, form] : forms) {
                    SCOPED_TRACE(::testing::Message() << name << ", level " << level << ", " << n - from << " frames");
                    std::vector<float> l(n + 1, -1.0f), r(n + 1, -1.0f);
                    form(chunk, level, l.data(), r.data());
                    for (std::size_t i = 0; i <= n; ++i) {
                        EXPECT_EQ(std::bit_cast<std::uint32_t>(l[i]), std::bit_cast<std::uint32_t>(left[i])) << i;
                        EXPECT_EQ(std::bit_cast<std::uint32_t>(r[i]), std::bit_cast<std::uint32_t>(right[i])) << i;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace tamberline::engine
