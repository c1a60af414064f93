/*
 * Checks the digital filter kinds by running samples through them and comparing the result with a
 * closed-form response, a fixed figure or a second filter. The first half tunes a filter, measures
 * its gain with a small sine or a constant, and holds that against references built from one-pole,
 * ladder and state-variable formulas. The middle drives the filters with settings, extreme levels
 * and non-finite controls. The last part steps two sets of filters from equal starting states
 * through different entry points and demands equal bits, so each set must see the same inputs and
 * set-ups in the same order.
 */
#include "engine/filters/digital_filter.hpp"
#include "engine/filters/digital_filter_cutoffs.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "engine/filters/tests/filter_probe.hpp"
#include "testsupport/alloc_counter.hpp"

namespace tamberline::engine {
namespace {

using testing::Complex;
using testing::db;
using testing::pi;

// Shared by the filters and by the analytic references, which must be computed at the same rate to
// land on the same digital response.
constexpr double rate = 48000.0;

// Builds a filter with clear memories and sets its three controls. Drive, drive position and
// output level are no arguments here: tests that need them write the fields on the returned
// filter.
DigitalFilter tuned(std::uint8_t kind, double cutoff, double resonance, double morph) {
    DigitalFilter f = fresh_digital_filter(kind, static_cast<float>(rate));
    dfilter_setup(f, static_cast<float>(cutoff), static_cast<float>(resonance), static_cast<float>(morph));
    return f;
}

// Takes the filter by value, so the sine runs through a copy and the caller's filter keeps its
// state; one tuned filter can be measured at several frequencies without one probe ringing into
// the next. The default amplitude keeps a tanh stage practically linear: its relative error is
// about x²/3, some 3e-7 at 1e-3, which lets the linear references apply.
double gain_of(DigitalFilter f, double freq, double amplitude = 1e-3) {
    return testing::sine_gain([&f](float x) { return dfilter_process(f, x); }, freq, rate, amplitude);
}

// Small-signal references. The ladders are one-pole stages with zero-delay feedback K around
// them; their coefficient puts each stage's corner at half the cutoff.
double ladder_coefficient(double fc) { return 1.0 - std::exp(-pi * fc / rate); }
// Closes the loop around the whole cascade: h is one stage raised to the number of poles, and the
// feedback gives h / (1 + k·h). At zero frequency h is 1, so the pass band drops to 1 / (1 + k),
// for example 1 / 3.05 = 0.328 at k = 2.05.
Complex ladder(double f, double fc, int poles, double k) {
    const Complex h = std::pow(testing::one_pole(f, ladder_coefficient(fc), rate), poles);
    return h / (1.0 + k * h);
}
// Make-up gain ahead of a ladder, growing with the feedback: 1 at k = 0, 1.2 at k = 1, and 2.025 /
// 1.5125 = 1.339 at k = 2.05.
double input_gain(double k) { return (0.5 * k + 1.0) / (0.25 * k + 1.0); }
// Zero-frequency gain of a ladder with that input gain in front. Dividing a response by it brings
// the pass band back to 1; at k = 1.7 it is 1.298 / 2.7 = 0.481.
double normalisation(double k) { return input_gain(k) / (k + 1.0); }
// Falls linearly from 2 at no resonance through 1.025 at one half to 0.05 at full, so it never
// reaches zero within the range 0 to 1.
double damping(double resonance) { return 2.0 - 1.95 * resonance; }
testing::SvfResponse svf(double f, double fc, double d) { return testing::svf_response(f, fc, d, rate); }

// One row of the gain test: the controls to tune with, the response expected from them, and where
// to measure the slope.
struct ProbeCase {
    const char* name;
    std::uint8_t kind;
    double morph;
    double resonance;
    double cutoff;
    // Complex rather than a magnitude, so that a reference can add outputs with their phases, as
    // the notch does, or multiply stages in series.
    std::function<Complex(double)> reference;
    double stop_octave;    // lower edge (Hz) of the octave whose slope is measured; 0: none
    double nominal_slope;  // dB per octave in that octave
};

// Lists the kinds whose small-signal response has a closed form, all at a cutoff of 1 kHz. The
// references include every gain factor, because the test compares absolute levels and not only the
// shape of the curve.
std::vector<ProbeCase> probe_cases() {
    const double fc = 1000.0;
    std::vector<ProbeCase> cases;
    // The references are called after this function has returned, so the lambdas below capture by
    // value; capturing fc or the dampings by reference would leave them dangling.
    auto add = [&](const char* name, std::uint8_t kind, double morph, double rho, std::function<Complex(double)> ref,
                   double octave, double slope) {
        cases.push_back({name, kind, morph, rho, fc, std::move(ref), octave, slope});
    };
    // Dampings for resonance 0, 0.5 and 1: 2, 1.025 and 0.05.
    const double k0 = damping(0.0), kh = damping(0.5), k1 = damping(1.0);
    // Low-pass slopes are measured from 4 to 8 kHz, two octaves above the cutoff, and high-pass
    // slopes from 125 to 250 Hz, as far below it, where the curve is already close to its final
    // steepness.
    add("lpStn12", dfilter_kind::lp_stn12, 0, 0, [=](double f) { return svf(f, fc, k0).lp; }, 4000, 12);
    add("lpStn12 reso", dfilter_kind::lp_stn12, 0, 0.5, [=](double f) { return svf(f, fc, kh).lp; }, 4000, 12);
    add("hpStn12", dfilter_kind::hp_stn12, 0, 0, [=](double f) { return svf(f, fc, k0).hp; }, 125, 12);
    add("hp3Ler", dfilter_kind::hp_3ler, 0, 0, [=](double f) { return svf(f, fc, k0).hp; }, 125, 12);
    // This kind's damping is scaled by 0.8, so at no resonance it is 1.6 and the level at the
    // cutoff lies higher than with the plain high-pass.
    add("hpMs20", dfilter_kind::hp_ms20, 0, 0, [=](double f) { return svf(f, fc, 0.8 * k0).hp; }, 125, 12);
    // The band-pass gain carries the factor 2 - damping, which is 0 at no resonance, so the
    // expected output is silence. There is no slope to measure, hence the zero octave.
    add("bpStn12 silent", dfilter_kind::bp_stn12, 0, 0, [](double) { return Complex(0); }, 0, 0);
    // At half resonance the factor is 1.4 × (2 - 1.025) = 1.365. A two-pole band-pass falls by
    // only 6 dB per octave on each side.
    add("bpStn12", dfilter_kind::bp_stn12, 0, 0.5, [=](double f) { return 1.4 * (2 - kh) * svf(f, fc, kh).bp; }, 4000, 6);
    add("bp3Ler silent", dfilter_kind::bp_3ler, 0, 0, [](double) { return Complex(0); }, 0, 0);
    add("bp3Ler", dfilter_kind::bp_3ler, 0, 0.5, [=](double f) { return 2 * (2 - kh) * svf(f, fc, 0.8 * kh).bp; }, 4000, 6);
    add("semLpBpHp low", dfilter_kind::sem_lp_bp_hp, 0, 0, [=](double f) { return svf(f, fc, k0).lp; }, 4000, 12);
    add("semLpBpHp high", dfilter_kind::sem_lp_bp_hp, 1, 0, [=](double f) { return svf(f, fc, k0).hp; }, 125, 12);
    add("semLpBpHp band silent", dfilter_kind::sem_lp_bp_hp, 0.5, 0, [](double) { return Complex(0); }, 0, 0);
    add("semLpBpHp band", dfilter_kind::sem_lp_bp_hp, 0.5, 1, [=](double f) { return (2 - k1) * svf(f, fc, k1).bp; }, 4000, 6);
    // The low-pass and high-pass outputs are summed as complex numbers: at the cutoff they are
    // equal and opposite and cancel. Adding magnitudes would give a peak there instead.
    add("semLpNoHp notch", dfilter_kind::sem_lp_no_hp, 0.5, 0,
        [=](double f) { return svf(f, fc, k0).lp + svf(f, fc, k0).hp; }, 0, 0);
    // Ladder slopes are measured from 2 to 4 kHz, an octave lower than for the state-variable
    // kinds, since each stage's corner is at 500 Hz for this cutoff.
    add("lpLdr12", dfilter_kind::lp_ldr12, 0, 0, [=](double f) { return ladder(f, fc, 2, 0); }, 2000, 12);
    add("lpLdr24", dfilter_kind::lp_ldr24, 0, 0, [=](double f) { return ladder(f, fc, 4, 0); }, 2000, 24);
    // Half resonance means feedback 2.05 here. The divisor has a floor of 0.35, which applies in
    // this case because 1 / 3.05 = 0.328 is smaller, so the pass band settles at 0.328 / 0.35 =
    // 0.94 rather than at 1.
    add("lpLdr24 reso", dfilter_kind::lp_ldr24, 0, 0.5,
        [=](double f) { return ladder(f, fc, 4, 2.05) / std::max(0.35, 1 / 3.05); }, 2000, 24);
    // Here the normalisation, 0.481, exceeds the floor of 0.35 and cancels the loss in the loop
    // exactly, so the pass band stays at 1.
    add("lpFat12 reso", dfilter_kind::lp_fat12, 0, 0.5,
        [=](double f) { return input_gain(1.7) * ladder(f, fc, 2, 1.7) / std::max(0.35, normalisation(1.7)); }, 2000, 12);
    add("lpFat24", dfilter_kind::lp_fat24, 0, 0, [=](double f) { return ladder(f, fc, 4, 0); }, 2000, 24);
    add("lpFat24 reso", dfilter_kind::lp_fat24, 0, 0.5,
        [=](double f) { return input_gain(2.05) * ladder(f, fc, 4, 2.05) / std::max(0.35, normalisation(2.05)); }, 2000, 24);
    add("lpGate", dfilter_kind::lp_gate, 0, 0, [=](double f) { return ladder(f, fc, 4, 0); }, 2000, 24);
    add("lpMs20", dfilter_kind::lp_ms20, 0, 0, [=](double f) { return ladder(f, fc, 2, 0); }, 2000, 12);
    // This kind has a fixed gain of 1.2, which the constant-input test expects as well.
    add("lp3Ler", dfilter_kind::lp_3ler, 0, 0, [=](double f) { return 1.2 * ladder(f, fc, 4, 0); }, 2000, 24);
    // Two four-pole ladders in series, so the response is squared and the slope doubles to 48 dB
    // per octave.
    add("lp8Pole", dfilter_kind::lp_8pole, 0, 0, [=](double f) { return std::pow(ladder(f, fc, 4, 0), 2); }, 2000, 48);
    add("lp8Pole reso", dfilter_kind::lp_8pole, 0, 0.5,
        [=](double f) {
            // The two ladders have different feedback, 1.8 and 1.0, and each has its own input
            // gain, but only the first one's normalisation is divided out. The pass band is
            // therefore left at the second one's 1.2 / 2 = 0.6.
            return input_gain(1.8) * ladder(f, fc, 4, 1.8) * input_gain(1.0) * ladder(f, fc, 4, 1.0) /
                   std::max(0.35, normalisation(1.8));
        },
        2000, 48);
    // Twice the exponent of the ladder stages, so this pole's corner is at the cutoff itself and
    // not at half of it: p is about 0.877 and the coefficient 0.123.
    const double p = std::exp(-2 * pi * fc / rate);
    add("lp1Pole", dfilter_kind::lp_1pole, 0, 0, [=](double f) { return testing::one_pole(f, 1 - p, rate); }, 4000, 6);
    return cases;
}

// Measures each case at the cutoff and, where a slope is given, at both ends of the octave. The
// levels are held to the reference within 0.2 dB; the slope is checked separately against its
// nominal figure, so a reference that is wrong in the same way as the filter can still be caught.
TEST(DigitalFilter, GainAtCutoffAndStopBandSlope) {
    for (const ProbeCase& c : probe_cases()) {
        SCOPED_TRACE(c.name);
        const DigitalFilter f = tuned(c.kind, c.cutoff, c.resonance, c.morph);
        const double at_cutoff = gain_of(f, c.cutoff);
        const double expected = std::abs(c.reference(c.cutoff));
        // Silent bands and the notch have a reference of zero, or of rounding residue, whose
        // decibel value is minus infinity or meaningless. Those cases are held to an absolute
        // bound instead.
        if (expected < 1e-4) {
            EXPECT_LT(at_cutoff, 1e-4);
        } else {
            EXPECT_NEAR(db(at_cutoff), db(expected), 0.2);
        }
        if (c.stop_octave == 0) continue;
        // Both measurements start from the same untouched state, because gain_of works on a copy.
        const double lo = gain_of(f, c.stop_octave), hi = gain_of(f, 2 * c.stop_octave);
        EXPECT_NEAR(db(lo), db(std::abs(c.reference(c.stop_octave))), 0.2);
        EXPECT_NEAR(db(hi), db(std::abs(c.reference(2 * c.stop_octave))), 0.2);
        // The absolute difference lets rising and falling slopes share a positive nominal figure.
        // The allowance grows with the slope, since the octave is not yet on the asymptote: 1.7 dB
        // for 12 dB per octave, 5.3 dB for 48.
        EXPECT_NEAR(std::fabs(db(hi) - db(lo)), c.nominal_slope, 0.1 * c.nominal_slope + 0.5);
    }
}

TEST(DigitalFilter, NotchAndSilentBandPassWithoutResonance) {
    // The SEM notch sits at the cutoff and passes the rest.
    const DigitalFilter notch = tuned(dfilter_kind::sem_lp_no_hp, 1000, 0, 0.5);
    EXPECT_LT(db(gain_of(notch, 1000)), -60.0);
    EXPECT_GT(db(gain_of(notch, 100)), -0.5);
    EXPECT_GT(db(gain_of(notch, 10000)), -0.5);
    // The SEM band-pass and the plain band-passes are silent without resonance and grow with it.
    double last = 0.0;
    // The gain factor 2 - damping rises from 0.4875 to 1.95 over these resonances. Starting the
    // comparison from 0 also demands that the lowest one is audible at all.
    for (double rho : {0.25, 0.5, 1.0}) {
        const double g = gain_of(tuned(dfilter_kind::sem_lp_bp_hp, 1000, rho, 0.5), 1000);
        EXPECT_GT(g, last);
        last = g;
    }
}

// The cutoff picks a position in a row of five vowels and the morph picks the row. Each case
// checks the position the filter chose, then its gain at the three formants of the vowel expected
// there.
TEST(DigitalFilter, VowelFollowsCutoffAndMorph) {
    struct Case {
        float cutoff, morph;
        // The position within the row, not the number of the vowel: position 4 holds V5 in row 0
        // but V2 in row 2.
        std::uint64_t vowel_index;
        int vowel;  // 0..4 = V1..V5
    };
    const Case cases[] = {
        {10.0f, 0.0f, 0, 0},     // the floor puts the filter on the row's first vowel
        {20000.0f, 0.0f, 4, 4},  // 20 kHz on the fifth
        {20000.0f, 0.5f, 4, 1},  // row 2 ends on V2
        {180.0f, 0.25f, 1, 2},   // row 1, second position: V3
        {3000.0f, 1.0f, 3, 2},   // row 4 (V5 V1 V4 V3 V2), fourth position: V3
    };
    // Centre frequencies in Hz, one row for each vowel from V1 to V5.
    const double formants[5][3] = {
        {730, 1090, 2440}, {530, 1840, 2480}, {270, 2290, 3010}, {570, 840, 2410}, {300, 870, 2240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cutoff << " " << c.morph);
        DigitalFilter f = tuned(dfilter_kind::vowel, c.cutoff, 0.0, c.morph);
        EXPECT_EQ(f.vowel_index, c.vowel_index);
        const int vowel = c.vowel;
        // Three band-passes of 0 dB peak and Q 4 in parallel, weighted and amplified by 24.
        auto reference = [&](double freq) {
            Complex sum = 0;
            const double weights[3] = {1.0, 0.55, 0.3};
            for (int j = 0; j < 3; ++j) {
                // The frequency relative to the formant after warping. At w = 1 the real part of
                // the denominator vanishes and the quotient is exactly 1, so a band adds its full
                // weight at its own centre, plus the skirts of the other two.
                const double w = testing::warped(freq, formants[vowel][j], rate);
                sum += weights[j] * Complex(0, w / 4.0) / Complex(1 - w * w, w / 4.0);
            }
            return 24.0 * sum;
        };
        for (int j = 0; j < 3; ++j) {
            const double freq = formants[vowel][j];
            // A smaller sine than the default, because the bands are amplified by 24: the output
            // peaks near 2.4e-4 and stays in the linear range.
            EXPECT_NEAR(db(gain_of(f, freq, 1e-5)), db(std::abs(reference(freq))), 0.2) << freq;
        }
    }
    // More resonance narrows the formants: Q from 4 to 16.
    const DigitalFilter wide = tuned(dfilter_kind::vowel, 10, 0.0, 0.0);
    // These settings choose the first vowel, as in the first case above. The probe at 900 Hz lies
    // between its formants at 730 and 1090 Hz, where narrower bands let less through.
    const DigitalFilter narrow = tuned(dfilter_kind::vowel, 10, 1.0, 0.0);
    EXPECT_LT(gain_of(narrow, 900, 1e-5), gain_of(wide, 900, 1e-5));
    EXPECT_EQ(narrow.formant_q, 16.0f);
}

// Feeds a constant into the filters and looks at the value they settle to: low-pass outputs keep
// it, high-pass and band-pass outputs must lose it, and the notch keeps it through its low-pass
// part.
TEST(DigitalFilter, DirectCurrent) {
    struct Case {
        std::uint8_t kind;
        float morph;
        double gain;  // steady output / input for a small constant
    };
    const Case cases[] = {
        {dfilter_kind::sem_lp_bp_hp, 0.0f, 1.0}, {dfilter_kind::sem_lp_bp_hp, 0.5f, 0.0},
        {dfilter_kind::sem_lp_bp_hp, 1.0f, 0.0}, {dfilter_kind::sem_lp_no_hp, 0.5f, 1.0},
        {dfilter_kind::sem_lp_no_hp, 1.0f, 0.0}, {dfilter_kind::hp_ms20, 0.0f, 0.0},
        {dfilter_kind::hp_3ler, 0.0f, 0.0},      {dfilter_kind::hp_stn12, 0.0f, 0.0},
        {dfilter_kind::bp_3ler, 0.0f, 0.0},      {dfilter_kind::bp_stn12, 0.0f, 0.0},
        {dfilter_kind::lp_ldr12, 0.0f, 1.0},     {dfilter_kind::lp_ldr24, 0.0f, 1.0},
        {dfilter_kind::lp_fat12, 0.0f, 1.0},     {dfilter_kind::lp_fat24, 0.0f, 1.0},
        {dfilter_kind::lp_gate, 0.0f, 1.0},      {dfilter_kind::lp_ms20, 0.0f, 1.0},
        {dfilter_kind::lp_3ler, 0.0f, 1.2},      {dfilter_kind::lp_stn12, 0.0f, 1.0},
        {dfilter_kind::lp_1pole, 0.0f, 1.0},     {dfilter_kind::lp_8pole, 0.0f, 1.0},
        {dfilter_kind::vowel, 0.0f, 0.0},
    };
    for (const Case& c : cases) {
        // The second pass repeats the blocking test with resonance, where a band-pass is no longer
        // silent by its gain factor and has to reject the constant by its response.
        for (double rho : {0.0, 0.7}) {
            DigitalFilter f = tuned(c.kind, 500, rho, c.morph);
            const bool passes = c.gain > 0.0;
            float y = 0.0f;
            // Two seconds at 48 kHz, long enough for the start-up transient of a 500 Hz filter to
            // die away before the last output is judged.
            for (int i = 0; i < 2 * 48000; ++i) y = dfilter_process(f, 0.001f);
            if (passes) {
                EXPECT_GT(y, 0.0001f) << int(c.kind) << " " << rho;  // resonance may lower the pass band
                // The table's gains hold without resonance only: feedback lowers a ladder's pass
                // band, for example to 0.6 for the eight-pole kind at half resonance.
                if (rho == 0.0) {
                    EXPECT_NEAR(y / 0.001, c.gain, 0.005) << int(c.kind);
                }
            } else {
                // Against an input of 0.001 this bound is 80 dB down, which leaves room for
                // rounding residue in the memories.
                EXPECT_LT(std::fabs(y), 1e-7f) << int(c.kind) << " " << rho;
            }
        }
    }
}

TEST(DigitalFilter, GateKindPushesQuietSignalsDown) {
    // Full resonance: a steady |s4| of 0.1 comes out at 0.28 of it, a nearly full one almost
    // unchanged. The constant input that holds s4 at s solves the ladder's steady state.
    const DigitalFilter probe = [] {
        DigitalFilter f = tuned(dfilter_kind::lp_gate, 2000, 1.0, 0.0);
        // One sample of silence, so that coef_a has been computed for this cutoff before it is
        // read below, without exciting the ladder.
        dfilter_process(f, 0.0f);
        return f;
    }();
    const double a = probe.coef_a, a4 = a * a * a * a, k = 3.0;
    for (double s : {0.1, 0.999}) {
        // In the steady state every stage rests at s, so the saturated ladder input tanh(u) must
        // be s, giving u = atanh(s). The zero-delay solution is u·(1 + k·a4) = gain·x - k·(1 -
        // a4)·s, where (1 - a4)·s is what the memories add to the fourth stage's output. Solving
        // that for x gives this line.
        const double x = (std::atanh(s) * (1 + k * a4) + k * s * (1 - a4)) / input_gain(k);
        DigitalFilter f = probe;
        float y = 0.0f;
        for (int i = 0; i < 48000; ++i) y = dfilter_process(f, static_cast<float>(x));
        // Confirms that the ladder has reached the intended level before the output is judged. The
        // allowance is 1.1e-3 at s = 0.1 and about 0.01 near full scale.
        EXPECT_NEAR(f.ladder[3], s, 1e-4 * (1 + 100 * s));
        // For s = 0.1 this is 0.1 × (1 - 0.72) = 0.028; for 0.999 it is 0.9982.
        EXPECT_NEAR(y, s * (1 - 0.8 * (1 - s)), 2e-3) << s;
    }
}

TEST(DigitalFilter, OnePoleIgnoresResonanceAndMorph) {
    DigitalFilter a = tuned(dfilter_kind::lp_1pole, 800, 0.0, 0.0);
    DigitalFilter b = tuned(dfilter_kind::lp_1pole, 800, 1.0, 0.9);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int i = 0; i < 1000; ++i) {
        const float x = noise(rng);
        // Exact equality, since neither control may enter this kind's arithmetic even by a
        // rounding step.
        ASSERT_EQ(dfilter_process(a, x), dfilter_process(b, x)) << i;
    }
}

TEST(DigitalFilter, DrivePositionAndLevel) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> input(2000);
    for (float& x : input) x = noise(rng);

