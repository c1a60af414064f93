// The numbered families of numeric flat names: envelopes, LFOs, oscillators, noise oscillators.
#include <gtest/gtest.h>

#include <limits>

#include "flat_test_support.hpp"

namespace tamberline::params {
namespace {

using namespace testing;

// Infinity is used in two ways below: a field with a bound on that side turns it into the bound,
// and a field without one refuses it.
constexpr float inf = std::numeric_limits<float>::infinity();
// NaN has no place in any ordering, so no bound can turn it into a usable number. The refusal rows
// use it on bounded fields, switches and whole numbers alike.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A flat name is a family, a number counted from 1 and a field name, while the pointer counts from
// 0, so env5Attack lands in /envs/4/attack. Two kinds of name leave that pattern: osc1Ring writes
// the shared /ringAmount instead of an oscillator field, and osc9 and osc10 write the first and
// second noise oscillators.
TEST(FlatNumericFamilies, EveryNameSetsOnlyItsField) {
    // A row holds the name, the number passed in, the pointer to the changed field and the value
    // expected there. Numbers within range are stored as given, even where a whole one might be
    // expected: lfo1Steps keeps 12.7 and osc1Dx7Algorithm keeps 2.5. Octave is the exception and
    // rounds 2.5 to the integer 3. Switches give a boolean, with 0.51 already counting as on.
    // Leading zeros are accepted in env01Sustain and Dx7Level03, and an operator number may also
    // carry a plus sign, as in Dx7Ratio+3.
    const std::vector<NumericChange> cases{
        {"env1Delay", 0.25f, "/envs/0/delay", 0.25f},
        {"env1Attack", 0.5f, "/envs/0/attack", 0.5f},
        {"env1Hold", 1000.0f, "/envs/0/hold", 1000.0f},
        {"env1Decay", 0.3f, "/envs/0/decay", 0.3f},
        {"env1Sustain", 0.4f, "/envs/0/sustain", 0.4f},
        {"env1Release", 2.0f, "/envs/0/release", 2.0f},
        {"env1AttackCurve", -10.0f, "/envs/0/attackCurve", -10.0f},
        {"env1DecayCurve", 12.0f, "/envs/0/decayCurve", 12.0f},
        {"env1ReleaseCurve", 30.0f, "/envs/0/releaseCurve", 30.0f},
        {"env1Quantize", 16.0f, "/envs/0/quantize", 16.0f},
        {"env1Level", 100.0f, "/envs/0/level", 100.0f},
        {"env1VelCurve", -3.0f, "/envs/0/velCurve", -3.0f},
        {"env1VelEnv", 5.0f, "/envs/0/velEnv", 5.0f},
        {"env1Legato", 1.0f, "/envs/0/legato", true},
        {"env1Reset", 0.51f, "/envs/0/reset", true},
        {"env1Freerun", 1.0f, "/envs/0/freerun", true},
        {"env1Invert", 1.0f, "/envs/0/invert", true},
        {"env5Attack", 3.0f, "/envs/4/attack", 3.0f},
        {"env01Sustain", 0.1f, "/envs/0/sustain", 0.1f},

        {"lfo1Rate", 2.5f, "/lfos/0/rate", 2.5f},
        {"lfo1Amount", -1234.5f, "/lfos/0/amount", -1234.5f},
        {"lfo1Delay", 30.0f, "/lfos/0/delay", 30.0f},
        {"lfo1FadeIn", 300.0f, "/lfos/0/fadeIn", 300.0f},
        {"lfo1Phase", 90.0f, "/lfos/0/phase", 90.0f},
        {"lfo1Level", 0.25f, "/lfos/0/level", 0.25f},
        {"lfo1Quantize", 4.0f, "/lfos/0/quantize", 4.0f},
        {"lfo1Smooth", 0.5f, "/lfos/0/smooth", 0.5f},
        {"lfo1Steps", 12.7f, "/lfos/0/steps", 12.7f},
        {"lfo1OneShot", 1.0f, "/lfos/0/oneShot", true},
        {"lfo1SemiLock", 1.0f, "/lfos/0/semiLock", true},
        {"lfo5Rate", 7.0f, "/lfos/4/rate", 7.0f},

        {"osc1On", 0.0f, "/oscs/0/on", false},
        {"osc1Pan", 0.25f, "/oscs/0/pan", 0.25f},
        {"osc1Tune", -50.0f, "/oscs/0/tune", -50.0f},
        {"osc1Ring", 0.4f, "/ringAmount", 0.4f},
        {"osc1Ratio", 3.5f, "/oscs/0/ratio", 3.5f},
        {"osc1Level", 1.7f, "/oscs/0/level", 1.7f},
        {"osc1Width", 100.0f, "/oscs/0/width", 100.0f},
        {"osc1Phase", 180.0f, "/oscs/0/phase", 180.0f},
        {"osc1Octave", 2.5f, "/oscs/0/octave", 3},
        {"osc1Invert", 1.0f, "/oscs/0/invert", true},
        {"osc1Polyat", 20.0f, "/oscs/0/polyat", 20.0f},
        {"osc1Feedback", 50.0f, "/oscs/0/feedback", 50.0f},
        {"osc1Keytrack", -150.0f, "/oscs/0/keytrack", -150.0f},
        {"osc1InitialLevel", 64.0f, "/oscs/0/initialLevel", 64.0f},
        {"osc1EnvLevel", -100.0f, "/oscs/0/envLevel", -100.0f},
        {"osc1Velocity", 30.0f, "/oscs/0/velocity", 30.0f},
        {"osc1EnvDelay", 0.1f, "/oscs/0/env/delay", 0.1f},
        {"osc1EnvAttack", 0.2f, "/oscs/0/env/attack", 0.2f},
        {"osc1EnvHold", 0.3f, "/oscs/0/env/hold", 0.3f},
        {"osc1EnvDecay", 0.4f, "/oscs/0/env/decay", 0.4f},
        {"osc1EnvSustain", 0.5f, "/oscs/0/env/sustain", 0.5f},
        {"osc1EnvRelease", 0.6f, "/oscs/0/env/release", 0.6f},
        {"osc1SuperDetune", 0.9f, "/oscs/0/superDetune", 0.9f},
        {"osc1SuperMix", 0.1f, "/oscs/0/superMix", 0.1f},
        {"osc1KsDamping", 0.7f, "/oscs/0/ksDamping", 0.7f},
        {"osc1KsBrightness", 0.8f, "/oscs/0/ksBrightness", 0.8f},
        {"osc1KsDispersion", 0.9f, "/oscs/0/ksDispersion", 0.9f},
        {"osc1KsDecay", 0.2f, "/oscs/0/ksDecay", 0.2f},
        {"osc1Dx7Algorithm", 2.5f, "/oscs/0/dx7Algorithm", 2.5f},
        {"osc1Dx7Feedback", 0.6f, "/oscs/0/dx7Feedback", 0.6f},
        {"osc1Dx7Decay", 0.9f, "/oscs/0/dx7Decay", 0.9f},
        {"osc1Dx7Ratio1", 2.0f, "/oscs/0/dx7Ratios/0", 2.0f},
        {"osc1Dx7Ratio2", 3.0f, "/oscs/0/dx7Ratios/1", 3.0f},
        {"osc1Dx7Ratio3", 4.0f, "/oscs/0/dx7Ratios/2", 4.0f},
        {"osc1Dx7Ratio4", 5.0f, "/oscs/0/dx7Ratios/3", 5.0f},
        {"osc1Dx7Ratio5", 6.0f, "/oscs/0/dx7Ratios/4", 6.0f},
        {"osc1Dx7Ratio6", 7.0f, "/oscs/0/dx7Ratios/5", 7.0f},
        {"osc1Dx7Level1", 0.1f, "/oscs/0/dx7Levels/0", 0.1f},
        {"osc1Dx7Level2", 0.2f, "/oscs/0/dx7Levels/1", 0.2f},
        {"osc1Dx7Level3", 0.3f, "/oscs/0/dx7Levels/2", 0.3f},
        {"osc1Dx7Level4", 0.4f, "/oscs/0/dx7Levels/3", 0.4f},
        {"osc1Dx7Level5", 0.5f, "/oscs/0/dx7Levels/4", 0.5f},
        {"osc1Dx7Level6", 0.6f, "/oscs/0/dx7Levels/5", 0.6f},
        {"osc8Level", 0.3f, "/oscs/7/level", 0.3f},
        {"osc8Dx7Ratio+3", 9.0f, "/oscs/7/dx7Ratios/2", 9.0f},
        {"osc8Dx7Level03", 0.05f, "/oscs/7/dx7Levels/2", 0.05f},

        {"noise1On", 1.0f, "/noise/0/on", true},
        {"noise1Pan", 0.2f, "/noise/0/pan", 0.2f},
        {"noise1Level", 0.6f, "/noise/0/level", 0.6f},
        {"noise1Invert", 1.0f, "/noise/0/invert", true},
        {"noise1Polyat", -20.0f, "/noise/0/polyat", -20.0f},
        {"noise1InitialLevel", 10.0f, "/noise/0/initialLevel", 10.0f},
        {"noise1EnvLevel", 50.0f, "/noise/0/envLevel", 50.0f},
        {"noise1Velocity", -10.0f, "/noise/0/velocity", -10.0f},
        {"noise1EnvDelay", 0.1f, "/noise/0/env/delay", 0.1f},
        {"noise1EnvAttack", 0.2f, "/noise/0/env/attack", 0.2f},
        {"noise1EnvHold", 0.3f, "/noise/0/env/hold", 0.3f},
        {"noise1EnvDecay", 0.4f, "/noise/0/env/decay", 0.4f},
        {"noise1EnvSustain", 0.5f, "/noise/0/env/sustain", 0.5f},
        {"noise1EnvRelease", 0.6f, "/noise/0/env/release", 0.6f},
        {"noise2Level", 0.3f, "/noise/1/level", 0.3f},
        {"osc9Pan", 0.9f, "/noise/0/pan", 0.9f},
        {"osc10On", 1.0f, "/noise/1/on", true},
    };
    // One record serves the whole table, so a row that writes a field again needs a new value to
    // show a change. noise1Pan leaves 0.2 in the field that osc9Pan writes later, and 0.9 differs
    // from it.
    SynthParams params = default_synth_params();
    expect_changes_in_turn(params, cases);
}

TEST(FlatNumericFamilies, ClampsAtBothEnds) {
    // A row gives a low input with its result and, where an upper bound is tested, a high input
    // with its result: lfo2Rate turns 0 into 0.001 and 500 into 200. Four-column rows test the
    // lower end alone. Envelope attack, decay and release stop at 0.0001, not 0, whereas delay and
    // hold may reach 0; the envelopes inside oscillators and noise oscillators follow the same
    // rule. Similar names can differ in range: noise level stops at 1, while the table above
    // stores 1.7 for an oscillator level.
    expect_changes(both_ends({
        {"env1Delay", "/envs/0/delay", -1.0f, 0.0f},
        {"env1Attack", "/envs/0/attack", 0.0f, 0.0001f},
        {"env1Attack", "/envs/0/attack", -5.0f, 0.0001f},
        {"env1Hold", "/envs/0/hold", -1.0f, 0.0f},
        {"env1Decay", "/envs/0/decay", -1.0f, 0.0001f},
        {"env1Sustain", "/envs/0/sustain", -0.5f, 0.0f, 1.5f, 1.0f},
        {"env1Release", "/envs/0/release", 0.0f, 0.0001f},
        {"env2AttackCurve", "/envs/1/attackCurve", -100.0f, -64.0f, 100.0f, 64.0f},
        {"env2DecayCurve", "/envs/1/decayCurve", -100.0f, -64.0f, 100.0f, 64.0f},
        {"env2ReleaseCurve", "/envs/1/releaseCurve", -100.0f, -64.0f, 100.0f, 64.0f},
        {"env2Quantize", "/envs/1/quantize", -1.0f, 0.0f, 200.0f, 128.0f},
        {"env2Level", "/envs/1/level", -1.0f, 0.0f, 200.0f, 128.0f},
        {"env2VelCurve", "/envs/1/velCurve", -100.0f, -64.0f, 100.0f, 64.0f},
        {"env2VelEnv", "/envs/1/velEnv", -100.0f, -64.0f, 100.0f, 64.0f},

        {"lfo2Rate", "/lfos/1/rate", 0.0f, 0.001f, 500.0f, 200.0f},
        {"lfo2Delay", "/lfos/1/delay", -1.0f, 0.0f, 100.0f, 60.0f},
        {"lfo2FadeIn", "/lfos/1/fadeIn", -1.0f, 0.0f, 1000.0f, 600.0f},
        {"lfo2Phase", "/lfos/1/phase", -1.0f, 0.0f, 400.0f, 360.0f},
        {"lfo2Level", "/lfos/1/level", -1.0f, 0.0f, 2.0f, 1.0f},
        {"lfo2Quantize", "/lfos/1/quantize", -1.0f, 0.0f, 40.0f, 32.0f},
        {"lfo2Smooth", "/lfos/1/smooth", -1.0f, 0.0f, 2.0f, 1.0f},
        {"lfo2Steps", "/lfos/1/steps", 1.0f, 2.0f, 100.0f, 64.0f},

        {"osc2Pan", "/oscs/1/pan", -1.0f, 0.0f, 2.0f, 1.0f},
        {"osc2Tune", "/oscs/1/tune", -200.0f, -100.0f, 200.0f, 100.0f},
        {"osc2Ring", "/ringAmount", -1.0f, 0.0f, 2.0f, 1.0f},
        {"osc2Width", "/oscs/1/width", -1.0f, 0.0f, 200.0f, 128.0f},
        {"osc2Phase", "/oscs/1/phase", -1.0f, 0.0f, 400.0f, 360.0f},
        {"osc3Octave", "/oscs/2/octave", -7.6f, -4, 9.0f, 4},
        {"osc2Polyat", "/oscs/1/polyat", -100.0f, -64.0f, 100.0f, 64.0f},
        {"osc2Feedback", "/oscs/1/feedback", -1.0f, 0.0f, 200.0f, 100.0f},
        {"osc2Keytrack", "/oscs/1/keytrack", -300.0f, -200.0f, 300.0f, 200.0f},
        {"osc2InitialLevel", "/oscs/1/initialLevel", -1.0f, 0.0f, 200.0f, 128.0f},
        {"osc2EnvLevel", "/oscs/1/envLevel", -200.0f, -128.0f, 200.0f, 128.0f},
        {"osc2Velocity", "/oscs/1/velocity", -100.0f, -64.0f, 100.0f, 64.0f},
        {"osc2EnvDelay", "/oscs/1/env/delay", -1.0f, 0.0f},
        {"osc2EnvAttack", "/oscs/1/env/attack", 0.0f, 0.0001f},
        {"osc2EnvHold", "/oscs/1/env/hold", -1.0f, 0.0f},
        {"osc2EnvDecay", "/oscs/1/env/decay", 0.0f, 0.0001f},
        {"osc2EnvSustain", "/oscs/1/env/sustain", -1.0f, 0.0f, 2.0f, 1.0f},
        {"osc2EnvRelease", "/oscs/1/env/release", 0.0f, 0.0001f},
        {"osc2SuperDetune", "/oscs/1/superDetune", -1.0f, 0.0f, 2.0f, 1.0f},
        {"osc2SuperMix", "/oscs/1/superMix", -1.0f, 0.0f, 2.0f, 1.0f},
        {"osc2KsDamping", "/oscs/1/ksDamping", -1.0f, 0.0f, 2.0f, 1.0f},
        {"osc2KsBrightness", "/oscs/1/ksBrightness", -1.0f, 0.0f, 2.0f, 1.0f},
        {"osc2KsDispersion", "/oscs/1/ksDispersion", -1.0f, 0.0f, 2.0f, 1.0f},
        {"osc2KsDecay", "/oscs/1/ksDecay", -1.0f, 0.0f, 2.0f, 1.0f},
        {"osc2Dx7Algorithm", "/oscs/1/dx7Algorithm", -1.0f, 0.0f, 40.0f, 31.0f},
        {"osc2Dx7Feedback", "/oscs/1/dx7Feedback", -1.0f, 0.0f, 2.0f, 1.0f},
        {"osc2Dx7Decay", "/oscs/1/dx7Decay", -1.0f, 0.0f, 2.0f, 1.0f},
        {"osc8Dx7Ratio1", "/oscs/7/dx7Ratios/0", 0.1f, 0.5f, 40.0f, 15.0f},
        {"osc8Dx7Level6", "/oscs/7/dx7Levels/5", -1.0f, 0.0f, 2.0f, 1.0f},

        {"noise2Pan", "/noise/1/pan", -1.0f, 0.0f, 2.0f, 1.0f},
        {"noise2Level", "/noise/1/level", -1.0f, 0.0f, 1.7f, 1.0f},
        {"osc9Level", "/noise/0/level", -1.0f, 0.0f, 1.7f, 1.0f},
        {"noise2Polyat", "/noise/1/polyat", -100.0f, -64.0f, 100.0f, 64.0f},
        {"noise2InitialLevel", "/noise/1/initialLevel", -1.0f, 0.0f, 200.0f, 128.0f},
        {"noise2EnvLevel", "/noise/1/envLevel", -200.0f, -128.0f, 200.0f, 128.0f},
        {"noise2Velocity", "/noise/1/velocity", -100.0f, -64.0f, 100.0f, 64.0f},
        {"noise2EnvDelay", "/noise/1/env/delay", -1.0f, 0.0f},
        {"noise2EnvAttack", "/noise/1/env/attack", 0.0f, 0.0001f},
        {"noise2EnvHold", "/noise/1/env/hold", -1.0f, 0.0f},
        {"noise2EnvDecay", "/noise/1/env/decay", 0.0f, 0.0001f},
        {"noise2EnvSustain", "/noise/1/env/sustain", -1.0f, 0.0f, 2.0f, 1.0f},
        {"noise2EnvRelease", "/noise/1/env/release", 0.0f, 0.0001f},
    }));
}

TEST(FlatNumericFamilies, WholeNumbersSwitchesAndInfinitiesThatABoundTakes) {
    // Octave halves round away from zero, so 2.5 gives 3 and -2.5 gives -3, while 1.49 gives 1.
    // The bound is applied before the check for a finite number: infinite sustain becomes 1 and a
    // rate of negative infinity becomes 0.001, both fit to store. A switch stores just the outcome
    // of a comparison, so either infinity is acceptable there. Very large finite numbers pass
    // unchanged where there is no bound, as with 1e30 for hold.
    expect_changes(std::vector<NumericChange>{
        {"osc3Octave", 2.5f, "/oscs/2/octave", 3},
        {"osc3Octave", -2.5f, "/oscs/2/octave", -3},
        {"osc3Octave", 1.49f, "/oscs/2/octave", 1},
        {"env1Hold", 1e30f, "/envs/0/hold", 1e30f},
        {"lfo1Amount", -3e38f, "/lfos/0/amount", -3e38f},
        {"env1Sustain", inf, "/envs/0/sustain", 1.0f},
        {"env1Attack", -inf, "/envs/0/attack", 0.0001f},
        {"lfo1Rate", -inf, "/lfos/0/rate", 0.001f},
        {"osc1Octave", -inf, "/oscs/0/octave", -4},
        {"osc1On", -inf, "/oscs/0/on", false},
        {"noise1On", inf, "/noise/0/on", true},
    });
    // A switch is on only above one half.
    SynthParams params = default_synth_params();
    // The pairs cover switches from all four families, so that the threshold is shown to be the
    // same in each.
    for (const auto& [name, pointer] : std::vector<std::pair<std::string, std::string>>{
             {"env3Legato", "/envs/2/legato"}, {"lfo3OneShot", "/lfos/2/oneShot"}, {"osc3Invert", "/oscs/2/invert"},
             {"noise2Invert", "/noise/1/invert"}}) {
        // Turning the switch on first matters, because 0.5 must then turn it off again; with the
        // order reversed, an already-off field could hide a wrong threshold.
        expect_change(params, NumericChange{name, 0.51f, pointer, true});
        expect_change(params, NumericChange{name, 0.5f, pointer, false});
    }
}

// The message tells how far the name got. Without a known family, plain digits and something after
// them, the whole name is an unknown parameter. Next the number is checked against the list, and
// last the field, so osc12Ring fails on its number even though ring amount belongs to no single
// oscillator. Matching is by exact case at both ends: Env1Attack is an unknown parameter,
// env1attack an unknown field.
TEST(FlatNumericFamilies, RefusesNamesNumbersAndFieldsWithTheirMessages) {
    // Numbers are parsed as 64-bit unsigned values: 18446744073709551615 is the largest that fits
    // and gets "no ENV", while one more makes the name unknown. Messages print the parsed number,
    // so env007 is reported as ENV 7. A plus sign is refused after the family, though an operator
    // number may have one. Operators run from 1 to 6, and a bad one is reported as an unknown
    // field with its text intact. Text fields such as Wave, Source and EnvLoop have no numeric
    // name. Names sent on through osc9 and osc10 get the noise oscillator wording.
    expect_refusals(std::vector<NumericRefusal>{
        {"env0Attack", 1.0f, "ENV numbers start at 1"},
        {"env6Attack", 1.0f, "no ENV 6"},
        {"env007Attack", 1.0f, "no ENV 7"},
        {"env1attack", 1.0f, "unknown ENV field: attack"},
        {"env1EnvLoop", 1.0f, "unknown ENV field: EnvLoop"},
        {"env1", 1.0f, "unknown parameter: env1"},
        {"envAttack", 1.0f, "unknown parameter: envAttack"},
        {"env+1Attack", 1.0f, "unknown parameter: env+1Attack"},
        {"env123456789012345678901Attack", 1.0f, "unknown parameter: env123456789012345678901Attack"},
        {"env18446744073709551616Attack", 1.0f, "unknown parameter: env18446744073709551616Attack"},
        {"env18446744073709551615Attack", 1.0f, "no ENV 18446744073709551615"},
        {"Env1Attack", 1.0f, "unknown parameter: Env1Attack"},
        {"lfo0Rate", 1.0f, "LFO numbers start at 1"},
        {"lfo6Rate", 1.0f, "no LFO 6"},
        {"lfo1rate", 1.0f, "unknown LFO field: rate"},
        {"lfo1Wave", 1.0f, "unknown LFO field: Wave"},
        {"lfoRate", 1.0f, "unknown parameter: lfoRate"},
        {"osc0Level", 1.0f, "oscillator numbers start at 1"},
        {"osc11Level", 1.0f, "no oscillator 11"},
        {"osc12Ring", 0.4f, "no oscillator 12"},
        {"osc12", 1.0f, "unknown parameter: osc12"},
        {"osc1Attack", 1.0f, "unknown oscillator field: Attack"},
        {"osc1Decay", 1.0f, "unknown oscillator field: Decay"},
        {"osc1Sustain", 1.0f, "unknown oscillator field: Sustain"},
        {"osc1Release", 1.0f, "unknown oscillator field: Release"},
        {"osc1EnvLegato", 1.0f, "unknown oscillator field: EnvLegato"},
        {"osc1Source", 1.0f, "unknown oscillator field: Source"},
        {"osc8Dx7Ratio0", 1.0f, "unknown oscillator field: Dx7Ratio0"},
        {"osc8Dx7Ratio7", 1.0f, "unknown oscillator field: Dx7Ratio7"},
        {"osc8Dx7Ratio", 1.0f, "unknown oscillator field: Dx7Ratio"},
        {"osc8Dx7Ratio+", 1.0f, "unknown oscillator field: Dx7Ratio+"},
        {"osc8Dx7Ratio-1", 1.0f, "unknown oscillator field: Dx7Ratio-1"},
        {"osc8Dx7Level1x", 1.0f, "unknown oscillator field: Dx7Level1x"},
        {"osc8Dx7Level99999999999999999999", 1.0f, "unknown oscillator field: Dx7Level99999999999999999999"},
        {"noise0Level", 1.0f, "noise oscillators are 1 and 2"},
        {"noise3Level", 1.0f, "noise oscillators are 1 and 2"},
        {"noise1Source", 1.0f, "unknown noise oscillator field: Source"},
        {"osc9Source", 1.0f, "unknown noise oscillator field: Source"},
        {"osc10Tune", 1.0f, "unknown noise oscillator field: Tune"},
        {"noiseLevel", 1.0f, "unknown parameter: noiseLevel"},
        {"mod0", 1.0f, "unknown parameter: mod0"},
        {"mod1Amount", 1.0f, "unknown parameter: mod1Amount"},
        {"", 1.0f, "unknown parameter: "},
    });
}

TEST(FlatNumericFamilies, RefusesValuesThatWouldBeStoredNonFinite) {
    // The offending number is printed at the end, with its sign when it is negative infinity.
    const std::string not_finite = "value must be a finite number, not ";
    // Infinity is refused where no bound meets it: env1Hold has no upper limit, and lfo1Amount has
    // no lower one. NaN is refused everywhere it is tried, including the bounded sustain, the
    // osc1On switch and the rounded octave, so it is never turned into "off" or into some integer.
    expect_refusals(std::vector<NumericRefusal>{
        {"env1Hold", inf, not_finite + "inf"},
        {"env1Sustain", nan, not_finite + "nan"},
        {"lfo1Amount", -inf, not_finite + "-inf"},
        {"lfo1Rate", nan, not_finite + "nan"},
        {"osc1Level", inf, not_finite + "inf"},
        {"osc1Ratio", nan, not_finite + "nan"},
        {"osc1On", nan, not_finite + "nan"},
        {"osc1Octave", nan, not_finite + "nan"},
        {"osc1EnvRelease", inf, not_finite + "inf"},
        {"osc8Dx7Ratio2", nan, not_finite + "nan"},
        {"noise1EnvAttack", inf, not_finite + "inf"},
    });
    // Name errors come first.
    expect_refusals(std::vector<NumericRefusal>{{"env9Hold", nan, "no ENV 9"}, {"osc1Foo", nan, "unknown oscillator field: Foo"}});
}

TEST(FlatNumericFamilies, NoiseListGrowsToTwoBeforeTheFieldIsTested) {
    SynthParams empty = default_synth_params();
    // An empty list stands for a record with no noise oscillators yet, and is copied afresh for
    // the cases below.
    empty.noise.clear();

    SynthParams params = empty;
    ASSERT_TRUE(apply_numeric_param(params, "osc9Level", 0.5f));
    // The size must be certain before elements 0 and 1 are read. Both exist although the name
    // addressed just the first.
    ASSERT_EQ(params.noise.size(), 2u);
    NoiseDto expected = default_noise_osc();
    expected.level = 0.5f;
    EXPECT_EQ(params.noise[0], expected);
    // The element that was not addressed is filled in with the default noise oscillator.
    EXPECT_EQ(params.noise[1], default_noise_osc());

    // Starting from the empty list again is necessary, or the two elements left by the successful
    // call would hide whether the failing one adds any.
    params = empty;
    EXPECT_EQ(apply_numeric_param(params, "noise2Source", 1.0f).error(), "unknown noise oscillator field: Source");
    // The list has grown even though the call returned an error, because growth comes before the
    // field name is looked up. An error from this function therefore doesn't mean that the record
    // is unchanged.
    EXPECT_EQ(params.noise, std::vector<NoiseDto>(2, default_noise_osc()));

    // A refused value or noise number leaves the list as it was.
    expect_refusals(std::vector<NumericRefusal>{{"osc10Level", nan, "value must be a finite number, not nan"},
                                                {"noise3Level", 1.0f, "noise oscillators are 1 and 2"}},
                    empty);

    // osc9 and osc10 reach the noise oscillators whatever the number of oscillators.
    SynthParams few = default_synth_params();
    // With two oscillators left, osc3 is refused rather than passed on to the noise list. The
    // numbers 9 and 10 are fixed names for noise, not positions counted on from the last
    // oscillator.
    few.oscs.resize(2);
    ASSERT_TRUE(apply_numeric_param(few, "osc10Level", 0.25f));
    EXPECT_EQ(few.noise[1].level, 0.25f);
    expect_refusals(std::vector<NumericRefusal>{{"osc3Level", 1.0f, "no oscillator 3"}}, few);
}

TEST(FlatNumericFamilies, OperatorListsGrowToSixAndLongerListsKeepTheirLength) {
    SynthParams params = default_synth_params();
    // One list is partly filled and the other empty, so both ways of growing to six are covered.
    params.oscs[7].dx7Ratios = {2.0f, 3.0f, 4.0f, 5.0f};
    params.oscs[7].dx7Levels = {};
    ASSERT_TRUE(apply_numeric_param(params, "osc8Dx7Ratio2", 6.0f));
    // Operator 2 is index 1, so 3 becomes 6. The other existing ratios stay, and the two missing
    // places are filled with 1.0.
    EXPECT_EQ(params.oscs[7].dx7Ratios, (std::vector<float>{2.0f, 6.0f, 4.0f, 5.0f, 1.0f, 1.0f}));
    ASSERT_TRUE(apply_numeric_param(params, "osc8Dx7Ratio+2", 7.0f));
    EXPECT_EQ(params.oscs[7].dx7Ratios[1], 7.0f);
    ASSERT_TRUE(apply_numeric_param(params, "osc8Dx7Level6", 0.5f));
    // Levels are padded with 0.8, not 1.0. All six places are created first, and then the last one
    // takes 0.5.
    EXPECT_EQ(params.oscs[7].dx7Levels, (std::vector<float>{0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.5f}));

    // Eight entries are more than the six operators; a write must neither cut the list down nor
    // lose the two extra ones.
    params.oscs[0].dx7Ratios.assign(8, 2.0f);
    ASSERT_TRUE(apply_numeric_param(params, "osc1Dx7Ratio6", 3.0f));
    EXPECT_EQ(params.oscs[0].dx7Ratios.size(), 8u);

    // A refused operator changes no list.
    SynthParams short_lists = default_synth_params();
    // A single entry makes unwanted padding visible: had either refused call grown the list first,
    // it would hold six levels. This differs from the noise list, which does grow before an
    // unknown field is refused.
    short_lists.oscs[2].dx7Levels = {0.1f};
    expect_refusals(std::vector<NumericRefusal>{{"osc3Dx7Level7", 1.0f, "unknown oscillator field: Dx7Level7"},
                                                {"osc3Dx7Level1", nan, "value must be a finite number, not nan"}},
                    short_lists);
}

}  // namespace
}  // namespace tamberline::params
