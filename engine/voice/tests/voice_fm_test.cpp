/*
 * Checks the six-operator FM sample functions against results worked out independently: formulas,
 * envelopes and phases summed by hand, and a plain loop that recomputes operators until their
 * inputs settle. An array of Op becomes a PatchOscillator, and that a started FmOperatorSet that
 * the sample calls then step. The comparison tests copy a started set before its first sample and
 * step both copies at the same frequencies. A release, a retrigger or new settings must go to both
 * copies between the same two samples, since phases, envelopes and last sines carry over from
 * sample to sample. Those comparisons are of bits, so a change in the order of float operations
 * can fail them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/voice/fm_operators.hpp"
#include "engine/tables/sine_table.hpp"

namespace tamberline::engine {
namespace {

// Sets are made for this rate and the phases kept by hand are divided by it, so the two step
// alike. It also turns the envelope times below into samples: 0.0001 s is 4.41 samples.
constexpr float rate = 44100.0f;

// Operator settings in the order the tests' positional Op{...} lists rely on: ratio, level,
// attack, decay, sustain, release, times in seconds. The default level of 0 keeps an operator
// silent unless a test raises it.
struct Op {
    float ratio = 1.0f;
    float level = 0.0f;
    float attack = 0.002f;
    float decay = 0.3f;
    float sustain = 0.5f;
    float release = 0.3f;
};

// Writes the settings in the layout the operators read: the feedback in special_params[0], then
// seven parameters an operator, found through fm_operator_param. The algorithm counts from 0 and
// is passed on unchecked, so a test can hand over a code past the table. Detune has no field in Op
// and is set to 0 here; a test that needs it writes parameter 1 afterwards.
PatchOscillator fm_settings(std::uint8_t algorithm, float feedback, const std::array<Op, 6>& ops) {
    PatchOscillator osc = default_patch_oscillator(7);
    osc.variant = algorithm;
    osc.special_params[0] = feedback;
    for (std::size_t k = 0; k < 6; ++k) {
        osc.special_params[fm_operator_param(k, 0)] = ops[k].ratio;
        osc.special_params[fm_operator_param(k, 1)] = 0.0f;
        osc.special_params[fm_operator_param(k, 2)] = ops[k].level;
        osc.special_params[fm_operator_param(k, 3)] = ops[k].attack;
        osc.special_params[fm_operator_param(k, 4)] = ops[k].decay;
        osc.special_params[fm_operator_param(k, 5)] = ops[k].sustain;
        osc.special_params[fm_operator_param(k, 6)] = ops[k].release;
    }
    return osc;
}

// Making the set fills in its settings and the reset starts the note, with phases at 0, so the
// first sample is taken one phase step in. The set comes back by value, and copying it before any
// sample gives a reference in the same state.
FmOperatorSet started(const PatchOscillator& settings) {
    FmOperatorSet set;
    make_fm_operators(set, settings, rate);
    reset_fm_operators(set);
    return set;
}

// Algorithm 31 makes all six operators carriers without modulators, and the codes 32 and 200 past
// it are expected to sound the same.
TEST(FmOperators, AllCarriersAreSixEnvelopedSinesFromTheSineTable) {
    std::array<Op, 6> ops;
    const float ratios[] = {0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 7.0f};
    const float levels[] = {0.9f, 0.3f, 0.6f, 0.2f, 0.75f, 0.4f};
    for (std::size_t k = 0; k < 6; ++k) ops[k] = Op{ratios[k], levels[k], 0.001f * (k + 1), 0.05f, 0.3f, 0.1f};
    for (std::uint8_t algorithm : {31, 32, 200}) {
        SCOPED_TRACE(int(algorithm));
        const PatchOscillator settings = fm_settings(algorithm, 0.0f, ops);
        FmOperatorSet set = started(settings);

        // The reference: six envelopes and phases of their own, summed by hand.
        std::array<Envelope, 6> envs;
        // Phases start at 0 and are stepped before the sine is read, as in the set; reading first
        // would put the sum one sample behind.
        std::array<float, 6> phases{};
        for (std::size_t k = 0; k < 6; ++k) {
            EnvelopeSettings e;
            e.attack = ops[k].attack;
            e.decay = ops[k].decay;
            e.sustain = ops[k].sustain;
            e.release = ops[k].release;
            e.sample_rate = rate;
            envs[k] = make_envelope(e);
            envelope_start(envs[k], 1.0f);
        }
        const float f = 220.0f;
        for (int n = 0; n < 4000; ++n) {
            float expected = 0.0f;
            for (std::size_t k = 0; k < 6; ++k) {
                const float env = envelope_step(envs[k]);
                // The 1.0f stands where the detune factor goes in the set's own product. The
                // largest step is 7 * 220 / 44100, about 0.035 of a cycle, so the wrap takes off
                // one whole cycle at most.
                phases[k] += ops[k].ratio * f * 1.0f / rate;
                if (phases[k] >= 1.0f) phases[k] -= std::floor(phases[k]);
                // Each operator gives half its level at full envelope. The levels add up to 3.15,
                // so the sum stays within 1.575 and the clamp at 2 cannot hide a difference.
                expected += ops[k].level * 0.5f * sine_lookup(phases[k]) * env;
            }
            ASSERT_FLOAT_EQ(fm_sample(set, f, false), expected) << n;
        }
    }
}

// Checks the modulation depth and that a carrier hears its modulator's sine of the same sample,
// not of the one before.
TEST(FmOperators, OneModulatorMatchesItsClosedForm) {
    // Algorithm 31: operator 6 modulates operator 5; the others are silent carriers.
    std::array<Op, 6> ops;
    const float modulator_level = 0.8f;
    // A sustain of 1 makes the decay a flat line, so once the attack is over both envelopes stay
    // at 1 and drop out of the formula.
    ops[4] = Op{1.0f, 1.0f, 0.0001f, 0.1f, 1.0f, 0.1f};
    ops[5] = Op{2.0f, modulator_level, 0.0001f, 0.1f, 1.0f, 0.1f};
    FmOperatorSet set = started(fm_settings(30, 0.0f, ops));
    const float f = 330.0f;
    float carrier_phase = 0.0f;
    float modulator_phase = 0.0f;
    for (int n = 0; n < 5000; ++n) {
        const float y = fm_sample(set, f, false);
        carrier_phase += 1.0f * f * 1.0f / rate;
        modulator_phase += 2.0f * f * 1.0f / rate;
        if (carrier_phase >= 1.0f) carrier_phase -= std::floor(carrier_phase);
        if (modulator_phase >= 1.0f) modulator_phase -= std::floor(modulator_phase);
        if (n < 10) continue;  // the attack takes under five samples
        const double two_pi = 2.0 * std::numbers::pi;
        // Modulation is counted in cycles and added to the carrier's phase before the sine: a
        // level of 0.8 swings the phase by up to 0.4 of a cycle either way.
        const double modulation = modulator_level * 0.5 * std::sin(two_pi * modulator_phase);
        const double expected = 0.5 * std::sin(two_pi * (carrier_phase + modulation));
        // The expected value comes from std::sin in double while the set reads a sine table, so
        // the two agree within a tolerance and not in bits.
        ASSERT_NEAR(y, expected, 2e-5) << n;
    }
}

// Full level, full feedback and a pitch that sweeps from 50 to 3040 Hz and jumps back every 300
// samples, under each of the algorithms 0 to 31.
TEST(FmOperators, FeedbackStaysBounded) {
    for (std::uint8_t algorithm = 0; algorithm < 32; ++algorithm) {
        std::array<Op, 6> ops;
        for (auto& op : ops) op = Op{1.0f, 1.0f, 0.0001f, 1.0f, 1.0f, 0.1f};
        FmOperatorSet set = started(fm_settings(algorithm, 1.0f, ops));
        bool moving = false;
        float previous = 0.0f;
        for (int n = 0; n < 20000; ++n) {
            const float y = fm_sample(set, 50.0f + 10.0f * static_cast<float>(n % 300), false);
            ASSERT_TRUE(std::isfinite(y));
            ASSERT_LE(std::fabs(y), 2.0f);
            // Without this a set stuck at one value, silence included, would pass the bounds
            // above.
            moving = moving || y != previous;
            previous = y;
        }
        EXPECT_TRUE(moving) << int(algorithm);
    }
}

// The feedback is taken from the sine before level and envelope, which is why raw can be followed
// here without either and is scaled by 0.5 just for the comparison.
TEST(FmOperators, FullFeedbackAddsNineTenthsOfTheOperatorsLastSine) {
    std::array<Op, 6> ops;
    ops[5] = Op{1.0f, 1.0f, 0.0001f, 0.1f, 1.0f, 0.1f};
    FmOperatorSet set = started(fm_settings(31, 1.0f, ops));
    float phase = 0.0f;
    float raw = 0.0f;
    for (int n = 0; n < 3000; ++n) {
        const float y = fm_sample(set, 440.0f, false);
        phase += 440.0f / rate;
        if (phase >= 1.0f) phase -= std::floor(phase);
        // One sample runs four passes, each fed by the sine of the pass before, and the last one
        // carries into the next sample. The loop therefore has to run from the first sample on,
        // including the ten that are not compared.
        for (int pass = 0; pass < 4; ++pass) {
            const float x = phase + 0.9f * raw;
            // The fed-back phase can be negative: a phase of 0.1 with raw at -1 gives -0.8, and
            // taking off its floor of -1 brings it to 0.2, inside the cycle the table covers.
            raw = sine_lookup(x - std::floor(x));
        }
        if (n >= 10) {
            ASSERT_FLOAT_EQ(y, 0.5f * raw) << n;  // the envelope is at 1 by then
        }
    }
}

// The comparison is by value, so a zero of either sign passes: a level of 0 times a negative sine
// is -0.0.
TEST(FmOperators, SilentOperatorsGiveSilenceWhateverTheFeedback) {
    std::array<Op, 6> ops;  // every level 0
    FmOperatorSet set = started(fm_settings(0, 1.0f, ops));
    for (int n = 0; n < 2000; ++n) ASSERT_EQ(fm_sample(set, 440.0f, false), 0.0f);
}

// At 441 Hz a cycle is exactly 100 samples, so 2000 samples pass 20 peaks. Six carriers in phase
// at half level would reach 3 there, which the clamp cuts to exactly 2.
TEST(FmOperators, SixCarriersInPhaseAreClampedAtTwo) {
    std::array<Op, 6> ops;
    for (auto& op : ops) op = Op{1.0f, 1.0f, 0.0001f, 1.0f, 1.0f, 0.1f};
    FmOperatorSet set = started(fm_settings(31, 0.0f, ops));
    float peak = 0.0f;
    for (int n = 0; n < 2000; ++n) peak = std::max(peak, std::fabs(fm_sample(set, 441.0f, false)));
    EXPECT_EQ(peak, 2.0f);
}

// Reads the routing straight from a started set; no sample is taken, so the levels of 0 do not
// matter.
TEST(FmOperators, AlgorithmTableSetsRoutingCarriersAndFeedback) {
    std::array<Op, 6> ops;
    const struct {
        // Counted from 0, as are the feedback operator and the carrier positions, while the
        // numbers in the remarks beside the cases count from 1: the entry 15 is algorithm 16, and
        // its feedback operator 5 is operator 6.
        std::uint8_t algorithm;
        std::uint8_t feedback_op;
        std::array<bool, 6> carriers;
        // How many operators feed the first one, the length of mod_lists[0]; feedback is kept
        // apart in feedback_op and is not counted here.
        std::size_t modulators_of_1;
    } cases[] = {
        {0, 5, {true, false, true, false, false, false}, 1},
        {15, 5, {true, false, false, false, false, false}, 3},  // 16: 2, 3, 5 into 1
        {17, 2, {true, false, false, false, false, false}, 3},  // 18
        {21, 5, {true, false, true, true, true, false}, 1},     // 22
        {31, 5, {true, true, true, true, true, true}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.algorithm));
        FmOperatorSet set = started(fm_settings(c.algorithm, 0.5f, ops));
        EXPECT_EQ(set.feedback_op, c.feedback_op);
        for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(set.ops[k].carrier, c.carriers[k]) << k;
        EXPECT_EQ(set.mod_lists[0].count, c.modulators_of_1);
    }
}

// Phases advance even while every level is 0, so the steps can be read from a silent set.
TEST(FmOperators, RatioAndDetuneSetThePhaseStep) {
    std::array<Op, 6> ops;
    ops[0].ratio = 0.5f;
    PatchOscillator settings = fm_settings(31, 0.0f, ops);
    settings.special_params[fm_operator_param(1, 1)] = 1200.0f;  // one octave up
    FmOperatorSet set = started(settings);
    // From phases of 0, one sample leaves each phase equal to its step: 0.5 * 100 / 44100 for the
    // first operator, and 100 / 44100 doubled by 1200 cents for the second.
    fm_sample(set, 100.0f, false);
    EXPECT_FLOAT_EQ(set.phases[0], 0.5f * 100.0f / rate);
    EXPECT_FLOAT_EQ(set.phases[1], 200.0f / rate);
}

TEST(FmOperators, ReleaseRunsTheOperatorEnvelopesDown) {
    std::array<Op, 6> ops;
    for (auto& op : ops) op = Op{1.0f, 0.5f, 0.0001f, 0.01f, 0.8f, 0.02f};
    FmOperatorSet set = started(fm_settings(31, 0.3f, ops));
    // Attack and decay together take about 445 samples, so the release starts from a held sustain.
    for (int n = 0; n < 2000; ++n) fm_sample(set, 440.0f, false);
    release_fm_operators(set);
    EXPECT_FALSE(set.gate);
    for (const auto& op : set.ops) EXPECT_EQ(op.env.stage, envelope_stage::release);
    // A release of 0.02 s is 882 samples, so 2000 reach idle, and the output after it must be
    // exactly 0, not just small. Passing released as true matters: a call with false sets the gate
    // again.
    for (int n = 0; n < 2000; ++n) fm_sample(set, 440.0f, true);
    EXPECT_FALSE(set.gate);
    for (int n = 0; n < 10; ++n) EXPECT_EQ(fm_sample(set, 440.0f, true), 0.0f);
}

// A change of algorithm swaps carriers and modulator lists under a sounding note, while phases and
// envelope stages go on; restarting them would click.
TEST(FmOperators, NewSettingsKeepTheOperatorsRunning) {
    std::array<Op, 6> ops;
    for (auto& op : ops) op = Op{1.0f, 0.5f, 0.0001f, 0.01f, 0.8f, 0.02f};
    FmOperatorSet set = started(fm_settings(0, 0.3f, ops));
    for (int n = 0; n < 500; ++n) fm_sample(set, 440.0f, false);
    const float phase = set.phases[3];
    // The envelope is asked for through fm_operator_envelope because the one stored in the
    // operator may already be stepped ahead of the last sample.
    const std::uint8_t stage = fm_operator_envelope(set, 3).stage;
    fm_apply_settings(set, fm_settings(31, 0.3f, ops));
    EXPECT_EQ(set.phases[3], phase);
    EXPECT_EQ(fm_operator_envelope(set, 3).stage, stage);
    EXPECT_TRUE(set.ops[3].carrier);
    EXPECT_EQ(set.mod_lists[0].count, 0);
}

// Settings far outside any useful range, negative times among them, with frequencies that make a
// phase step infinite or NaN. A clamp lets NaN through, so the phase itself has to recover for the
// output to stay finite.
TEST(FmOperators, ExtremeFrequenciesAndLevelsStayFinite) {
    std::array<Op, 6> ops;
    for (auto& op : ops) op = Op{1e5f, 1e5f, -1e5f, 1e5f, 1e5f, -1e5f};
    for (float f : {0.0f, -1e5f, 1e5f, 1e30f, INFINITY, -INFINITY, NAN}) {
        FmOperatorSet set = started(fm_settings(0, 1e5f, ops));
        for (int n = 0; n < 500; ++n) {
            const float y = fm_sample(set, f, false);
            ASSERT_TRUE(std::isfinite(y)) << f;
            ASSERT_LE(std::fabs(y), 2.0f);
        }
    }
}

// The operator passes as plainly written: four passes of every operator, each recomputing an
// operator whose input changed, stopping at a pass that changes nothing.
float reference_fm_sample(FmOperatorSet& set, float frequency, bool released) {
    // A sample that is not released opens the gate; nothing here closes it, so after a release the
    // caller has to pass true.
    if (!released) set.gate = true;
    // Envelopes and phases move once a sample, before the passes, so that all the passes of a
    // sample see the same phase and envelope level.
    for (std::size_t k = 0; k < 6; ++k) {
        FmOperator& op = set.ops[k];
        float& phase = set.phases[k];
        op.env_level = envelope_step(op.env);
        // Multiplying and dividing in another order could round differently, and the sets are
        // compared bit for bit.
        phase += op.ratio * frequency * op.detune_factor / set.sample_rate;
        // A phase below 0 is kept as it is, as after a negative frequency; line by line it is
        // brought into the cycle when the sine is read, not here.
        if (phase >= 1.0f || !std::isfinite(phase)) phase = phase_fraction(phase);
        // Phase and envelope have just moved, so last sample's result cannot be reused even if the
        // input is the same. This NaN differs in bits from ordinary inputs and makes the first
        // pass compute those operators.
        op.input_cache = std::numeric_limits<float>::quiet_NaN();
    }
    // With operator 6 modulating operator 5 and no feedback, pass 1 gives operator 6 its new
    // output, pass 2 recomputes operator 5 from it, and pass 3 finds nothing changed and stops.
    // Feedback alters its own input in each pass, so it usually takes all four.
    for (int pass = 0; pass < 4; ++pass) {
        bool changed = false;
        // Inputs are gathered for all six operators before any is recomputed, so a pass reads just
        // the outputs of the pass before, and the first pass those of the last sample. Merging the
        // two loops would make the result depend on the operators' order.
        for (std::size_t k = 0; k < 6; ++k) {
            float in = 0.0f;
            for (std::uint8_t i = 0; i < set.mod_lists[k].count; ++i) in += set.ops[set.mod_lists[k].ops[i]].out;
            // Feedback reads raw, the sine before level and envelope, so a silent operator still
            // feeds itself and its sine must be kept up.
            if (k == set.feedback_op) in += set.feedback * 0.9f * set.ops[k].raw;
            set.ops[k].mod_input = in;
        }
        for (std::size_t k = 0; k < 6; ++k) {
            FmOperator& op = set.ops[k];
            // Bits are compared, not values: with == a NaN input would never count as unchanged,
            // and 0.0 and -0.0 would count as equal. An input with the very bits of the cached NaN
            // counts as unchanged and leaves raw and out as they were.
            if (std::bit_cast<std::uint32_t>(op.mod_input) == std::bit_cast<std::uint32_t>(op.input_cache)) continue;
            op.input_cache = op.mod_input;
            op.raw = sine_lookup(phase_fraction(set.phases[k] + op.mod_input));
            op.out = op.level * 0.5f * op.raw * op.env_level;
            changed = true;
        }
        if (!changed) break;
    }
    float sum = 0.0f;
    for (const FmOperator& op : set.ops) {
        if (op.carrier) sum += op.out;
    }
    // Both comparisons in the clamp are false for NaN, so a carrier with a NaN level gives a NaN
    // sample, which the callers compare by its bits.
    return std::clamp(sum, -2.0f, 2.0f);
}

// `count` samples of the set and of its copy through the plain passes, at frequencies stepping
// from `base` by 1 Hz over `spread` values; true when every one agrees bit for bit.
bool same_as_plain_passes(FmOperatorSet& set, FmOperatorSet& reference, int count, bool released, float base = 330.0f,
                          int spread = 50) {
    // The step restarts from the base frequency in each call, and a spread of 1 holds the pitch
    // still. The spread has to be at least 1, as it divides.
    for (int n = 0; n < count; ++n) {
        const float frequency = base + static_cast<float>(n % spread);
        const float y = fm_sample(set, frequency, released);
        const float expected = reference_fm_sample(reference, frequency, released);
        // NaN samples must count as equal when their bits are, which == would deny. A mismatch
        // ends the run early, so the two sets are no use for further comparison after a false.
        if (std::bit_cast<std::uint32_t>(y) != std::bit_cast<std::uint32_t>(expected)) return false;
    }
    return true;
}

TEST(FmOperators, EveryAlgorithmGivesTheSamplesOfThePlainPasses) {
    std::array<Op, 6> ops;
    const float ratios[] = {1.0f, 2.0f, 0.5f, 3.5f, 1.01f, 7.0f};
    // With an attack of 44 samples and a decay of 8820, the first 600 samples take in the attack
    // and part of the decay, so envelope levels keep changing.
    for (std::size_t k = 0; k < 6; ++k) ops[k] = Op{ratios[k], 0.4f + 0.1f * k, 0.001f, 0.2f, 0.6f, 0.05f};
    std::array<Op, 6> with_nan = ops;
    with_nan[3].level = std::numeric_limits<float>::quiet_NaN();
    for (std::uint8_t algorithm = 0; algorithm < fm_algorithm_count; ++algorithm) {
        for (float feedback : {0.0f, 0.45f, 1.0f}) {
            FmOperatorSet set = started(fm_settings(algorithm, feedback, ops));
            FmOperatorSet reference = set;
            auto same_samples = [&](int count, bool released) {
                return same_as_plain_passes(set, reference, count, released);
            };
            // Each later step goes on from the state this one left, so a failure here can bring on
            // the ones after it.
            EXPECT_TRUE(same_samples(600, false)) << "algorithm " << int(algorithm) << ", feedback " << feedback;
            // A level that is not a number reaches the inputs mid-note, then goes again.
            fm_apply_settings(set, fm_settings(algorithm, feedback, with_nan));
            fm_apply_settings(reference, fm_settings(algorithm, feedback, with_nan));
            EXPECT_TRUE(same_samples(50, false)) << "algorithm " << int(algorithm) << " with a NaN level";
            fm_apply_settings(set, fm_settings(algorithm, feedback, ops));
            fm_apply_settings(reference, fm_settings(algorithm, feedback, ops));
            release_fm_operators(set);
            release_fm_operators(reference);
            EXPECT_TRUE(same_samples(300, true)) << "algorithm " << int(algorithm) << " released";
        }
    }
}

// Operators at level 0, or whose envelopes fall to 0 and stay there, give what the plain
// passes give, also when an algorithm change hands the feedback to one of them mid-note.
TEST(FmOperators, SilentOperatorsGiveTheSamplesOfThePlainPasses) {
    std::array<Op, 6> ops;
    const float ratios[] = {1.0f, 2.0f, 0.5f, 3.5f, 1.01f, 7.0f};
    // The decays run from 88 to 309 samples after an attack of 44, so by sample 600 the operators
    // with a sustain of 0 have fallen silent while their phases go on.
    for (std::size_t k = 0; k < 6; ++k) ops[k] = Op{ratios[k], 0.5f + 0.1f * k, 0.001f, 0.002f + 0.001f * k, 0.0f, 0.002f};
    ops[0].sustain = ops[2].sustain = 0.7f;  // these go on sounding, the third at level 0 at first
    ops[2].level = 0.0f;
    for (std::uint8_t algorithm = 0; algorithm < fm_algorithm_count; ++algorithm) {
        FmOperatorSet set = started(fm_settings(algorithm, 0.6f, ops));
        FmOperatorSet reference = set;
        auto same_samples = [&](int count, bool released) {
            return same_as_plain_passes(set, reference, count, released);
        };
        EXPECT_TRUE(same_samples(600, false)) << "algorithm " << int(algorithm);
        // Every algorithm in turn, so every operator is the fed-back one for a while; the third
        // is heard in every other one.
        for (std::uint8_t next = 0; next < fm_algorithm_count; ++next) {
            std::array<Op, 6> changed = ops;
            // The third operator is silent under even codes and at 0.8 under odd ones, so it keeps
            // going silent and coming back with whatever sine it had left.
            changed[2].level = next % 2 == 1 ? 0.8f : 0.0f;
            fm_apply_settings(set, fm_settings(next, 0.6f, changed));
            fm_apply_settings(reference, fm_settings(next, 0.6f, changed));
            EXPECT_TRUE(same_samples(20, false)) << "algorithm " << int(algorithm) << " then " << int(next);
        }
        release_fm_operators(set);
        release_fm_operators(reference);
        // A release of 0.002 s is 88 samples, so the 400 run past the end of it into idle.
        EXPECT_TRUE(same_samples(400, true)) << "algorithm " << int(algorithm) << " released";
    }
}

// Sines and outputs nothing reads under one algorithm are put off; a note retriggered under a
// new algorithm with feedback and a level that becomes NaN read them as the plain passes left them.
TEST(FmOperators, PutOffOperatorsComeBackForARetriggerAndANewAlgorithm) {
    std::array<Op, 6> ops;
    const float ratios[] = {1.0f, 2.0f, 0.5f, 3.5f, 1.01f, 7.0f};
    for (std::size_t k = 0; k < 6; ++k) ops[k] = Op{ratios[k], 0.4f + 0.1f * k, 0.001f, 0.2f, 0.6f, 0.05f};
    std::array<Op, 6> with_nan = ops;
    with_nan[1].level = std::numeric_limits<float>::quiet_NaN();
    for (std::uint8_t algorithm = 0; algorithm < fm_algorithm_count; ++algorithm) {
        // No feedback at first: the fed-back operator's sine is then taken once a sample.
        FmOperatorSet set = started(fm_settings(algorithm, 0.0f, ops));
        FmOperatorSet reference = set;
        auto same_samples = [&](int count) { return same_as_plain_passes(set, reference, count, false, 250.0f, 40); };
        EXPECT_TRUE(same_samples(300)) << int(algorithm);
        // Retriggered with a new algorithm before the next sample.
        reset_fm_operators(set);
        // No sample is taken between the reset and the new settings, so values put off under the
        // old algorithm are first needed under the new one, where other operators read them.
        reset_fm_operators(reference);
        // Moving on by 7 and wrapping pairs each algorithm with a different one and makes each the
        // new one once.
        const auto next = static_cast<std::uint8_t>((algorithm + 7) % fm_algorithm_count);
        fm_apply_settings(set, fm_settings(next, 0.7f, ops));
        fm_apply_settings(reference, fm_settings(next, 0.7f, ops));
        EXPECT_TRUE(same_samples(100)) << int(algorithm) << " retriggered as " << int(next);
        fm_apply_settings(set, fm_settings(next, 0.7f, with_nan));
        fm_apply_settings(reference, fm_settings(next, 0.7f, with_nan));
        EXPECT_TRUE(same_samples(30)) << int(algorithm) << " then " << int(next) << " with a NaN level";
    }
}

// Envelopes that hold a sustain (or end idle) are not stepped again; whatever moves them next,
// and levels moved from outside as a setting glide moves them, give what the plain passes give.
// The second operator holds a sustain of 0 and the third starts at level 0, so both are silent
// for a while and sound again later.
TEST(FmOperators, HeldEnvelopesGiveTheSamplesOfThePlainPasses) {
    std::array<Op, 6> ops;
    const float ratios[] = {1.0f, 2.0f, 0.5f, 3.5f, 1.01f, 7.0f};
    // Attack and decay end after about 66 samples, so most of the 3000 run on held sustains; the
    // fifth operator's longer decay ends near sample 2227, also within them.
    for (std::size_t k = 0; k < 6; ++k) ops[k] = Op{ratios[k], 0.5f + 0.08f * k, 0.0005f, 0.001f, 0.6f, 0.004f};
    ops[1].sustain = 0.0f;
    ops[2].level = 0.0f;
    ops[4].decay = 0.05f;  // still moving while the others hold
    std::array<Op, 6> new_sustains = ops;
    // These run from 0.9 down to 0.15, so the second operator, held at 0 until then, gets a
    // sustain of 0.75 and sounds again.
    for (std::size_t k = 0; k < 6; ++k) new_sustains[k].sustain = 0.9f - 0.15f * k;
    for (std::uint8_t algorithm = 0; algorithm < fm_algorithm_count; ++algorithm) {
        for (float feedback : {0.0f, 0.5f}) {
            FmOperatorSet set = started(fm_settings(algorithm, feedback, ops));
            FmOperatorSet reference = set;
            auto same_samples = [&](int count, bool released) {
                return same_as_plain_passes(set, reference, count, released);
            };
            auto both = [&](auto change) {
                change(set);
                change(reference);
            };
            // Returns a change that writes a level past fm_apply_settings. The NaN in
            // increment_frequency equals no frequency, and the plain passes do not read that
            // field, so it can affect fm_sample alone.
            auto set_level = [](std::size_t k, float level) {
                return [=](FmOperatorSet& s) {
                    s.ops[k].level = level;
                    s.increment_frequency = std::numeric_limits<float>::quiet_NaN();
                };
            };
            SCOPED_TRACE(testing::Message() << "algorithm " << int(algorithm) << ", feedback " << feedback);
            EXPECT_TRUE(same_samples(3000, false)) << "into the sustain";
            both(set_level(2, 0.7f));
            EXPECT_TRUE(same_samples(100, false)) << "a level moved from 0";
            both(set_level(2, 0.0f));
            both(set_level(3, 0.0f));
            EXPECT_TRUE(same_samples(100, false)) << "levels moved to 0";
            both([](FmOperatorSet& s) { reset_fm_operators(s); });
            EXPECT_TRUE(same_samples(3000, false)) << "retriggered from a sustain at 0";
            both([&](FmOperatorSet& s) { fm_apply_settings(s, fm_settings(algorithm, feedback, new_sustains)); });
            EXPECT_TRUE(same_samples(200, false)) << "new sustain levels";
            both([](FmOperatorSet& s) { release_fm_operators(s); });
            // The release takes about 176 samples, so nearly all of this run is spent idle, and
            // the reset after it has to wake envelopes that had stopped.
            EXPECT_TRUE(same_samples(3000, true)) << "released until idle";
            both([](FmOperatorSet& s) { reset_fm_operators(s); });
            EXPECT_TRUE(same_samples(300, false)) << "started again from idle";
        }
    }
}

// Phases stepped side by side wrap as one operator after the other, at any frequency.
TEST(FmOperators, PhasesAtExtremeFrequenciesGiveTheSamplesOfThePlainPasses) {
    std::array<Op, 6> ops;
    const float ratios[] = {1.0f, 2.0f, 0.5f, 3.5f, 1.01f, 7.0f};
    for (std::size_t k = 0; k < 6; ++k) ops[k] = Op{ratios[k], 0.4f + 0.1f * k, 0.001f, 0.2f, 0.6f, 0.05f};
    const float frequencies[] = {0.0f,  -0.0f,    1e-30f,  -30.0f, -1e5f,     23999.0f,
                                 1e5f,  1e30f,    3.4e38f, INFINITY, -INFINITY, NAN};
    for (std::uint8_t algorithm : {0, 7, 17, 31}) {
        FmOperatorSet set = started(fm_settings(algorithm, 0.5f, ops));
        FmOperatorSet reference = set;
        // One set goes through the frequencies in turn, so each starts from the phases the last
        // one left. At -30 Hz the first operator moves from about 0 to about -0.136 in 200
        // samples, and the next frequencies go on from a negative phase.
        for (float f : frequencies) {
            EXPECT_TRUE(same_as_plain_passes(set, reference, 200, false, f, 1))
                << "algorithm " << int(algorithm) << " at " << f << " Hz";
        }
    }
}

// A run of samples in one call gives the samples and leaves the operators as that many calls of
// one sample do, in the attack, a held sustain, with a NaN level and in the release, at one
// pitch and at a pitch that moves every sample.
TEST(FmOperators, SamplesInOneCallAreThoseOfOneSampleAtATime) {
    std::array<Op, 6> ops;
    const float ratios[] = {1.0f, 2.0f, 0.5f, 3.5f, 1.01f, 7.0f};
    for (std::size_t k = 0; k < 6; ++k) ops[k] = Op{ratios[k], 0.4f + 0.1f * k, 0.001f, 0.01f, 0.6f, 0.02f};
    ops[2].level = 0.0f;
    std::array<Op, 6> with_nan = ops;
    with_nan[3].level = std::numeric_limits<float>::quiet_NaN();
    // Compares what the next sample depends on. The stale flags must match too, since a stale raw
    // or out is not the current value, and raw_phase counts just where the sine is put off, as it
    // will be taken from there. The stored envelopes are compared directly, so both ways of
    // calling must also have stepped them equally far ahead.
    auto same_state = [](const FmOperatorSet& a, const FmOperatorSet& b) {
        for (std::size_t k = 0; k < 6; ++k) {
            const FmOperator& x = a.ops[k];
            const FmOperator& y = b.ops[k];
            auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
            if (bits(a.phases[k]) != bits(b.phases[k]) || bits(x.out) != bits(y.out) || bits(x.raw) != bits(y.raw) ||
                bits(x.env_level) != bits(y.env_level) || x.raw_stale != y.raw_stale || x.out_stale != y.out_stale ||
                (x.raw_stale && bits(x.raw_phase) != bits(y.raw_phase)) || x.env.stage != y.env.stage ||
                x.env.time != y.env.time)
                return false;
        }
        return true;
    };
    for (std::uint8_t algorithm = 0; algorithm < fm_algorithm_count; ++algorithm) {
        for (float feedback : {0.0f, 0.7f}) {
            FmOperatorSet set = started(fm_settings(algorithm, feedback, ops));
            FmOperatorSet one_by_one = set;
            SCOPED_TRACE(testing::Message() << "algorithm " << int(algorithm) << ", feedback " << feedback);
            // Runs one set in a single call and the other sample by sample, then compares their
            // states. Both move on, so the calls below form one continuous note, and a count of 0
            // must leave the state untouched.
            auto run = [&](std::size_t count, float frequency, bool released) {
                std::vector<float> together(count);
                fm_samples(set, frequency, released, together);
                for (std::size_t i = 0; i < count; ++i) {
                    const float y = fm_sample(one_by_one, frequency, released);
                    if (std::bit_cast<std::uint32_t>(y) != std::bit_cast<std::uint32_t>(together[i])) return false;
                }
                return same_state(set, one_by_one);
            };
            // The same at a pitch that moves every sample.
            auto run_at = [&](std::size_t count, float from, bool released) {
                std::vector<float> frequencies(count), together(count);
                // The pitch rises by 0.37 Hz a sample up to 18.13 Hz above the start, then drops
                // back every 50 samples, so no two samples in a row share a frequency.
                for (std::size_t i = 0; i < count; ++i) frequencies[i] = from + 0.37f * static_cast<float>(i % 50);
                fm_samples_at(set, frequencies, released, together);
                for (std::size_t i = 0; i < count; ++i) {
                    const float y = fm_sample(one_by_one, frequencies[i], released);
                    if (std::bit_cast<std::uint32_t>(y) != std::bit_cast<std::uint32_t>(together[i])) return false;
                }
                return same_state(set, one_by_one);
            };
            EXPECT_TRUE(run_at(64, 200.0f, false)) << "attack, moving pitch";
            EXPECT_TRUE(run(64, 220.0f, false)) << "attack";
            // Attack and decay take about 485 samples, so this run crosses from moving envelopes
            // to held ones within one call.
            EXPECT_TRUE(run(2000, 221.5f, false)) << "into the sustain";
            EXPECT_TRUE(run(64, 221.5f, false)) << "held";
            EXPECT_TRUE(run(0, 300.0f, false)) << "no samples";
            fm_apply_settings(set, fm_settings(algorithm, feedback, with_nan));
            fm_apply_settings(one_by_one, fm_settings(algorithm, feedback, with_nan));
            EXPECT_TRUE(run(37, 221.5f, false)) << "a NaN level";
            EXPECT_TRUE(run_at(37, 221.5f, false)) << "a NaN level, moving pitch";
            fm_apply_settings(set, fm_settings(algorithm, feedback, ops));
            fm_apply_settings(one_by_one, fm_settings(algorithm, feedback, ops));
            release_fm_operators(set);
            release_fm_operators(one_by_one);
            // The release of 882 samples ends inside this call, so the moving-pitch run after it
            // starts from idle.
            EXPECT_TRUE(run(3000, 221.5f, true)) << "released";
            EXPECT_TRUE(run_at(500, 221.5f, true)) << "released, moving pitch";
        }
    }
    // A set never set up (every operator a carrier) at a moving pitch.
    FmOperatorSet blank;
    FmOperatorSet blank_one_by_one = blank;
    // The zero and the negative frequency stand in the same call as ordinary ones, so the
    // many-sample form meets a still and a backward phase step in the middle of a run.
    const std::vector<float> frequencies{440.0f, 441.0f, 20000.0f, 0.0f, -3.0f};
    std::vector<float> out(frequencies.size());
    fm_samples_at(blank, frequencies, false, out);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float y = fm_sample(blank_one_by_one, frequencies[i], false);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(y)) << i;
    }
}

// Tells 0.0 from -0.0 and takes NaNs with the same bits as equal, both unlike ==.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Everything stepping reads or moves in an envelope, and its settings.
bool same_envelope(const Envelope& a, const Envelope& b) {
    // Time and sample period are compared over 64 bits, so a drift in the time too small to show
    // in the float output is still caught.
    return std::bit_cast<std::uint64_t>(a.time) == std::bit_cast<std::uint64_t>(b.time) &&
           same_bits(a.output, b.output) && same_bits(a.release_from, b.release_from) && a.stage == b.stage &&
           a.loops_left == b.loops_left && a.release_pending == b.release_pending &&
           a.output_stale == b.output_stale && same_bits(a.attack, b.attack) && same_bits(a.decay, b.decay) &&
           same_bits(a.sustain, b.sustain) && same_bits(a.release, b.release) &&
           same_bits(a.velocity_gain, b.velocity_gain) &&
           std::bit_cast<std::uint64_t>(a.sample_period) == std::bit_cast<std::uint64_t>(b.sample_period);
}

// An operator's output as the plain passes leave it: a put-off sine or output is taken here. A
// silent operator's output is a zero of either sign, which no reader tells apart.
float operator_out(const FmOperator& op) {
    if (!op.out_stale) return op.out;
    // The factors stand in the order of the plain passes, level, 0.5, sine, envelope, so the
    // rounding is the same. The operator is const: the value is worked out for the comparison and
    // stays put off in the set.
    return op.level * 0.5f * sine_lookup(phase_fraction(op.raw_phase)) * op.out_env;
}

// `count` samples of the set and of its copy through the plain passes, which step every envelope
// one sample at a time; every sample's output and every operator's envelope, envelope output and
// output agree bit for bit, or the first difference is reported.
testing::AssertionResult same_as_one_sample_steps(FmOperatorSet& set, FmOperatorSet& reference, int count,
                                                  bool released) {
    for (int n = 0; n < count; ++n) {
        const float frequency = 300.0f + static_cast<float>(n % 37);
        const float y = fm_sample(set, frequency, released);
        const float expected = reference_fm_sample(reference, frequency, released);
        if (!same_bits(y, expected)) return testing::AssertionFailure() << "output of sample " << n;
        for (std::size_t k = 0; k < 6; ++k) {
            const FmOperator& op = set.ops[k];
            const FmOperator& ref = reference.ops[k];
            if (!same_bits(op.env_level, ref.env_level))
                return testing::AssertionFailure() << "envelope output of operator " << k << " in sample " << n;
            // The reference steps its envelope once a sample and can be read directly. The set may
            // have stepped further, so its envelope at this sample comes from
            // fm_operator_envelope.
            if (!same_envelope(fm_operator_envelope(set, k), ref.env))
                return testing::AssertionFailure() << "envelope of operator " << k << " in sample " << n;
            const float out = operator_out(op);
            // A level of 0 times a sine of -0.3 is -0.0, while a skipped operator may hold 0.0;
            // the bits differ but a sum fed by either is the same.
            if (!same_bits(out, ref.out) && !(out == 0.0f && ref.out == 0.0f))
                return testing::AssertionFailure() << "output of operator " << k << " in sample " << n;
        }
    }
    return testing::AssertionSuccess();
}

// The operator envelopes step many frames ahead while they move; whatever lands between two
// samples (a release, a retrigger, new settings, a level moved) sees them, and the samples after
// it give, what one step a sample gives, through attack, decay, sustain and release to idle.
TEST(FmOperators, EnvelopesSteppedAheadGiveWhatOneStepASampleGives) {
    std::array<Op, 6> ops;
    const float ratios[] = {1.0f, 2.0f, 0.5f, 3.5f, 1.01f, 7.0f};
    for (std::size_t k = 0; k < 6; ++k) {
        const float f = static_cast<float>(k);
        // Attacks run from 57 to 212 samples, so after 71 the first operator is already decaying
        // while the others still rise, and the release below catches envelopes in both stages.
        ops[k] = Op{ratios[k], 0.4f + 0.1f * f, 0.0013f + 0.0007f * f, 0.004f + 0.001f * f, 0.55f, 0.003f + 0.0005f * f};
    }
    ops[1].sustain = 0.0f;  // falls silent in its decay
    ops[4].level = 0.0f;    // silent whatever its envelope
    std::array<Op, 6> changed = ops;
    for (std::size_t k = 0; k < 6; ++k) {
        changed[k].decay = 0.002f + 0.0015f * static_cast<float>(k);
        changed[k].sustain = 0.8f - 0.1f * static_cast<float>(k);
        // With 0.006 s the release takes 265 samples, so the 400 samples after the last release
        // reach idle.
        changed[k].release = 0.006f;
    }
    for (std::uint8_t algorithm = 0; algorithm < fm_algorithm_count; ++algorithm) {
        for (float feedback : {0.0f, 0.6f}) {
            SCOPED_TRACE(testing::Message() << "algorithm " << int(algorithm) << ", feedback " << feedback);
            FmOperatorSet set = started(fm_settings(algorithm, feedback, ops));
            FmOperatorSet reference = set;
            auto same = [&](int count, bool released) {
                return same_as_one_sample_steps(set, reference, count, released);
            };
            auto both = [&](auto change) {
                change(set);
                change(reference);
            };
            EXPECT_TRUE(same(71, false)) << "in the attacks";
            both([](FmOperatorSet& s) { release_fm_operators(s); });
            // The releases take 132 to 243 samples, so after 45 of them the retrigger finds every
            // envelope still falling.
            EXPECT_TRUE(same(45, true)) << "released in the attacks";
            both([](FmOperatorSet& s) { reset_fm_operators(s); });
            EXPECT_TRUE(same(150, false)) << "retriggered in the releases";
            both([&](FmOperatorSet& s) { fm_apply_settings(s, fm_settings(algorithm, feedback, changed)); });
            EXPECT_TRUE(same(53, false)) << "new settings in the decays";
            // Just the level is written, with increment_frequency left alone, so fm_sample has to
            // notice the new level by itself, even when its envelope is already stepped ahead.
            both([](FmOperatorSet& s) { s.ops[2].level = 0.0f; });
            EXPECT_TRUE(same(19, false)) << "a level moved to 0";
            both([](FmOperatorSet& s) { s.ops[2].level = 0.9f; });
            EXPECT_TRUE(same(600, false)) << "into the sustains";
            both([](FmOperatorSet& s) { release_fm_operators(s); });
            EXPECT_TRUE(same(400, true)) << "released until idle";
            both([](FmOperatorSet& s) { reset_fm_operators(s); });
            EXPECT_TRUE(same(90, false)) << "started again from idle";
        }
    }
}

}  // namespace
}  // namespace tamberline::engine