    // "post" without drive (or at most 0.0001) changes nothing.
    for (float drive : {0.0f, 0.0001f}) {
        DigitalFilter pre = tuned(dfilter_kind::lp_ldr24, 2000, 0.3, 0.0);
        pre.drive = drive;
        // Copied after the drive is set, so both filters start from the same state and differ in
        // the drive position alone.
        DigitalFilter post = pre;
        post.post = true;
        for (float x : input) ASSERT_EQ(dfilter_process(pre, x), dfilter_process(post, x));
    }
    // With drive, "post" shapes the filter's output once more, the same way as its input.
    DigitalFilter pre = tuned(dfilter_kind::lp_ldr24, 2000, 0.3, 0.0);
    pre.drive = 0.5f;
    DigitalFilter post = pre;
    post.post = true;
    for (float drive : {0.5f, 0.9f}) {  // a new drive takes effect at once
        pre.drive = post.drive = drive;
        // The shaper steepens with the drive: b is 4 at 0.5 and 6.4 at 0.9. The drive fields are
        // written without a set-up call between the two rounds, so anything the filter derives
        // from the drive has to follow the field.
        const float b = 6.0f * drive + 1.0f;
        const float norm = 0.35f * std::tanh(b) + 0.65f;
        for (float x : input) {
            const float y = dfilter_process(pre, x);
            // The second shaping lies after the filter and does not feed back into it, so both
            // filters hold the same memories and pre's output y is what post had before shaping.
            // The comparison allows a few units in the last place because the expected value is
            // computed separately.
            ASSERT_FLOAT_EQ(dfilter_process(post, x), std::tanh(b * y) / norm);
        }
    }
    // Output level multiplies, and a level setting of 64 is unity.
    DigitalFilter unity = tuned(dfilter_kind::lp_stn12, 2000, 0.0, 0.0);
    DigitalFilter doubled = unity;
    doubled.out_level = 2.0f;
    // Exact comparison is right here, since doubling a float that does not overflow involves no
    // rounding.
    for (float x : input) ASSERT_EQ(dfilter_process(doubled, x), 2.0f * dfilter_process(unity, x));
    DigitalFilterSettings s;
    s.level = 64.0f;
    EXPECT_EQ(make_digital_filter(s, 48000.0f).out_level, 1.0f);
    s.level = 128.0f;
    EXPECT_EQ(make_digital_filter(s, 48000.0f).out_level, 2.0f);
}

