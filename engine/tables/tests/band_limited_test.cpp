/*
 * Checks the wave tables from their parts up to the sound they make: first the sine table and the
 * inverse FFT against known values and a directly summed series, then how mip levels are sized and
 * chosen, then the finished saw and triangle tables, their cache and the sample reads. The last
 * test joins the pieces: it picks a level for a pitch, renders a saw through it and measures with
 * a separate double-precision FFT how much power falls outside the true harmonics. Cached tables
 * outlive a single test, so the test of an unprepared rate needs a rate the others leave alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/tables/basic_wave_tables.hpp"
#include "engine/tables/inverse_fft.hpp"
#include "engine/tables/mip_levels.hpp"
#include "engine/tables/sine_table.hpp"
#include "engine/tables/table_sample.hpp"
#include "testsupport/alloc_counter.hpp"

namespace tamberline::engine {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The harmonic sum inverse_fft promises, in double.
double harmonic_sum(const std::vector<float>& sines, const std::vector<float>& cosines, std::size_t k_max, std::size_t n,
                    std::size_t size) {
    double v = 0.0;
    for (std::size_t k = 1; k <= k_max; ++k) {
        const double w = 2.0 * std::numbers::pi * static_cast<double>(k * n) / static_cast<double>(size);
        // Harmonic k sits at index k − 1, since the lists hold no constant term; past a list's end
        // the coefficient counts as 0.
        const double s = k - 1 < sines.size() ? sines[k - 1] : 0.0;
        const double c = k - 1 < cosines.size() ? cosines[k - 1] : 0.0;
        v += c * std::cos(w) + s * std::sin(w);
    }
    return v;
}

TEST(SineTable, HoldsOnePeriodAndRepeatsItsStart) {
    const auto& sine = sine_table();
    EXPECT_EQ(sine[0], 0.0f);
    EXPECT_EQ(sine[1024], 1.0f);
    EXPECT_EQ(sine[3072], -1.0f);
    // The closing entry is the rounded sine of a double 2π, about −2.4e-16 and not exactly 0,
    // hence the separate bound on its size.
    EXPECT_EQ(sine[4096], static_cast<float>(std::sin(2.0 * std::numbers::pi)));
    EXPECT_LT(std::fabs(sine[4096]), 1e-15f);
    EXPECT_EQ(sine_lookup(0.25f), 1.0f);
    EXPECT_NEAR(sine_lookup(1.0f), 0.0f, 1e-7f);
    EXPECT_EQ(sine_lookup(nan), 0.0f);
}

TEST(InverseFft, EdgeCasesGiveZerosOfThePowerOfTwoSize) {
    const std::vector<float> one{1.0f};
    EXPECT_EQ(inverse_fft(one, {}, 0, 64), std::vector<float>(64, 0.0f));
    EXPECT_EQ(inverse_fft({}, {}, 10, 64), std::vector<float>(64, 0.0f));
    // Sizes 0 and 1 are raised to 4, and 5 goes up to the next power of two, 8, while 2048 already
    // is one and stays.
    EXPECT_EQ(inverse_fft(one, {}, 1, 1).size(), 4u);
    EXPECT_EQ(inverse_fft(one, {}, 1, 0).size(), 4u);
    EXPECT_EQ(inverse_fft(one, {}, 1, 5).size(), 8u);
    EXPECT_EQ(inverse_fft(one, {}, 1, 2048).size(), 2048u);
}

TEST(InverseFft, OneSineIsTheSine) {
    const std::vector<float> out = inverse_fft(std::vector<float>{1.0f}, {}, 1, 2048);
    for (std::size_t n = 0; n < out.size(); ++n) {
        ASSERT_NEAR(out[n], std::sin(2.0 * std::numbers::pi * static_cast<double>(n) / 2048.0), 2e-6) << n;
    }
}

TEST(InverseFft, EqualsTheHarmonicSum) {
    struct Case {
        std::size_t harmonics, size, expected_k;
    };
    std::vector<float> sines, cosines;
    for (int k = 1; k <= 40; ++k) {
        sines.push_back(std::sin(0.7f * static_cast<float>(k)) / static_cast<float>(k));
        cosines.push_back(k % 3 == 0 ? 0.0f : 0.5f / static_cast<float>(k));
    }
    cosines.resize(30);  // shorter list: missing coefficients count as 0
    // expected_k is the smallest of the harmonics asked for, the longer list's 40 entries and half
    // the output size. For {40, 64} that is 64 / 2 = 32; for {40, 1} the size first becomes 4,
    // which leaves 2.
    const Case cases[] = {{40, 256, 40}, {100, 256, 40}, {40, 64, 32}, {3, 16, 3}, {2, 4, 2}, {40, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "harmonics " << c.harmonics << " size " << c.size);
        const std::vector<float> out = inverse_fft(sines, cosines, c.harmonics, c.size);
        for (std::size_t n = 0; n < out.size(); ++n) {
            // The sum runs over out.size() and not c.size, because the two differ when a small
            // size was raised.
            ASSERT_NEAR(out[n], harmonic_sum(sines, cosines, c.expected_k, n, out.size()), 2e-5) << n;
        }
    }
    // The Nyquist harmonic keeps its full cosine amplitude.
    const std::vector<float> nyquist = inverse_fft(std::vector<float>{0, 0}, std::vector<float>{0, 1}, 2, 4);
    EXPECT_NEAR(nyquist[0], 1.0f, 1e-6);
    EXPECT_NEAR(nyquist[1], -1.0f, 1e-6);
}

TEST(MipLevels, LevelCountsFollowTheRate) {
    const std::vector<float> saw = saw_sine_amplitudes();
    const std::vector<float> zeros(496, 0.0f);
    struct Case {
        float rate;
        std::size_t levels;
    };
    // The tops lie half an octave apart, at 20 · 2^((i + 1) / 2) Hz for level i, and the counts
    // match the levels whose top stays below half the rate. At 44100 level 19 tops out at 20480
    // Hz, under 22050, and a level 20 would reach about 28963.
    for (const Case c : {Case{44100, 20}, Case{48000, 20}, Case{8000, 15}, Case{96000, 22}, Case{4000, 15}}) {
        SCOPED_TRACE(c.rate);
        const std::vector<MipLevel> levels = build_mip_levels(saw, zeros, c.rate);
        ASSERT_EQ(levels.size(), c.levels);
        for (const MipLevel& level : levels) {
            EXPECT_EQ(level.samples.size(), 2048u);
            EXPECT_EQ(level.table_length, 2048u);
        }
        // Rates under 8000 are built as 8000, so the ratios for 4000 are measured against 8000
        // too.
        const float reference = std::max(c.rate, 8000.0f);
        EXPECT_NEAR(levels[0].top_ratio * reference, 28.284f, 0.001f);
    }
    const std::vector<MipLevel> at44 = build_mip_levels(saw, zeros, 44100);
    // Here 496 is a cap and not a quotient: 0.45 × 44100 = 19845, and 19845 / 28.28 is about 701.
    // At the last level 19845 / 20480 is below 1, yet one harmonic is still expected.
    EXPECT_EQ(at44[0].harmonics, 496u);
    EXPECT_EQ(at44.back().harmonics, 1u);
    EXPECT_FLOAT_EQ(at44.back().top_ratio * 44100.0f, 20480.0f);
    EXPECT_EQ(at44[1].harmonics, 496u);                         // floor(19845 / 40) = 496
    EXPECT_EQ(at44[2].harmonics, 350u);                         // floor(19845 / 56.57)
    const std::vector<MipLevel> at4000 = build_mip_levels(saw, zeros, 4000);
    const std::vector<MipLevel> at8000 = build_mip_levels(saw, zeros, 8000);
    for (std::size_t i = 0; i < at8000.size(); ++i) {
        EXPECT_EQ(at4000[i].samples, at8000[i].samples);
        EXPECT_EQ(at4000[i].top_ratio, at8000[i].top_ratio);
    }
    // A NaN rate gives the level count of the 8000 floor.
    EXPECT_EQ(build_mip_levels(saw, zeros, nan).size(), 15u);
}

TEST(MipLevels, SelectionTakesTheFirstLevelAboveTheIncrement) {
    const auto tables = basic_tables_for_rate(44100.0f);
    const std::vector<MipLevel>& saw = tables->saw;
    EXPECT_EQ(select_mip_level(saw, 0.0f), 0u);
    // 5000 Hz lies above level 14's top of about 3620 Hz, so level 15 is the first that covers it.
    EXPECT_EQ(select_mip_level(saw, 5000.0f / 44100.0f), 15u);  // top 5120 Hz
    // 0.49 × 44100 is 21609 Hz, above the last top of 20480, so no level qualifies and the last
    // one, with a single harmonic, stands in. NaN ends at the same level.
    EXPECT_EQ(select_mip_level(saw, 0.49f), saw.size() - 1);
    EXPECT_EQ(select_mip_level(saw, nan), saw.size() - 1);
    // An empty list also answers 0, so the result alone does not prove that there is a level to
    // index.
    EXPECT_EQ(select_mip_level({}, 0.1f), 0u);
}

TEST(BasicWaveTables, ShapesHaveTheirValuesAndHarmonics) {
    const auto tables = basic_tables_for_rate(44100.0f);
    ASSERT_EQ(tables->saw.size(), 20u);
    ASSERT_EQ(tables->triangle.size(), 20u);
    // Level 19 holds one harmonic: −(2/π) sin for the saw, −(8/π²) cos for the triangle.
    const MipLevel& saw1 = tables->saw.back();
    const MipLevel& tri1 = tables->triangle.back();
    EXPECT_NEAR(level_sample(saw1, 0.25f), -2.0 / std::numbers::pi, 1e-6);
    EXPECT_NEAR(level_sample(tri1, 0.0f), -8.0 / (std::numbers::pi * std::numbers::pi), 1e-6);
    // Level 0: the saw rises from −1 after its start through 0 at its middle to +1 at its end;
    // the triangle is −1 at its start and +1 at its middle.
    const MipLevel& saw = tables->saw[0];
    // Each sine harmonic crosses zero at half a cycle, so this point is exact up to rounding and
    // gets the tight tolerance.
    EXPECT_NEAR(saw.samples[1024], 0.0f, 1e-5);
    // The ideal saw at index i is 2i / 2048 − 1, so 512 gives −0.5 and 256 gives −0.75. The 0.01
    // leaves room for the ripple of a series cut off at 496 harmonics.
    EXPECT_NEAR(saw.samples[512], -0.5f, 0.01f);
    EXPECT_NEAR(saw.samples[1536], 0.5f, 0.01f);
    EXPECT_NEAR(saw.samples[256], -0.75f, 0.01f);
    EXPECT_NEAR(saw.samples[1792], 0.75f, 0.01f);
    const MipLevel& tri = tables->triangle[0];
    // The cut-off series rounds the triangle's corners slightly: the missing odd terms add up to
    // about 0.0008 here, inside the 0.002 allowed.
    EXPECT_NEAR(tri.samples[0], -1.0f, 0.002f);
    EXPECT_NEAR(tri.samples[1024], 1.0f, 0.002f);
    EXPECT_NEAR(tri.samples[512], 0.0f, 1e-5);
}

TEST(BasicWaveTables, CacheKeysRoundHalvesAwayFromZero) {
    EXPECT_EQ(basic_table_key(44100.4f), 44100u);
    EXPECT_EQ(basic_table_key(44099.6f), 44100u);
    // 44100.5 is exact in a float, so this is a true half; rounding halves to even would give
    // 44100 instead.
    EXPECT_EQ(basic_table_key(44100.5f), 44101u);
    // Keys never fall below 1 for these inputs: 0.2 would round to 0, and negative and NaN rates
    // land on 1 as well. At the other end the key saturates at 2^32 − 1.
    EXPECT_EQ(basic_table_key(0.2f), 1u);
    EXPECT_EQ(basic_table_key(-5.0f), 1u);
    EXPECT_EQ(basic_table_key(nan), 1u);
    EXPECT_EQ(basic_table_key(1e20f), 4294967295u);
    // Comparing the handles shows that both rates share one set of tables, not merely equal ones;
    // 44100.5 has key 44101 and so a set of its own.
    EXPECT_EQ(basic_tables_for_rate(44100.4f), basic_tables_for_rate(44099.6f));
    EXPECT_NE(basic_tables_for_rate(44100.5f), basic_tables_for_rate(44100.0f));
}

TEST(BasicWaveTables, PreparedRatesAreLookedUpWithoutAllocating) {
    // This holds only while nothing earlier in the process has prepared 22050.
    EXPECT_EQ(find_basic_tables(22050.0f), nullptr);
    prepare_basic_tables(22050.0f);
    const SharedBasicWaveTables prepared = find_basic_tables(22050.0f);
    ASSERT_NE(prepared, nullptr);
    // Counting starts after the tables are built and found once, so only the lookup below is
    // measured. Its 22050.2 rounds to the same key as the prepared rate.
    testsupport::CountAllocations count;
    const SharedBasicWaveTables looked_up = basic_tables_for_rate(22050.2f);
    EXPECT_EQ(count.allocations(), 0u);
    EXPECT_EQ(looked_up, prepared);
}

LoadedWavetable ramp_wavetable() {
    // Three frames of four samples; frame f holds f × 10 + sample index.
    LoadedWavetable table;
    table.frame_count = 3;
    for (int level = 0; level < 2; ++level) {
        MipLevel lv;
        lv.table_length = 4;
        for (int f = 0; f < 3; ++f) {
            // Frames lie one after the other, sample i of frame f at index f × 4 + i, and level 1
            // adds 100 so that a read from the wrong level shows. Level 1, frame 2, sample 3 holds
            // 123.
            for (int i = 0; i < 4; ++i) lv.samples.push_back(static_cast<float>(f * 10 + i + level * 100));
        }
        lv.top_ratio = 0.1f * static_cast<float>(level + 1);
        table.levels.push_back(lv);
    }
    return table;
}

TEST(TableSample, WavetableFramesPositionsAndLevels) {
    const LoadedWavetable table = ramp_wavetable();
    const WaveReference wave{true, basic_wave_saw, 127.5f, &table};
    struct Case {
        float phase, position;
        std::uint64_t level;
        float expected;
    };
    // Phase 0.375 is 1.5 samples in, halfway between 1 and 2. Position 1.5 blends the starts of
    // frames 1 and 2, 10 and 20, into 15. Positions and levels beyond the ends are held to the
    // nearest one, a NaN position or phase counts as 0, and phase −0.25 wraps to 0.75, which is
    // sample 3.
    const Case cases[] = {
        {0.0f, 0.0f, 0, 0.0f},        {0.25f, 0.0f, 0, 1.0f},     {0.375f, 0.0f, 0, 1.5f},
        {0.875f, 0.0f, 0, 1.5f},      // between the last sample and the frame's own start
        {1.0f, 0.0f, 0, 0.0f},        // phase 1 reads the start of the frame
        {0.0f, 1.5f, 0, 15.0f},       {0.0f, 99.0f, 0, 20.0f},    {0.0f, -4.0f, 0, 0.0f},
        {0.0f, nan, 0, 0.0f},         {0.0f, inf, 0, 20.0f},      {0.0f, 0.0f, 1, 100.0f},
        {0.0f, 0.0f, 7, 100.0f},      {nan, 2.0f, 0, 20.0f},      {-0.25f, 0.0f, 0, 3.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(table_sample(wave, c.phase, c.position, c.level), c.expected)
            << "phase " << c.phase << " position " << c.position << " level " << c.level;
    }
    const LoadedWavetable empty;
    EXPECT_EQ(table_sample({true, basic_wave_saw, 0.0f, &empty}, 0.3f, 0.0f, 0), 0.0f);
    LoadedWavetable short_level = ramp_wavetable();
    // Six samples hold just one whole frame of four, so position 2 is held to frame 0 and phase
    // 0.25 reads its sample 1. Trusting frame_count would read past the end.
    short_level.levels[0].samples.resize(6);  // fewer samples than its frames promise
    EXPECT_FLOAT_EQ(table_sample({true, 0, 0.0f, &short_level}, 0.25f, 2.0f, 0), 1.0f);
    short_level.levels[0].table_length = 0;
    EXPECT_EQ(table_sample({true, 0, 0.0f, &short_level}, 0.25f, 2.0f, 0), 0.0f);
}

TEST(TableSample, BasicShapes) {
    struct Case {
        std::uint8_t shape;
        float phase, expected;
    };
    // The saw is 2 × phase − 1 and the square switches to −1 at exactly 0.5. Phase 3.75 wraps to
    // 0.75 and gives 0.5; NaN and infinite phases read as phase 0.
    const Case cases[] = {
        {basic_wave_sine, 0.0f, 0.0f},      {basic_wave_triangle, 0.0f, -1.0f}, {basic_wave_saw, 0.0f, -1.0f},
        {basic_wave_square, 0.0f, 1.0f},    {basic_wave_triangle, 0.5f, 1.0f},  {basic_wave_saw, 0.5f, 0.0f},
        {basic_wave_square, 0.5f, -1.0f},   {basic_wave_sine, 0.25f, 1.0f},     {basic_wave_triangle, 0.25f, 0.0f},
        {basic_wave_saw, 0.25f, -0.5f},     {basic_wave_square, 0.25f, 1.0f},   {basic_wave_saw, 3.75f, 0.5f},
        {basic_wave_saw, nan, -1.0f},       {basic_wave_square, inf, 1.0f},     {9, 0.25f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(table_sample({false, c.shape, 127.5f, nullptr}, c.phase, 0.0f, 0), c.expected)
            << "shape " << int(c.shape) << " phase " << c.phase;
    }
    // 0.5 × 4096 falls exactly on entry 2048, so the read must return that entry with no
    // interpolation error.
    EXPECT_EQ(table_sample({false, basic_wave_sine, 0.0f, nullptr}, 0.5f, 0.0f, 0), sine_table()[2048]);
    // A reference without its table plays its basic shape.
    EXPECT_EQ(table_sample({true, basic_wave_saw, 0.0f, nullptr}, 0.25f, 0.0f, 0), -0.5f);
}

// Power per bin of a real signal, by a plain radix-2 FFT in double.
std::vector<double> power_spectrum(const std::vector<float>& signal) {
    // The size must be a power of two, since the passes below halve and double it.
    const std::size_t n = signal.size();
    std::vector<std::complex<double>> x(signal.begin(), signal.end());
    // Puts the input in bit-reversed order, which the in-place passes need. j counts in reversed
    // binary, carrying from the top bit down: for n = 8 it runs 4, 2, 6, 1, 5, 3, 7. Swapping only
    // when i < j keeps a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    // Each pass joins neighbouring transforms of len / 2 points into one of len, with w stepping
    // through the roots of unity.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t start = 0; start < n; start += len) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
                const auto a = x[start + k];
                const auto b = x[start + k + len / 2] * w;
                x[start + k] = a + b;
                x[start + k + len / 2] = a - b;
            }
        }
    }
    // A real signal's upper bins mirror the lower ones, so bins 0 to n / 2 hold the whole
    // spectrum.
    std::vector<double> power(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) power[k] = std::norm(x[k]);
    return power;
}

// Share of the power that lies off the fundamental's harmonics: with an exactly periodic
// signal, everything there is harmonics folded back from above the Nyquist frequency.
double folded_share(const std::vector<float>& signal, std::size_t cycles_per_window) {
    const std::vector<double> power = power_spectrum(signal);
    double total = 0.0, off = 0.0;
    // Bin 0 is left out, so a constant offset counts neither as signal nor as folding.
    for (std::size_t k = 1; k < power.size(); ++k) {
        total += power[k];
        // The signal repeats cycles_per_window times in the window, so harmonic h lands on bin h ×
        // cycles_per_window. With 22293 cycles in 65536 samples, harmonic 2 would be bin 44586 and
        // folds to 20950, which is no multiple of 22293.
        if (k % cycles_per_window != 0) off += power[k];
    }
    return off / total;
}

std::vector<float> render_saw(const MipLevel* level, std::size_t cycles, std::size_t n) {
    // The increment cycles/n is exact in f32 and so is every phase: the render is periodic in n.
    const float increment = static_cast<float>(cycles) / static_cast<float>(n);
    std::vector<float> out(n);
    float phase = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        // A null level selects the plain saw, the aliasing reference.
        out[i] = level ? level_sample(*level, phase) : basic_shape_sample(basic_wave_saw, phase);
        phase += increment;
        // One subtraction is enough because the increment stays below 1.
        if (phase >= 1.0f) phase -= 1.0f;
    }
    return out;
}

TEST(BandLimitedSaw, HasNoEnergyAboveNyquistAtHighPitches) {
    constexpr std::size_t n = 65536;
    const auto tables = basic_tables_for_rate(44100.0f);
    // Odd cycle counts put folded harmonics between the real ones: about 1, 5 and 15 kHz.
    for (const std::size_t cycles : {1487u, 7433u, 22293u}) {
        SCOPED_TRACE(cycles);
        const float increment = static_cast<float>(cycles) / static_cast<float>(n);
        // The increment is cycles per sample, the unit top_ratio uses. For 22293 cycles, about 15
        // kHz, this picks level 19 with its single harmonic.
        const MipLevel& level = tables->saw[select_mip_level(tables->saw, increment)];
        // A share of 1e-9 is 90 dB below the total, which leaves a little room for interpolation
        // and rounding error.
        EXPECT_LT(folded_share(render_saw(&level, cycles, n), cycles), 1e-9);
        // The test sees aliasing where there is some: the plain saw and the full spectrum.
        EXPECT_GT(folded_share(render_saw(nullptr, cycles, n), cycles), 1e-3);
        // Level 0 carries 496 harmonics, but at about 1 kHz only 22 of them fit below 22050 Hz;
        // the others fold back.
        EXPECT_GT(folded_share(render_saw(&tables->saw[0], cycles, n), cycles), 1e-3);
    }
}

}  // namespace
}  // namespace tamberline::engine
