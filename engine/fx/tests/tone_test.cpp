// Equaliser, distortion, lo-fi and wah.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/fx/effect_chain.hpp"
#include "engine/fx/distortion.hpp"
#include "engine/fx/tests/signals.hpp"

namespace tamberline::engine {
namespace {

using namespace fx_test;

// Steady-state gain in dB of the equaliser alone for a sine probe.
double eq_gain_db(EffectSettings fx, double hz, float sample_rate = rate) {
    // Switched on here, so callers set just the bands they want to measure.
    fx.eqOn = true;
    EffectChain chain = new_effect_chain(sample_rate, false);
    const std::size_t frames = static_cast<std::size_t>(sample_rate);  // 1 s
    std::vector<float> l = sine(static_cast<float>(hz), frames, 0.25f, sample_rate);
    std::vector<float> r = l;
    run(chain, l, r, fx);
    // The first half second is dropped to let the start-up of the filters fade.
    const std::size_t settle = frames / 2;
    // The chain overwrites l, so the input is generated afresh and measured over the same window.
    // An output of twice the input reads 20 × log10(2) ≈ 6.02 dB.
    const std::vector<float> probe = sine(static_cast<float>(hz), frames, 0.25f, sample_rate);
    const double in = amplitude_at(std::span(probe).subspan(settle), hz, sample_rate);
    return 20.0 * std::log10(amplitude_at(std::span(l).subspan(settle), hz, sample_rate) / in);
}

TEST(Equaliser, ZeroDecibelsIsUnity) {
    EffectChain chain = fixed_chain();
    EffectSettings fx = all_off();
    fx.eqOn = true;
    // The gains keep their defaults, so the changed Q and frequency must have no effect: a band at
    // 0 dB is unity whatever its shape.
    fx.eqP1Q = 10;
    fx.eqP3Freq = 20000;
    std::vector<float> l = noise(20000, 0.7f, 31);
    std::vector<float> r = sine(1000, 20000);
    const std::vector<float> in_l = l;
    const std::vector<float> in_r = r;
    run(chain, l, r, fx);
    for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_NEAR(l[i], in_l[i], 1e-6f);
        ASSERT_NEAR(r[i], in_r[i], 1e-6f);
    }
}

TEST(Equaliser, BandsHaveTheGainTheyAreSetTo) {
    struct Case {
        const char* name;
        void (*set)(EffectSettings&);
        double probe_hz;
        double expected_db;
        double tolerance_db;
    };
    // At its own frequency a shelf reaches half its gain in dB, hence 6 for +12 and 3 for +6,
    // while a peak has its full gain there. Probes far from a shelf's frequency expect the full
    // gain on one side and 0 on the other. Lambdas without captures convert to the plain function
    // pointer in set.
    const Case cases[] = {
        {"low shelf +12 far below", [](EffectSettings& f) { f.eqLowGain = 12; f.eqLowFreq = 1000; }, 30, 12, 0.1},
        {"low shelf +12 at its frequency", [](EffectSettings& f) { f.eqLowGain = 12; f.eqLowFreq = 500; }, 500, 6, 0.1},
        {"low shelf -18 far above", [](EffectSettings& f) { f.eqLowGain = -18; f.eqLowFreq = 100; }, 5000, 0, 0.05},
        {"high shelf -12 far above", [](EffectSettings& f) { f.eqHighGain = -12; f.eqHighFreq = 1000; }, 20000, -12, 0.1},
        {"high shelf +6 at its frequency", [](EffectSettings& f) { f.eqHighGain = 6; f.eqHighFreq = 4000; }, 4000, 3, 0.1},
        {"high shelf +24 far below", [](EffectSettings& f) { f.eqHighGain = 24; f.eqHighFreq = 8000; }, 100, 0, 0.05},
        {"peak 2 +9 at its centre", [](EffectSettings& f) { f.eqP2Gain = 9; f.eqP2Freq = 1000; }, 1000, 9, 0.05},
        {"peak 3 -24 at its centre", [](EffectSettings& f) { f.eqP3Gain = -24; f.eqP3Freq = 3000; f.eqP3Q = 4; }, 3000, -24, 0.2},
    };
    for (const Case& c : cases) {
        // Fresh settings for each case keep one case's bands out of the next. The expected figures
        // count on untouched bands being flat.
        EffectSettings fx = all_off();
        c.set(fx);
        EXPECT_NEAR(eq_gain_db(fx, c.probe_hz), c.expected_db, c.tolerance_db) << c.name;
    }
}

TEST(Equaliser, PeakAboveTheRateLimitSitsAt49Percent) {
    EffectSettings fx = all_off();
    fx.eqP1Gain = 12;
    fx.eqP1Freq = 20000;
    fx.eqP1Q = 2;
    // The centre is held at 0.49 × 32000 = 15680 Hz, just under half the rate. The probe sits
    // exactly there and must read the full 12 dB although the setting says 20000.
    EXPECT_NEAR(eq_gain_db(fx, 15680, 32000), 12.0, 0.1);
}

TEST(Equaliser, CoefficientsChangeOnlyWithTheBands) {
    EffectChain chain = fixed_chain();
    EffectSettings fx = all_off();
    fx.eqOn = true;
    fx.eqP2Gain = 6;
    std::vector<float> l(64, 0.0f);
    std::vector<float> r(64, 0.0f);
    process_effects(chain, l, r, fx);
    // Entry [0][2] follows eqP2Gain, as the last check shows. The comparison after the mix change
    // is exact because eqMix must not enter the coefficients at all.
    const float b0 = chain.equaliser.bands[0][2].b0;
    fx.eqMix = 50;  // not a band setting
    process_effects(chain, l, r, fx);
    EXPECT_EQ(chain.equaliser.bands[0][2].b0, b0);
    fx.eqP2Gain = 7;
    process_effects(chain, l, r, fx);
    EXPECT_NE(chain.equaliser.bands[0][2].b0, b0);
}

TEST(Distortion, FollowsItsCurve) {
    struct Case {
        float drive, asym, curve, output_db, mix;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 100},     // tanh(x) / 1.12
        {0, 0, 128, 0, 100},   // hard clip at ±0.7 scaled to ±1
        {64, 0, 24, 0, 100},
        {128, 128, 64, -6, 100},
        {32, 40, 24, 12, 50},
    };
    const float inputs[] = {-1.5f, -0.6f, -0.1f, 0.0f, 0.05f, 0.3f, 0.69f, 1.0f, 3.0f};
    for (const Case& c : cases) {
        EffectSettings fx = all_off();
        fx.distOn = true;
        fx.distDrive = c.drive;
        fx.distAsym = c.asym;
        fx.distCurve = c.curve;
        fx.distOutput = c.output_db;
        fx.distMix = c.mix;
        std::vector<float> l(std::begin(inputs), std::end(inputs));
        std::vector<float> r = l;
        distortion_block(l, r, fx);
        // Drive 0..128 maps to a gain of 1..25, asymmetry to a bias of 0..0.25, and curve blends
        // from tanh to the hard clip. In the fourth case g = 25, b = 0.25 and k = 0.5, so an input
        // of 0 gives s ≈ 0.301, which after the division by 4 and −6 dB leaves about 0.038: the
        // bias stays in the output.
        const double g = 1.0 + 24.0 * c.drive / 128.0;
        const double b = 0.25 * c.asym / 128.0;
        const double k = c.curve / 128.0;
        const double m = c.mix / 100.0;
        for (std::size_t i = 0; i < l.size(); ++i) {
            const double x = inputs[i];
            const double v = g * x + b;
            const double s = (1 - k) * std::tanh(v) + k * std::clamp(v, -0.7, 0.7) / 0.7;
            // The divisor 1 + 0.12 × g grows with the drive, from 1.12 to 4. The output gain comes
            // after the mix, so it scales the dry part too.
            const double y = ((s / (1 + 0.12 * g)) * m + x * (1 - m)) * std::pow(10.0, c.output_db / 20.0);
            // The tolerance is absolute up to a level of 1 and relative above it, since
            // single-precision error grows with the value.
            EXPECT_NEAR(l[i], y, 2e-6 * std::max(1.0, std::fabs(y))) << c.drive << " " << c.curve << " x=" << x;
        }
    }
    // Calls the per-sample function directly: tanh(0.5) / 1.12 ≈ 0.413. distAsym is not set, so
    // this also counts on its default adding no bias.
    EffectSettings plain = all_off();
    plain.distDrive = 0;
    plain.distCurve = 0;
    EXPECT_FLOAT_EQ(distort(0.5f, distortion_shape(plain)), std::tanh(0.5f) / 1.12f);
}