// Follows the conversion from settings to filter fields: resonance and drive are divided by 128,
// the level by 64, and the cutoff is exponential, 20 × 1000^(setting / 128) Hz.
TEST(DigitalFilter, BuiltFromSettings) {
    DigitalFilterSettings s;
    s.kind = dfilter_kind::lp_ldr24;
    s.morph_drive = 192.0f;  // drive 1.5: held to 1, morph held to 1 by the set-up
    s.cutoff = 64.0f;
    s.reso = 32.0f;
    s.level = 32.0f;
    s.drive_post = true;
    const DigitalFilter f = make_digital_filter(s, 48000.0f);
    EXPECT_EQ(f.kind, dfilter_kind::lp_ldr24);
    EXPECT_EQ(f.drive, 1.0f);
    EXPECT_TRUE(f.post);
    EXPECT_EQ(f.out_level, 0.5f);
    EXPECT_NEAR(f.cutoff, 20.0f * std::sqrt(1000.0f), 0.01f);  // about 632 Hz
    EXPECT_EQ(f.resonance, 0.25f);
    EXPECT_EQ(f.morph, 1.0f);
    EXPECT_EQ(f.sample_rate, 48000.0f);

    // Kinds outside 2..16 take no drive; the cutoff setting 128 and above is 20 kHz.
    s.kind = dfilter_kind::sem_lp_bp_hp;
    // The drive setting of 192 from above is still in place, so the zero drive below comes from
    // the kind and not from the settings. The cutoff is deliberately past the end of its scale.
    s.cutoff = 300.0f;
    const DigitalFilter sem = make_digital_filter(s, 48000.0f);
    EXPECT_EQ(sem.drive, 0.0f);
    EXPECT_EQ(sem.cutoff, 20000.0f);
    // The cutoff is held below 0.49 × the rate.
    EXPECT_FLOAT_EQ(make_digital_filter(s, 22050.0f).cutoff, 0.49f * 22050.0f);

    // New settings keep the memories unless the kind changes.
    DigitalFilter running = make_digital_filter(s, 48000.0f);
    // Fills the memories, so that keeping them and clearing them can be told apart below.
    for (int i = 0; i < 100; ++i) dfilter_process(running, 0.5f);
    const auto memories = running.svf;
    s.reso = 100.0f;
    dfilter_apply_settings(running, s);
    EXPECT_EQ(running.svf, memories);
    EXPECT_FLOAT_EQ(running.resonance, 100.0f / 128.0f);
    s.kind = dfilter_kind::lp_stn12;
    dfilter_apply_settings(running, s);
    // Old memories would otherwise sound through the new kind, so a change of kind has to start
    // from zero.
    EXPECT_EQ(running.svf, (std::array<float, 2>{}));
    EXPECT_EQ(running.kind, dfilter_kind::lp_stn12);
}

