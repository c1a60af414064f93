/*
 * Checks the voice's sound sources without building a voice: carrier slot tables, noise generators
 * and the stack of detuned copies. Helpers render a mono noise signal or a stereo stack from a
 * newly made generator, and most tests then measure the result through its spectrum, comparing
 * band powers or the heights of single peaks. The remaining tests look directly at masks, sample
 * ranges, seeded phases or a filter coefficient. Rendering and analysis must use the same sample
 * rate, or every expected frequency shifts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/tables/basic_wave_tables.hpp"
#include "engine/voice/noise_generator.hpp"
#include "engine/voice/slot_sets.hpp"
#include "engine/voice/super_stack.hpp"
#include "engine/voice/tests/voice_signal_analysis.hpp"

namespace tamberline::engine {
namespace {

constexpr float rate = 44100.0f;

// Pairs one table length apart must agree: 144 gives the mask of 0, and 255 gives that of 111,
// since 255 - 144 = 111.
TEST(SlotSets, RowsWrapAt144AndListTheirCarriers) {
    const struct {
        std::uint64_t algorithm;
        std::uint8_t mask;
    } cases[] = {
        {0, 0xFF}, {144, 0xFF}, {1, 0xFD}, {255, 0x01}, {111, 0x01}, {50, 0xD1},  // 1, 5, 7, 8
        {80, 0x43}, {99, 0x03}, {100, 0x01}, {19, 0x3F}, {34, 0x1F}, {35, 0x0F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.algorithm);
        EXPECT_EQ(carrier_slot_mask(c.algorithm), c.mask);
        const auto slots = carrier_slots(c.algorithm);
        for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(slots[k], ((c.mask >> k) & 1) != 0) << k;
    }
    // Bit 0 is set in every row, so the first slot is a carrier whatever the algorithm and no row
    // is left without one.
    for (std::uint64_t row = 0; row < slot_set_count; ++row) EXPECT_TRUE(carrier_slot_mask(row) & 1) << row;
}

std::vector<float> noise(std::uint8_t kind, std::size_t n, std::uint8_t note = 60, unsigned source = 0) {
    // A new generator per call means no state carries over, so equal arguments must reproduce the
    // same samples exactly.
    NoiseGenerator gen = noise_generator_for_note(note, source);
    std::vector<float> out(n);
    for (float& x : out) x = noise_sample(gen, kind) * noise_gain(kind);
    return out;
}

TEST(NoiseGenerator, TheNoteAloneDecidesTheNoise) {
    EXPECT_EQ(noise(noise_white, 1000), noise(noise_white, 1000));
    EXPECT_NE(noise(noise_white, 1000, 60), noise(noise_white, 1000, 61));
    EXPECT_NE(noise(noise_white, 1000, 60, 0), noise(noise_white, 1000, 60, 1));
    for (float x : noise(noise_white, 100000)) {
        ASSERT_GE(x, -0.7f);
        ASSERT_LT(x, 0.7f);
    }
}

// Power per hertz in a low band over the same in a high band, in decibels.
double tilt_db(std::uint8_t kind) {
    // The length is a power of two because the spectrum uses only the largest power of two that
    // fits; all 131072 samples count.
    const auto mag = testing::magnitude_spectrum(noise(kind, 1 << 17));
    // Dividing by the bandwidth, 800 Hz here and 8000 Hz below, makes a flat spectrum come out at
    // 0 dB although the high band is ten times wider.
    const double low = testing::band_power(mag, rate, 200.0, 1000.0) / 800.0;
    const double high = testing::band_power(mag, rate, 8000.0, 16000.0) / 8000.0;
    return 10.0 * std::log10(low / high);
}

TEST(NoiseGenerator, ColoursTiltAsTheirNamesSay) {
    EXPECT_NEAR(tilt_db(noise_white), 0.0, 1.0);
    EXPECT_NEAR(tilt_db(noise_velvet), 0.0, 2.0);
    EXPECT_GT(tilt_db(noise_pink), 5.0);   // −3 dB per octave: about 10 dB over these bands
    EXPECT_LT(tilt_db(noise_pink), 15.0);
    EXPECT_GT(tilt_db(noise_brown), 20.0);  // −6 dB per octave
    EXPECT_GT(tilt_db(noise_brown), tilt_db(noise_pink));
    EXPECT_LT(tilt_db(noise_blue), -10.0);
    EXPECT_LT(tilt_db(noise_violet), tilt_db(noise_blue));
}

TEST(NoiseGenerator, VelvetAndCrackleAreSparseImpulses) {
    for (std::uint8_t kind : {noise_velvet, noise_crackle}) {
        const std::vector<float> out = noise(kind, 100000);
        std::size_t silent = 0;
        // Counts exact zeros, which stay zero through the gain in noise().
        for (float x : out) silent += x == 0.0f;
        EXPECT_GT(silent, out.size() / 2) << int(kind);
    }
    for (float x : noise(noise_crackle, 100000)) ASSERT_LE(std::fabs(x), 3.0f * 0.9f);
}

PatchOscillator stack_settings(float detune, float mix, std::uint8_t shape = 0) {
    PatchOscillator osc = default_patch_oscillator(3);
    osc.basic_wave = shape;
    osc.special_params[0] = detune;
    osc.special_params[1] = mix;
    return osc;
}

struct StackRender {
    std::vector<float> left, right;
};

StackRender render_stack(const PatchOscillator& osc, float frequency, std::size_t n) {
    const auto tables = basic_tables_for_rate(rate);
    SuperStack stack;
    make_super_stack(stack, osc, frequency, rate);
    StackRender out{std::vector<float>(n), std::vector<float>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        // The increment is in cycles per sample, so 1000 Hz at 44100 Hz advances about 0.0227 a
        // sample. The shared tables stay in a local because each call takes only a raw pointer.
        const StereoSample s = super_stack_sample(stack, tables.get(), frequency / rate, 0.0f);
        out.left[i] = s.left;
        out.right[i] = s.right;
    }
    return out;
}

TEST(SuperStack, CopiesSpreadByTheDetuneAndLeanFlatLeftSharpRight) {
    EXPECT_NEAR(stack_spread(0.0f), 0.0030115596f, 1e-7f);
    const float d = stack_spread(1.0f);
    // Keeps the search windows below apart from the centre copy: the nearest side copy is offset
    // by 0.0195 d, so with d above 0.5 it lies over 9.7 Hz from 1000 Hz, outside the ±8 Hz
    // searched.
    ASSERT_GT(d, 0.5f);
    const float f = 1000.0f;
    const StackRender r = render_stack(stack_settings(1.0f, 1.0f), f, 1 << 16);
    const auto left = testing::magnitude_spectrum(r.left);
    const auto right = testing::magnitude_spectrum(r.right);
    const float deltas[] = {-0.11002313f, -0.06288439f, -0.01952356f, 0.01991221f, 0.06216538f, 0.10745242f};
    for (float delta : deltas) {
        SCOPED_TRACE(delta);
        const double expected = f * (1.0 + d * delta);
        const double found = testing::peak_frequency(left, rate, expected - 8.0, expected + 8.0);
        EXPECT_NEAR(found, expected, 1.0);
        // Bins are 44100 / 65536, about 0.67 Hz, wide. Rounding the interpolated peak back to a
        // bin lets both channels be read at the same place.
        const std::size_t bin = static_cast<std::size_t>(std::lround(found / (rate / (1 << 16))));
        if (delta < 0) EXPECT_GT(left[bin], 1.2 * right[bin]);
        else EXPECT_GT(right[bin], 1.2 * left[bin]);
    }
}

// Peak spectrum magnitude of the centre copy over the outermost side copy.
double centre_over_side(float mix) {
    const float f = 1000.0f;
    const float d = stack_spread(1.0f);
    const StackRender r = render_stack(stack_settings(1.0f, mix), f, 1 << 16);
    const auto mag = testing::magnitude_spectrum(r.left);
    const double bin_hz = rate / (1 << 16);
    auto at = [&](double hz) {
        const double peak = testing::peak_frequency(mag, rate, hz - 5.0, hz + 5.0);
        return mag[static_cast<std::size_t>(std::lround(peak / bin_hz))];
    };
    return at(f) / at(f * (1.0 + d * 0.10745242));
}

TEST(SuperStack, MixMovesLevelFromTheCentreCopyToTheSides) {
    // Gains before the high-pass: centre 0.55 c × 0.7071, sharpest side 0.55 s × 0.3742.
    auto gains = [](float y) {
        // The common factor 0.55 cancels in the ratio. At y = 0 it is about 0.7056 / 0.0166 =
        // 42.5, at y = 1 about 0.3141 / 0.2211 = 1.42, a fall of nearly thirty times, which leaves
        // room for the factor of 20 tested last.
        const double c = 0.99785 - 0.55366 * y;
        const double s = -0.73764 * y * y + 1.2841 * y + 0.044372;
        return (c * 0.70710677) / (s * 0.3741657);
    };
    // The high-pass at the fundamental passes the sharper copy a little more.
    EXPECT_NEAR(centre_over_side(0.0f) / gains(0.0f), 0.95, 0.08);
    EXPECT_NEAR(centre_over_side(1.0f) / gains(1.0f), 0.95, 0.08);
    EXPECT_GT(centre_over_side(0.0f), 20.0 * centre_over_side(1.0f));
}

TEST(SuperStack, SeedsGiveFixedPhasesPerCounterNoteAndSlot) {
    SuperStack a, b, c;
    // Stacks a and b share all arguments, while c differs only in the first, so that value alone
    // must change the phases.
    seed_stack_phases(a, 7, 60, 3);
    seed_stack_phases(b, 7, 60, 3);
    seed_stack_phases(c, 8, 60, 3);
    EXPECT_EQ(a.phases, b.phases);
    EXPECT_NE(a.phases, c.phases);
    for (float p : a.phases) {
        EXPECT_GE(p, 0.0f);
        EXPECT_LT(p, 1.0f);
    }
}

TEST(SuperStack, HighPassFollowsTheFundamentalAndRemovesDc) {
    SuperStack stack;
    make_super_stack(stack, stack_settings(0.5f, 0.5f, 2), 5.0f, rate);
    // A 5 Hz fundamental must still give the coefficient for 20 Hz, about 0.9972, so the cutoff
    // has a floor there.
    const float at_20 = 1.0f / (2.0f * 3.14159265f * 20.0f / rate + 1.0f);
    EXPECT_NEAR(stack.high_pass[0].coef, at_20, 1e-6f);
    const StackRender r = render_stack(stack_settings(0.5f, 0.5f, 2), 200.0f, 44100);
    double mean = 0.0;
    // Skips the first half second so the filter can settle. The 22050 samples left hold 100 whole
    // cycles of the 200 Hz centre copy, which therefore averages out; the divisor below must match
    // this count.
    for (std::size_t i = 22050; i < r.left.size(); ++i) mean += r.left[i];
    EXPECT_NEAR(mean / 22050.0, 0.0, 0.01);
}

}  // namespace
}  // namespace tamberline::engine
