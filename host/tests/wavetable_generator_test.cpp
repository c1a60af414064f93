/*
 * Compares generated wavetables with reference formulas computed here in double precision. A table
 * is 256 frames of 2048 samples stored end to end; a test generates one, views single frames and
 * measures the largest distance from the reference, which is first scaled to the generator's peak
 * of 0.98. Where a shape has two flat levels, the tests count samples at exactly the peak instead,
 * which gives the pulse width. Frames 0 and 255 show the two ends of a morph, and a match between
 * them shows a table that does not move.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "host/classic_wavetable.hpp"
#include "host/factory_wavetable.hpp"

namespace tamberline::host {
namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

// A view, not a copy: frames must outlive it. Frame 1 covers samples 2048 to 4095.
std::span<const float> frame_of(const WavetableFrames& frames, std::size_t f) {
    return std::span(frames.samples).subspan(f * 2048, 2048);
}

float peak_of(std::span<const float> frame) {
    float peak = 0.0f;
    for (const float s : frame) peak = std::max(peak, std::fabs(s));
    return peak;
}

double max_difference(std::span<const float> frame, const std::vector<double>& expected) {
    double worst = 0.0;
    for (std::size_t n = 0; n < 2048; ++n) worst = std::max(worst, std::fabs(frame[n] - expected[n]));
    return worst;
}

// An expected frame from its formula in double precision, normalised to a peak of 0.98.
template <typename Formula>
std::vector<double> normalised(Formula formula) {
    std::vector<double> values(2048);
    double peak = 0.0;
    for (std::size_t n = 0; n < 2048; ++n) {
        // x runs from 0 to 2047/2048 and never reaches 1, which is the first sample of the next
        // cycle.
        values[n] = formula(static_cast<double>(n) / 2048.0);
        peak = std::max(peak, std::fabs(values[n]));
    }
    // The formula must not be zero throughout, or this divides by zero.
    for (double& v : values) v *= 0.98 / peak;
    return values;
}

double sine(double x) { return std::sin(TWO_PI * x); }
double triangle(double x) { return 2.0 * std::fabs(2.0 * x - 1.0) - 1.0; }
double saw(double x) { return 2.0 * x - 1.0; }
// The 32 odd harmonics from 1 to 63, each at 1/k. The height of the sum is left as it falls, since
// normalised scales it.
double square(double x) {
    double sum = 0.0;
    for (int k = 1; k <= 63; k += 2) sum += std::sin(TWO_PI * k * x) / k;
    return sum;
}

bool frames_equal(const WavetableFrames& frames, std::size_t a, std::size_t b) {
    return std::ranges::equal(frame_of(frames, a), frame_of(frames, b));
}

TEST(FactoryWavetable, FamilyAlgorithmsMatchTheirGroups) {
    const std::vector<std::pair<int, std::vector<int>>> groups = {
        {0, {0}}, {1, {1, 7, 8, 9}}, {2, {2, 10}}, {3, {3, 11}}, {4, {4, 5, 12, 13, 15}}, {5, {6}},
        {6, {16, 17}}, {7, {18}}, {8, {20, 47}}, {9, {32, 35}}, {10, {23, 24, 25, 26, 31}}, {11, {42}},
        {12, {34}}, {13, {14}}, {14, {39}},
        {15, {19, 21, 22, 27, 28, 29, 30, 33, 36, 37, 38, 40, 41, 43, 44, 45, 46, 48, 49}}};
    std::size_t listed = 0;
    for (const auto& [algorithm, families] : groups) {
        for (const int family : families) EXPECT_EQ(FACTORY_FAMILY_ALGORITHMS[family], algorithm) << family;
        listed += families.size();
    }
    // The lists must add up to 50 entries, which catches a family dropped from them.
    EXPECT_EQ(listed, 50u);
}

TEST(FactoryWavetable, BasicShapesAreTheirFormulasAtPeak098) {
    const std::vector<std::pair<std::uint8_t, double (*)(double)>> shapes = {
        {0, sine}, {1, triangle}, {2, [](double x) { return (saw(x) + triangle(x)) / 2.0; }}, {3, saw}, {4, square}};
    for (const auto& [table, shape] : shapes) {
        const auto frames = generate_factory_table(0, table);
        ASSERT_EQ(frames.frame_count, 256u);
        ASSERT_EQ(frames.samples.size(), 256u * 2048u);
        EXPECT_LT(max_difference(frame_of(frames, 0), normalised(shape)), 2e-6) << int(table);
        EXPECT_TRUE(frames_equal(frames, 0, 255)) << int(table);
    }
    const auto ramp = generate_factory_table(0, 3);
    // The ramp starts at -1, its largest magnitude, and so at -0.98 after scaling; the last sample
    // is 2047/1024 - 1, about 0.99902, and scales to about 0.97904.
    EXPECT_FLOAT_EQ(ramp.samples[0], -0.98f);
    EXPECT_LT(ramp.samples[2047], 0.98f);
}

TEST(FactoryWavetable, ShapeBlendMorphsBetweenItsPair) {
    // Family 9 has six tables: pairs 0, 0, 1, 2, 3, 3.
    using Shape = double (*)(double);
    const std::vector<std::pair<Shape, Shape>> pairs = {{triangle, saw}, {triangle, saw}, {saw, square},
                                                        {sine, saw},     {triangle, square}, {triangle, square}};
    for (std::uint8_t table = 0; table < 6; ++table) {
        const auto frames = generate_factory_table(9, table);
        EXPECT_LT(max_difference(frame_of(frames, 0), normalised(pairs[table].first)), 2e-6) << int(table);
        EXPECT_LT(max_difference(frame_of(frames, 255), normalised(pairs[table].second)), 2e-6) << int(table);
    }
    const auto blended = generate_factory_table(1, 3);  // family 1, last table: triangle to square
    EXPECT_LT(max_difference(frame_of(blended, 255), normalised(square)), 2e-6);
}

TEST(FactoryWavetable, WidthsAndPulses) {
    const auto width = generate_factory_table(6, 0);  // triangle peaking at 0.1, then at 0.5
    const auto first = frame_of(width, 0);
    // 0.1 * 2048 is 204.8, so the crest falls on the next whole sample.
    EXPECT_EQ(std::ranges::max_element(first) - first.begin(), 205);  // first sample at or past x = 0.1
    const auto last = frame_of(width, 255);
    EXPECT_EQ(std::ranges::max_element(last) - last.begin(), 1024);

    const auto squares = generate_factory_table(18, 0);
    const auto narrow = generate_factory_table(18, 5);
    for (const std::size_t f : {0u, 128u, 255u}) {
        // Equality with 0.98f works because the high part of a pulse is flat. Half of 2048 is
        // 1024, and 0.015625 * 2048 is 32.
        EXPECT_EQ(std::ranges::count(frame_of(squares, f), 0.98f), 1024) << f;
        EXPECT_EQ(std::ranges::count(frame_of(narrow, f), 0.98f), 32) << f;  // width 0.015625
    }
}

TEST(FactoryWavetable, RandomPartialsFollowTheHashSequence) {
    const auto frames = generate_factory_table(34, 1);  // r = 0.5
    // The position is cut to whole steps of 100 * f / 255: frames 0 to 2 give 0, 0.39 and 0.78,
    // all step 0, while frame 3 gives 1.18 and starts step 1.
    EXPECT_TRUE(frames_equal(frames, 0, 1));
    EXPECT_TRUE(frames_equal(frames, 0, 2));
    EXPECT_FALSE(frames_equal(frames, 2, 3));
    // Takes r and the frame position in hundredths, cut to whole numbers: r = 0.5 is 50, and frame
    // 200 is 78.4, so 78.
    const auto expected = [](std::uint32_t trunc_r, std::uint32_t trunc_t) {
        // Unsigned arithmetic wraps at 2^32 by definition, and the sequence depends on it; a wider
        // type would give other values.
        const std::uint32_t seed = 606290980u - 1640531527u * trunc_r - 1028477387u * trunc_t;
        return normalised([&](double x) {
            double sum = 0.0;
            for (std::uint32_t m = 1; m <= 24; ++m) {
                const std::uint32_t state = seed + (m - 1) * 2246822507u;
                std::uint32_t z = (state ^ (state >> 16)) * 2146121005u;
                z = (z ^ (z >> 15)) * 2221713035u;
                const std::uint32_t h = z ^ (z >> 16);
                // One hash serves twice: modulo 1000 it gives an amplitude from 0 to 0.999, and
                // its upper 16 bits give a phase in thousandths of a turn, so 250 is a quarter.
                const double amplitude = (h % 1000) / 1000.0 / std::pow(m, 0.7);
                sum += amplitude * std::sin(TWO_PI * m * x + TWO_PI * ((h >> 16) % 1000) / 1000.0);
            }
            return sum;
        });
    };
    EXPECT_LT(max_difference(frame_of(frames, 0), expected(50, 0)), 1e-5);
    EXPECT_LT(max_difference(frame_of(frames, 200), expected(50, 78)), 1e-5);
}

TEST(FactoryWavetable, StretchedPartialsAndRippledSpectrum) {
    const auto stretched = generate_factory_table(23, 2);  // r = 1/3, frame 100
    // About 1.296, so the partials lie at 1, 2.296, 3.592 and so on, not at whole multiples.
    const double s = 1.0 + 0.3 / 3.0 + 0.5 * 100.0 / 255.0;
    EXPECT_LT(max_difference(frame_of(stretched, 100), normalised([&](double x) {
                  double sum = 0.0;
                  for (int j = 0; j <= 15; ++j) sum += std::sin(TWO_PI * (1.0 + j * s) * x) / (j + 1);
                  return sum;
              })),
              2e-4);  // single-precision phases of partials up to 16

    const auto rippled = generate_factory_table(49, 7);  // r = 0.5, frame 30
    const double p = 0.9 + 1.2 * 0.5 + 1.5 * 30.0 / 255.0;
    EXPECT_LT(max_difference(frame_of(rippled, 30), normalised([&](double x) {
                  double sum = 0.0;
                  for (int k = 1; k <= 48; ++k) {
                      // The ripple factor stays between 0.4 and 1, over a roll-off whose exponent
                      // p is about 1.676 at frame 30.
                      const double a = (0.4 + 0.6 * (0.5 + 0.5 * std::sin(0.7 * k + 6.28 * 0.5))) / std::pow(k, p);
                      sum += a * std::sin(TWO_PI * k * x);
                  }
                  return sum;
              })),
              1e-5);
}

TEST(FactoryWavetable, OneTableOfEveryAlgorithmPeaksAt098) {
    // One family for each algorithm from 0 to 15, in that order.
    for (std::size_t family : {0, 1, 2, 3, 4, 6, 16, 18, 20, 32, 23, 42, 34, 14, 39, 19}) {
        const auto count = WAVETABLE_FAMILIES[family].table_count;
        const auto frames = generate_factory_table(family, static_cast<std::uint8_t>(count - 1));
        // Steps of 15 land on 255, so the last frame is checked too.
        for (std::size_t f = 0; f < 256; f += 15) {
            EXPECT_NEAR(peak_of(frame_of(frames, f)), 0.98f, 1e-6) << family << " frame " << f;
        }
    }
}

TEST(ClassicWavetable, ShapesAndVariants) {
    const auto saw0 = generate_classic_table(0);
    EXPECT_LT(max_difference(frame_of(saw0, 0), normalised([](double x) {
                  double sum = 0.0;
                  for (int k = 1; k <= 48; ++k) sum += std::sin(TWO_PI * k * x) / k;
                  return sum;
              })),
              2e-6);

    const auto pulse = generate_classic_table(48);
    // Both counts are 41, so the high samples are the first 41 and no others.
    EXPECT_EQ(std::ranges::count(frame_of(pulse, 0).first(41), 0.98f), 41);
    EXPECT_EQ(std::ranges::count(frame_of(pulse, 0), 0.98f), 41);
    EXPECT_EQ(std::ranges::count(frame_of(pulse, 255), 0.98f), 1024);

    const auto fixed0 = generate_classic_table(96);
    const auto fixed15 = generate_classic_table(111);
    EXPECT_TRUE(frames_equal(fixed0, 0, 255));
    EXPECT_EQ(std::ranges::count(frame_of(fixed0, 100), 0.98f), 1024);
    EXPECT_EQ(std::ranges::count(frame_of(fixed15, 100).first(32), 0.98f), 32);
    EXPECT_EQ(std::ranges::count(frame_of(fixed15, 100), 0.98f), 32);

    // Numbers 64 and 79, like 80 and 95 below, must give identical samples.
    EXPECT_EQ(generate_classic_table(64).samples, generate_classic_table(79).samples);
    const auto sine_tri = generate_classic_table(80);
    EXPECT_EQ(sine_tri.samples, generate_classic_table(95).samples);
    EXPECT_LT(max_difference(frame_of(sine_tri, 0), normalised(sine)), 2e-6);
    // Odd harmonics 1 to 31 with alternating sign at 1/n squared (1, -1/9, 1/25), which sum to a
    // triangle that starts at zero.
    EXPECT_LT(max_difference(frame_of(sine_tri, 255), normalised([](double x) {
                  double sum = 0.0;
                  for (int j = 0; j <= 15; ++j) sum += (j % 2 ? -1.0 : 1.0) * std::sin(TWO_PI * (2 * j + 1) * x) / ((2 * j + 1) * (2 * j + 1));
                  return sum;
              })),
              2e-6);

    // Covers the first number of each run of 16, and 127 as the last built-in classic table.
    for (std::uint8_t number : {0, 16, 32, 48, 64, 80, 96, 112, 127}) {
        const auto frames = generate_classic_table(number);
        for (std::size_t f = 0; f < 256; f += 51) {
            EXPECT_NEAR(peak_of(frame_of(frames, f)), 0.98f, 1e-6) << int(number) << " frame " << f;
        }
    }
}

}  // namespace
}  // namespace tamberline::host