TEST(DigitalFilter, ExtremesStayFinite) {
    // Full resonance with ±1e5 input, at the ends of the cutoff range, with and without drive.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-1e5f, 1e5f);
    for (std::uint8_t kind = 0; kind < dfilter_kind_count; ++kind) {
        for (float morph : {0.0f, 0.5f, 1.0f}) {
            for (float cutoff : {10.0f, 1000.0f, 0.49f * 48000.0f}) {
                for (bool driven : {false, true}) {
                    DigitalFilter f = tuned(kind, cutoff, 1.0, morph);
                    // Written straight into the fields, so the shaper is on for every kind,
                    // including those that get no drive from their settings.
                    f.drive = driven ? 1.0f : 0.0f;
                    f.post = driven;
                    for (int i = 0; i < 6000; ++i) {
                        // Blocks of 37 samples at +1e5 alternate with blocks that are -1e5 for two
                        // samples of three and noise on the third. Samples 0 to 36 are the mixed
                        // kind, 37 to 73 the constant one. This gives both long pushes to one side
                        // and full-scale jumps.
                        const float x = (i / 37) % 2 ? 1e5f : (i % 3 ? -1e5f : noise(rng));
                        const float y = dfilter_process(f, x);
                        ASSERT_TRUE(std::isfinite(y)) << int(kind) << " " << morph << " " << cutoff << " " << i;
                    }
                    // Then ringing at full resonance dies away or stays bounded.
                    for (int i = 0; i < 6000; ++i) ASSERT_TRUE(std::isfinite(dfilter_process(f, 0.0f)));
                }
            }
        }
    }
}

