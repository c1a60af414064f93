#include <gtest/gtest.h>

#include <bit>
#include <cmath>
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

// A square's lane reads at a width of their own in each lane give what band_limited_shape gives
// at that width, bit for bit, in both lane forms: widths from the narrowest a slot plays to the
// widest, a half among them, at phases on and off the cycle and past the pulse's edge, at the
// first and last level, in rows of lanes and a short last row.
TEST(WaveLanes, PulseReadsGiveTheSquaresScalarReadsAtEachWidthInBothForms) {
    constexpr float rate = 48000.0f;
    prepare_basic_tables(rate);
    const SharedBasicWaveTables shared = basic_tables_for_rate(rate);
    std::vector<float> phases;
    std::vector<float> widths;
    for (std::size_t i = 0; i < 203; ++i) {
        const float t = static_cast<float>(i);
        phases.push_back(i % 17 == 0 ? -0.3f + 0.01f * t : std::fmod(0.618034f * t, 1.0f));
        widths.push_back(i % 11 == 0 ? 0.5f : 0.02f + 0.96f * std::fmod(0.381966f * t, 1.0f));
    }
    phases[5] = 0.99999994f;
    widths[5] = 0.98f;  // the shifted phase past 1
    phases[6] = 0.0f;
    widths[6] = 0.02f;
    for (const std::uint64_t level : {std::uint64_t{0}, std::uint64_t{1000}}) {
        SCOPED_TRACE(::testing::Message() << "level " << level);
        const WaveLaneRead read = wave_lane_read(nullptr, 0.0f, basic_wave_square, level, shared.get());
        ASSERT_EQ(read.kind, WaveLaneRead::Kind::square);
        for (auto* form : {&pulse_lane_reads, &pulse_lane_reads_baseline}) {
            for (const std::size_t n : {phases.size(), std::size_t{3}}) {
                std::vector<float> out(n, -123.0f);
                form(read, std::span<const float>(phases.data(), n), std::span<const float>(widths.data(), n), out);
                for (std::size_t i = 0; i < n; ++i) {
                    const float want = band_limited_shape(shared.get(), basic_wave_square, level, phases[i], widths[i]);
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(want))
                        << "phase " << phases[i] << ", width " << widths[i] << ": " << out[i] << " against " << want;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tamberline::engine
