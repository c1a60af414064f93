#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/tables/band_limited_shape.hpp"
#include "engine/tables/basic_wave_tables.hpp"
#include "engine/tables/wave_lanes.hpp"

namespace tamberline::engine {
namespace {

// Every lane read gives what band_limited_shape gives at its phase, bit for bit, in both lane
// forms: each shape, at its first and last level and past the last, with and without tables, at
// phases on the cycle's edges, outside it and not finite, in rows of lanes and a short last row.
TEST(WaveLanes, ReadsGiveTheShapesScalarReadsInBothForms) {
    constexpr float rate = 48000.0f;
    prepare_basic_tables(rate);
    const SharedBasicWaveTables shared = basic_tables_for_rate(rate);
    const std::vector<float> phases = {0.0f,       -0.0f,      0.5f,      0.99999994f, 1.0f,     1e-9f,   -1e-9f,   0.2500001f,
                                       1.25f,      -0.25f,     3.7f,      -7.3f,       1e9f,     -1e9f,
                                       std::numeric_limits<float>::infinity(),  std::numeric_limits<float>::quiet_NaN(),
                                       0.123f,     0.877f,     0.3333333f, 0.6666667f};
    for (const BasicWaveTables* tables : {shared.get(), static_cast<const BasicWaveTables*>(nullptr)}) {
        for (const std::uint8_t shape : {basic_wave_sine, basic_wave_triangle, basic_wave_saw, basic_wave_square,
                                         std::uint8_t{9}}) {
            for (const std::uint64_t level : {std::uint64_t{0}, std::uint64_t{5}, std::uint64_t{1000}}) {
                SCOPED_TRACE(::testing::Message() << "shape " << int(shape) << ", level " << level
                                                  << (tables == nullptr ? ", no tables" : ""));
                const WaveLaneRead read = wave_lane_read(nullptr, 0.0f, shape, level, tables);
                for (auto* form : {&wave_lane_reads, &wave_lane_reads_baseline}) {
                    for (const std::size_t n : {phases.size(), std::size_t{3}}) {
                        std::vector<float> out(n, -123.0f);
                        form(read, std::span<const float>(phases.data(), n), out);
                        for (std::size_t i = 0; i < n; ++i) {
                            const float want = band_limited_shape(tables, shape, level, phases[i], 0.5f);
                            EXPECT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(want))
                                << "phase " << phases[i] << ": " << out[i] << " against " << want;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace tamberline::engine