TEST(DigitalFilter, NonFiniteControlsAndInputs) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (std::uint8_t kind = 0; kind < dfilter_kind_count; ++kind) {
        for (float bad : {nan, inf, -inf}) {
            DigitalFilter f = fresh_digital_filter(kind, 48000.0f);
            dfilter_setup(f, bad, bad, bad);
            // Checked right after the set-up, since a non-finite control that got into the fields
            // would reach the coefficients and then stay in the memories.
            EXPECT_TRUE(std::isfinite(f.cutoff) && std::isfinite(f.resonance) && std::isfinite(f.morph)) << int(kind);
            for (int i = 0; i < 100; ++i) ASSERT_TRUE(std::isfinite(dfilter_process(f, 0.5f))) << int(kind) << " " << bad;
            // A non-finite sample must not break anything beyond its own output.
            dfilter_process(f, bad);
        }
    }
}

// A filter that keeps its state-variable coefficients while g and the damping stand still, and
// whose set-up returns at once when its arguments repeat, gives the samples of one that sets up
// and computes them afresh every sample, through held, moving, switching and non-finite or
// denormal controls and kind changes.
TEST(DigitalFilter, KeptCoefficientsGiveTheFreshlyComputedSamples) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    DigitalFilterSettings settings;
    settings.kind = dfilter_kind::sem_lp_bp_hp;
    DigitalFilter kept = make_digital_filter(settings, static_cast<float>(rate));
    DigitalFilter fresh = kept;
    for (int i = 0; i < 72000; ++i) {
        // Also true at sample 0, so the kind is replaced before the first sample is processed.
        // Each kind then holds for 4000 samples.
        if (i % 4000 == 0) {
            settings.kind = static_cast<std::uint8_t>((i / 4000) % dfilter_kind_count);
            dfilter_apply_settings(kept, settings);
            dfilter_apply_settings(fresh, settings);
        }
        // Held, moving cutoff, moving resonance and morph, NaN, each argument switching between
        // two values on its own period (so one changes alone), infinities, denormals.
        const int phase = (i / 250) % 8;
        const bool odd = i % 2 != 0;
        // Argument j switches at the samples i with i % 3 == j + 1 (mod 3): one at a time.
        auto flipped = [i](int j) { return (i + 2 - j) / 3 % 2 != 0; };
        const float step = static_cast<float>(i % 250);
        float cutoff = 1500.0f, resonance = 0.6f, morph = 0.4f;
        if (phase == 1) cutoff = 200.0f + step * 30.0f;
        if (phase == 2) resonance = morph = step / 250.0f;
        // NaN compares unequal to itself, so a repeat cannot be recognised by value; whichever way
        // the set-up goes, both filters must end up with the same fields.
        if (phase == 3) cutoff = resonance = morph = nan;
        if (phase == 4) {
            // The cutoff changes at samples 1, 4, 7 and so on, the resonance at 2, 5, 8 and the
            // morph at 3, 6, 9. A set-up that missed a change in just one argument would keep an
            // old value and differ from the fresh filter.
            cutoff = flipped(0) ? 300.0f : 9000.0f;
            resonance = flipped(1) ? 0.1f : 0.9f;
            morph = flipped(2) ? 0.05f : 0.95f;
        }
        if (phase == 5) cutoff = resonance = morph = odd ? inf : -inf;
        if (phase == 6) cutoff = resonance = morph = odd ? 1e-40f : -1e-41f;
        dfilter_setup(kept, cutoff, resonance, morph);
        // Forgets the remembered arguments, so the next set-up cannot return early. This must come
        // before the call.
        fresh.setup_args = {};
        dfilter_setup(fresh, cutoff, resonance, morph);
        // Drops the kept coefficients between the set-up and the sample, so that processing has to
        // compute them again.
        fresh.svf_coefficients = {};
        ASSERT_EQ(std::bit_cast<std::uint32_t>(kept.cutoff), std::bit_cast<std::uint32_t>(fresh.cutoff));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(kept.resonance), std::bit_cast<std::uint32_t>(fresh.resonance));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(kept.morph), std::bit_cast<std::uint32_t>(fresh.morph));
        const float x = 0.5f * noise(rng);
        const float a = dfilter_process(kept, x);
        const float b = dfilter_process(fresh, x);
        // Bits are compared so that even the sign of a zero counts; two NaNs pass whatever their
        // payloads.
        ASSERT_TRUE(std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (a != a && b != b))
            << "kind " << int(settings.kind) << " sample " << i;
    }
}