TEST(Lofi, HoldsAndQuantises) {
    struct Case {
        float bits, lofi_rate;
        float input;
        float held;
    };
    // Sixteen bits give 32768 levels a side, so 0.3 becomes 9830.4 and rounds to 9830. One bit
    // gives a single level, so 0.4 rounds to 0 and 0.6 to 1. The lo-fi rates are at or above the
    // chain's rate, so three frames are enough for the input to be taken up.
    const Case cases[] = {
        {16, 48000, 0.3f, std::round(0.3f * 32768.0f) / 32768.0f},
        {1, 48000, 0.4f, 0.0f},   // one level: −1, 0 or 1
        {1, 48000, 0.6f, 1.0f},
        {1, 48000, -0.7f, -1.0f},
        {8, 96000, 2.0f, 1.0f},   // clamped to ±1 first
    };
    for (const Case& c : cases) {
        EffectChain chain = fixed_chain();
        EffectSettings fx = all_off();
        fx.lofiOn = true;
        fx.lofiBits = c.bits;
        fx.lofiRate = c.lofi_rate;
        std::vector<float> l(3, c.input);
        std::vector<float> r(3, 0.0f);
        process_effects(chain, l, r, fx);
        EXPECT_EQ(chain.lofi.channels[0].held, c.held) << c.bits << " " << c.input;
    }
}