// The stereo entry against two single-channel calls, bit for bit in the outputs and in what each
// filter keeps: every kind, with the two channels set alike (held, moving, driven with the drive
// repeated after the filter) and unlike in each field the lanes share, with kinds that differ,
// and through denormal, huge and non-finite inputs.
TEST(DigitalFilter, PairGivesTheTwoSingleChannelSamples) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {1e-40f, -1e-39f, 0.0f, -0.0f, 3e4f, -1e6f, inf, nan};
    auto same = [](float a, float b) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (a != a && b != b);
    };
    // Compares the memories together with the cached coefficients and drive normalisation. A wrong
    // cache might not show in the current sample but would in a later one.
    auto kept_alike = [&](const DigitalFilter& a, const DigitalFilter& b) {
        const float fa[] = {a.svf[0], a.svf[1], a.coef_g, a.coef_a, a.coef_cutoff, a.drive_norm, a.drive_norm_for,
                            a.svf_coefficients.g, a.svf_coefficients.d, a.svf_coefficients.c1, a.svf_coefficients.c2,
                            a.svf_coefficients.c3, a.ladder[0], a.ladder[1], a.ladder[2], a.ladder[3],
                            a.ladder2[0], a.ladder2[1], a.ladder2[2], a.ladder2[3]};
        const float fb[] = {b.svf[0], b.svf[1], b.coef_g, b.coef_a, b.coef_cutoff, b.drive_norm, b.drive_norm_for,
                            b.svf_coefficients.g, b.svf_coefficients.d, b.svf_coefficients.c1, b.svf_coefficients.c2,
                            b.svf_coefficients.c3, b.ladder[0], b.ladder[1], b.ladder[2], b.ladder[3],
                            b.ladder2[0], b.ladder2[1], b.ladder2[2], b.ladder2[3]};
        for (std::size_t j = 0; j < std::size(fa); ++j)
            if (!same(fa[j], fb[j])) return false;
        return true;
    };
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (std::uint8_t kind = 0; kind < dfilter_kind_count; ++kind) {
        // First both channels have the same kind, then two that differ, so both like and unlike
        // pairs are covered for each kind.
        for (const std::uint8_t other : {kind, static_cast<std::uint8_t>((kind + 3) % dfilter_kind_count)}) {
            DigitalFilterSettings settings;
            settings.kind = kind;
            DigitalFilter pair_left = make_digital_filter(settings, static_cast<float>(rate));
            DigitalFilter one_left = pair_left;
            settings.kind = other;
            DigitalFilter pair_right = make_digital_filter(settings, static_cast<float>(rate));
            DigitalFilter one_right = pair_right;
            for (int i = 0; i < 4500; ++i) {
                // Alike and held, alike with a moving cutoff, alike driven and repeated after the
                // filter; then unlike in cutoff, resonance, morph, drive, level, drive position.
                const int phase = (i / 500) % 9;
                const float step = static_cast<float>(i % 500);
                float cutoff = 1200.0f, resonance = 0.7f, morph = 0.3f, drive = 0.3f, level = 1.0f;
                // Post is on in phases 6 to 8, where drive, level and drive position differ
                // between the channels; phase 2 has it with the channels alike.
                bool post = phase == 2 || phase >= 6;
                if (phase == 1) cutoff = 200.0f + 20.0f * step;
                float right_cutoff = phase == 3 ? 1300.0f : cutoff;
                float right_resonance = phase == 4 ? 0.2f : resonance;
                float right_morph = phase == 5 ? 0.8f : morph;
                float right_drive = phase == 6 ? 0.6f : phase == 0 ? 0.0f : drive;
                if (phase == 0) drive = 0.0f;
                float right_level = phase == 7 ? 0.5f : level;
                bool right_post = phase == 8 ? false : post;
                // The paired filter and its single-channel twin get the same field writes and the
                // same set-up, so any difference afterwards comes from the processing call.
                for (DigitalFilter* f : {&pair_left, &one_left}) {
                    f->drive = drive;
                    f->out_level = level;
                    f->post = post;
                    dfilter_setup(*f, cutoff, resonance, morph);
                }
                for (DigitalFilter* f : {&pair_right, &one_right}) {
                    f->drive = right_drive;
                    f->out_level = right_level;
                    f->post = right_post;
                    dfilter_setup(*f, right_cutoff, right_resonance, right_morph);
                }
                float l = 0.5f * noise(rng);
                float r = 0.5f * noise(rng);
                // Specials near each phase's end, one channel at a time; a NaN state starts afresh.
                if (i % 500 >= 480) (i % 2 != 0 ? l : r) = specials[(i / 2) % std::size(specials)];
                // The single calls come first, because the pair call overwrites l and r with its
                // outputs.
                const float expected_left = dfilter_process(one_left, l);
                const float expected_right = dfilter_process(one_right, r);
                dfilter_process_pair(pair_left, pair_right, l, r);
                ASSERT_TRUE(same(l, expected_left) && same(r, expected_right))
                    << "kind " << int(kind) << "/" << int(other) << " sample " << i;
                ASSERT_TRUE(kept_alike(pair_left, one_left) && kept_alike(pair_right, one_right))
                    << "kind " << int(kind) << "/" << int(other) << " sample " << i;
                // After an infinity or NaN the memories may stay non-finite, and later comparisons
                // would then only match NaN with NaN. New filters give the next phase finite
                // states to compare.
                if (i % 500 == 499) {
                    settings.kind = kind;
                    pair_left = one_left = make_digital_filter(settings, static_cast<float>(rate));
                    settings.kind = other;
                    pair_right = one_right = make_digital_filter(settings, static_cast<float>(rate));
                }
            }
        }
    }
}

// The pair over a run of frames whose settings hold against the pair frame by frame, bit for bit
// in the outputs and the states: every kind, the channels alike or of kinds that differ, undriven
// and driven, with the settings moved between runs of 1, 2, 63 and 64 frames, through denormal,
// huge and non-finite inputs.
TEST(DigitalFilter, PairFramesGiveThePairFrameByFrame) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {1e-40f, -0.0f, 3e4f, -1e6f, std::numeric_limits<float>::infinity(), nan};
    auto same = [](float a, float b) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (a != a && b != b);
    };
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    // A single frame and a pair of frames stand between long runs, so the states left by one
    // length are picked up by another.
    constexpr std::size_t runs[] = {64, 1, 63, 2, 64, 64};
    for (std::uint8_t kind = 0; kind < dfilter_kind_count; ++kind) {
        for (const std::uint8_t other : {kind, static_cast<std::uint8_t>((kind + 5) % dfilter_kind_count)}) {
            for (const float drive : {0.0f, 0.4f}) {
                DigitalFilterSettings settings;
                settings.kind = kind;
                DigitalFilter run_left = make_digital_filter(settings, static_cast<float>(rate));
                settings.kind = other;
                DigitalFilter run_right = make_digital_filter(settings, static_cast<float>(rate));
                DigitalFilter frame_left = run_left;
                DigitalFilter frame_right = run_right;
                for (std::size_t r = 0; r < 3 * std::size(runs); ++r) {
                    const std::size_t n = runs[r % std::size(runs)];
                    // Changes between runs and holds within one, as the run entry requires; it
                    // climbs from 300 Hz to 12.2 kHz over the 18 runs.
                    const float cutoff = 300.0f + 700.0f * static_cast<float>(r);
                    for (DigitalFilter* f : {&run_left, &run_right, &frame_left, &frame_right}) {
                        f->drive = drive;
                        f->post = r % 2 == 0;
                        dfilter_setup(*f, cutoff, 0.2f + 0.1f * static_cast<float>(r % 7), 0.4f);
                    }
                    std::vector<float> l(n), rr(n);
                    for (std::size_t i = 0; i < n; ++i) {
                        l[i] = 0.5f * noise(rng);
                        rr[i] = 0.5f * noise(rng);
                    }
                    // Run 8 has 63 frames and only its last left sample is replaced, by a value
                    // that depends on the kind. What it leaves in the memories is then carried
                    // through the nine runs that follow.
                    if (r == std::size(runs) + 2) l[n - 1] = specials[kind % std::size(specials)];
                    // Copies taken before either side runs, since both entries work in place.
                    std::vector<float> expected_l = l, expected_r = rr;
                    for (std::size_t i = 0; i < n; ++i)
                        dfilter_process_pair(frame_left, frame_right, expected_l[i], expected_r[i]);
                    dfilter_process_pair_frames(run_left, run_right, l.data(), rr.data(), n);
                    for (std::size_t i = 0; i < n; ++i)
                        ASSERT_TRUE(same(l[i], expected_l[i]) && same(rr[i], expected_r[i]))
                            << "kind " << int(kind) << "/" << int(other) << " drive " << drive << " run " << r
                            << " frame " << i;
                    ASSERT_TRUE(same(run_left.svf[0], frame_left.svf[0]) && same(run_left.svf[1], frame_left.svf[1]) &&
                                same(run_right.svf[0], frame_right.svf[0]) &&
                                same(run_right.svf[1], frame_right.svf[1]))
                        << "kind " << int(kind) << "/" << int(other) << " run " << r;
                }
            }
        }
    }
}