TEST(Lofi, RateSetsHowOftenTheHeldSampleChanges) {
    for (float lofi_rate : {48000.0f, 12000.0f, 1000.0f}) {
        EffectChain chain = fixed_chain();
        EffectSettings fx = all_off();
        fx.lofiOn = true;
        fx.lofiBits = 16;
        fx.lofiRate = lofi_rate;
        std::size_t changes = 0;
        float last = chain.lofi.channels[0].held;
        for (int i = 0; i < 4800; ++i) {
            // Steps of 1 / 8192 are four times the 16-bit step, so each newly held sample differs
            // from the last and gets counted. The highest input, 4800 / 8192 ≈ 0.59, stays below
            // the clamp at 1. Single frames let the held value be read after each one.
            std::vector<float> l{static_cast<float>(i + 1) / 8192.0f};
            std::vector<float> r{0.0f};
            process_effects(chain, l, r, fx);
            if (chain.lofi.channels[0].held != last) ++changes;
            last = chain.lofi.channels[0].held;
        }
        // The three rates expect 4800, 1200 and 100 changes; the margin of one allows for where
        // the first hold falls.
        EXPECT_NEAR(static_cast<double>(changes), 4800.0 * lofi_rate / 48000.0, 1.0) << lofi_rate;
    }
}

TEST(Wah, ManualHoldsTheLfoAndAutoResumesIt) {
    EffectChain chain = fixed_chain();
    EffectSettings fx = all_off();
    fx.wahOn = true;
    std::vector<float> l = noise(1000, 0.3f);
    std::vector<float> r = l;
    process_effects(chain, l, r, fx);
    // A whole 1000-frame block in manual mode must leave this value untouched. Back in auto, a
    // single frame then adds one step of wahRate / rate, which shows that the sweep resumes from
    // where it stopped.
    const float phase = chain.wah.phase;
    fx.wah_mode = 1;
    process_effects(chain, l, r, fx);
    EXPECT_EQ(chain.wah.phase, phase);
    fx.wah_mode = 0;
    std::vector<float> one{0.0f};
    std::vector<float> one_r{0.0f};
    process_effects(chain, one, one_r, fx);
    EXPECT_FLOAT_EQ(chain.wah.phase, phase + fx.wahRate / rate);
}

TEST(Wah, ManualIsABandPassAtTheCutoff) {
    for (float probe : {250.0f, 1000.0f, 4000.0f}) {
        EffectChain chain = fixed_chain();
        EffectSettings fx = all_off();
        fx.wahOn = true;
        fx.wah_mode = 1;
        fx.wahCutoff = 1000;
        fx.wahQ = 5;
        std::vector<float> l = sine(probe, 24000);
        std::vector<float> r = l;
        run(chain, l, r, fx);
        // Measured over the second half, once the filter has settled, and divided by the amplitude
        // of 0.5 that sine uses by default. The outer probes lie two octaves below and above the
        // cutoff.
        const double gain = amplitude_at(std::span(l).subspan(12000), probe) / 0.5;
        // The band output peaks at 1/k = Q at the centre and falls away on both sides.
        if (probe == 1000.0f) {
            EXPECT_NEAR(gain, 5.0, 0.05);
        } else {
            EXPECT_LT(gain, 1.5);
        }
    }
}

}  // namespace
}  // namespace tamberline::engine