// dfilter_process_pair_cutoffs against a set-up of each frame's cutoff and the pair, frame by
// frame: every kind, alike channels and channels of kinds that differ, undriven and driven, with
// cutoffs that sweep, stand, repeat a frame's value, leave the range and turn NaN, over runs
// shorter and longer than its columns; then one more frame each, to show the caches left agree.
TEST(DigitalFilter, PairCutoffsGiveTheSetUpAndPairFrameByFrame) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto same = [](float a, float b) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (a != a && b != b);
    };
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    constexpr std::size_t runs[] = {64, 1, 2, 63, 65, 130, 5};
    for (std::uint8_t kind = 0; kind < dfilter_kind_count; ++kind) {
        for (const std::uint8_t other : {kind, static_cast<std::uint8_t>((kind + 7) % dfilter_kind_count)}) {
            // Covers drive off and on, each with a resonance that holds and one that moves from
            // frame to frame.
            for (const auto& [drive, resonance_moves] : {std::pair{0.0f, false}, std::pair{0.3f, false},
                                                        std::pair{0.0f, true}, std::pair{0.3f, true}}) {
                DigitalFilterSettings settings;
                settings.kind = kind;
                DigitalFilter run_left = make_digital_filter(settings, static_cast<float>(rate));
                settings.kind = other;
                DigitalFilter run_right = make_digital_filter(settings, static_cast<float>(rate));
                for (DigitalFilter* f : {&run_left, &run_right}) f->drive = drive;
                DigitalFilter frame_left = run_left;
                DigitalFilter frame_right = run_right;
                float sweep = 40.0f;
                for (std::size_t r = 0; r < std::size(runs); ++r) {
                    const std::size_t n = runs[r];
                    // With a held resonance the whole column has one value, 0.97 or 0.3 by turns,
                    // so the frame-by-frame reference can read the same column.
                    std::vector<float> hz(n), l(n), rr(n), resonance(n, r % 2 == 0 ? 0.97f : 0.3f);
                    // Every fifth value repeats the one before, so that resonance and cutoff
                    // sometimes stand still separately. Run 2 is left constant although it is
                    // passed as a moving column.
                    for (std::size_t i = 0; resonance_moves && r != 2 && i < n; ++i)
                        resonance[i] = i % 5 == 2 && i > 0 ? resonance[i - 1] : 0.2f + 0.8f * std::fabs(noise(rng));
                    if (resonance_moves && r == 4) resonance[n / 3] = nan;
                    if (resonance_moves && r == 5) resonance[1] = 1.5f;
                    for (std::size_t i = 0; i < n; ++i) {
                        // Grows by 1.3 % a frame from 40 Hz to roughly 1.26 kHz over all runs.
                        sweep *= r == 3 ? 1.0f : 1.013f;  // one run stands still
                        hz[i] = i % 9 == 4 && i > 0 ? hz[i - 1] : sweep;
                        l[i] = 0.5f * noise(rng);
                        rr[i] = 0.5f * noise(rng);
                    }
                    if (r == 4) hz[n / 2] = nan;
                    // Placed on the last frame, so the run ends with an out-of-range cutoff and
                    // the extra frame below works from what that leaves behind.
                    if (r == 5) hz[n - 1] = 1e6f;
                    std::vector<float> expected_l = l, expected_r = rr;
                    for (std::size_t i = 0; i < n; ++i) {
                        // The reference: a full set-up for each frame, then one paired sample. The
                        // entry under test has to match this order, with each cutoff in force for
                        // its own frame.
                        dfilter_setup(frame_left, hz[i], resonance[i], 0.6f);
                        dfilter_setup(frame_right, hz[i], resonance[i], 0.6f);
                        dfilter_process_pair(frame_left, frame_right, expected_l[i], expected_r[i]);
                    }
                    // The step of 0 makes the entry read the first resonance for every frame,
                    // which is correct only because that column is constant; a step of 1 walks
                    // along it.
                    dfilter_process_pair_cutoffs(run_left, run_right, hz.data(), resonance.data(), resonance_moves ? 1 : 0,
                                                 0.6f, l.data(), rr.data(), n);
                    for (std::size_t i = 0; i < n; ++i)
                        ASSERT_TRUE(same(l[i], expected_l[i]) && same(rr[i], expected_r[i]))
                            << "kind " << int(kind) << "/" << int(other) << " drive " << drive << " resonance "
                            << (resonance_moves ? "moves" : "holds") << " run " << r << " frame " << i;
                    // Two equal pairs of inputs, as the calls overwrite them. There is no set-up
                    // in between, so the frame runs on the coefficients and memories the run left.
                    float a = 0.25f, b = -0.25f, c = 0.25f, d = -0.25f;
                    dfilter_process_pair(run_left, run_right, a, b);
                    dfilter_process_pair(frame_left, frame_right, c, d);
                    ASSERT_TRUE(same(a, c) && same(b, d)) << "kind " << int(kind) << "/" << int(other) << " run " << r;
                    ASSERT_TRUE(same(run_left.cutoff, frame_left.cutoff) && same(run_left.coef_g, frame_left.coef_g) &&
                                same(run_right.coef_g, frame_right.coef_g) &&
                                same(run_right.coef_a, frame_right.coef_a) &&
                                same(run_left.coef_a, frame_left.coef_a) && same(run_left.resonance, frame_left.resonance) &&
                                same(run_left.svf_coefficients.c1, frame_left.svf_coefficients.c1) &&
                                same(run_left.svf_coefficients.d, frame_left.svf_coefficients.d) &&
                                same(run_right.svf_coefficients.c3, frame_right.svf_coefficients.c3) &&
                                same(run_left.svf[0], frame_left.svf[0]) && same(run_right.svf[1], frame_right.svf[1]))
                        << "kind " << int(kind) << "/" << int(other) << " run " << r;
                }
            }
        }
    }
}

TEST(DigitalFilter, ProcessAllocatesNothing) {
    // Filled before the counter exists, because growing the vector allocates.
    std::vector<DigitalFilter> filters;
    for (std::uint8_t kind = 0; kind < dfilter_kind_count; ++kind) filters.push_back(tuned(kind, 1000, 0.5, 0.5));
    testsupport::CountAllocations count;
    for (DigitalFilter& f : filters) {
        for (int i = 0; i < 100; ++i) {
            // The cutoff moves on every sample, so the set-up does its full work inside the
            // counted stretch instead of returning early on repeated arguments.
            dfilter_setup(f, 1000.0f + static_cast<float>(i), 0.5f, 0.5f);
            dfilter_process(f, 0.1f);
        }
    }
    EXPECT_EQ(count.allocations(), 0u);
}

}  // namespace
}  // namespace tamberline::engine
