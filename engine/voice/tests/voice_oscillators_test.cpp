/*
 * Plays notes through a test rig and checks how a voice's oscillator slots sound and modulate one
 * another. A case usually fills a configuration, starts a note, renders, then judges the samples
 * or the voice's own phases, table level and meters. Where a phase must be seen between frames the
 * case renders one frame at a time, and a render leaves just its own frames in the rig's buffers.
 * Several modulation cases use a 0 Hz sine as a constant, which turns the expected result into
 * arithmetic. The last case needs no voice: it compares two batched phase advances bit for bit
 * with a scalar loop.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "engine/tables/mip_levels.hpp"
#include "engine/voice/tests/voice_rig.hpp"
#include "engine/voice/tests/voice_signal_analysis.hpp"
#include "engine/voice/voice_modulation.hpp"
#include "engine/voice/voice_oscillators.hpp"

namespace tamberline::engine {
namespace {

using testing::VoiceRig;

// With this algorithm a plain slot other than slot 1 modulates instead of being mixed, so what a
// case hears from plain slots is slot 1.
constexpr std::uint8_t carriers_slot_1_only = 100;

// Slot 2 as a modulator holding a constant output v: a sine at 0 Hz whose phase sits where
// the sine is v.
void constant_modulator(EngineConfig& config, float start_phase, std::uint8_t mode, float fm_depth) {
    // The amount that reaches the carrier is the held sine value times fm_depth: phase 0.25 gives
    // +1 and phase 0.75 gives -1, so 0.75 with depth 3 is an amount of -3. Pitch mode 2 reads the
    // pitch as hertz, and at 0 Hz the phase never leaves its start.
    config.fm_algorithm = carriers_slot_1_only;
    config.fm_index = fm_depth;
    PatchOscillator& m = config.oscillators[1];
    m.on = true;
    m.level = 1.0f;
    m.basic_wave = 0;
    m.pitch_mode = 2;
    m.pitch = 0.0f;
    m.phase = start_phase;
    m.mode = mode;
}

// Note 69 is 440 Hz when nothing modulates it, so callers can read the result as a factor or an
// offset on 440. The count is one second at 44100 Hz plus 2000 frames, long enough to resolve a
// tenth of a hertz.
double pitch_of(const EngineConfig& config) {
    VoiceRig rig(config);
    rig.start(69);
    rig.render(46100);
    return testing::zero_crossing_frequency(rig.tail(2000), rig.rate());
}

// The first comparison is exact: if the two added slots leaked into the mix, or touched the
// carrier at depth 0, some sample would differ. The third rig is the counterpart, showing that the
// same slots do act once the depth is above zero.
TEST(VoiceOscillators, UnlistedPlainSlotsAreModulatorsNotHeard) {
    EngineConfig alone = testing::init_patch_config();
    alone.fm_algorithm = carriers_slot_1_only;
    EngineConfig with_modulators = alone;
    for (std::size_t k : {1u, 2u}) {
        with_modulators.oscillators[k].on = true;
        with_modulators.oscillators[k].level = 1.0f;
        with_modulators.oscillators[k].basic_wave = 2;
    }
    with_modulators.fm_index = 0.0f;  // "freq" modulators at depth 0 change nothing
    VoiceRig a(alone);
    VoiceRig b(with_modulators);
    a.start();
    b.start();
    a.render(4000);
    b.render(4000);
    EXPECT_EQ(a.left, b.left);
    with_modulators.fm_index = 0.3f;
    VoiceRig c(with_modulators);
    c.start();
    c.render(4000);
    EXPECT_NE(a.left, c.left);
}

TEST(VoiceOscillators, ConstantModulatorsShiftFrequencyAndPhaseAndScaleByRing) {
    EngineConfig config = testing::init_patch_config();
    constant_modulator(config, 0.25f, 1, 1.0f);  // freq, a = +1: twice the increment
    EXPECT_NEAR(pitch_of(config), 880.0, 0.1);
    // The increment is scaled by 1 + a, here 1 - 3 = -2. Zero crossings give the same 880 Hz in
    // either direction, so the direction itself is checked through the phase in the next test.
    constant_modulator(config, 0.75f, 1, 3.0f);  // a = −3: backwards at twice the speed
    EXPECT_NEAR(pitch_of(config), 880.0, 0.1);
    // An offset of 0.01 cycle in each frame adds 0.01 * 44100 = 441 Hz to the carrier's 440.
    constant_modulator(config, 0.25f, 0, 0.01f);  // phase: 0.01 cycle more per frame
    EXPECT_NEAR(pitch_of(config), 440.0 + 441.0, 0.1);

    constant_modulator(config, 0.25f, 2, 0.5f);  // ring: the carrier times 0.5
    VoiceRig rig(config);
    rig.start();
    rig.render(8820);
    // The first 0.5 is a centred sine's share on one side, sqrt(1/2) from the slot's pan times
    // sqrt(1/2) from the voice's. The second is the ring amount, giving a peak of 0.25.
    EXPECT_NEAR(testing::window_peaks(rig.tail(4410), 441).back(), 0.5f * 0.5f, 0.003f);
}

// At a = -3 the phase falls by 2 * 440 / 44100, about 0.02, per frame. A frame may therefore end
// higher than it began only by wrapping from near 0 to near 1, which is a jump of well over half a
// cycle. The range checks catch a downward step that was left below zero.
TEST(VoiceOscillators, BackwardsFrequencyModulationRunsThePhaseDown) {
    EngineConfig config = testing::init_patch_config();
    constant_modulator(config, 0.75f, 1, 3.0f);
    VoiceRig rig(config);
    Voice& v = rig.start();
    rig.render(2);
    for (int n = 0; n < 300; ++n) {
        const float before = v.oscs[0].phase;
        rig.render(1);
        const float after = v.oscs[0].phase;
        ASSERT_TRUE(after < before || after > before + 0.5f) << n;  // down, or wrapped once
        ASSERT_GE(after, 0.0f);
        ASSERT_LT(after, 1.0f);
    }
}

// A 100 Hz modulator at 44100 Hz has one rising zero crossing per 441 frames. Resetting on falling
// edges as well would halve the gaps to about 220 frames and double the count.
TEST(VoiceOscillators, HardSyncResetsOnlyOnRisingEdges) {
    EngineConfig config = testing::init_patch_config();
    config.fm_algorithm = carriers_slot_1_only;
    config.fm_index = 1.0f;
    config.oscillators[0].basic_wave = 2;
    PatchOscillator& m = config.oscillators[1];
    m.on = true;
    m.level = 1.0f;
    m.basic_wave = 0;
    m.pitch_mode = 2;
    m.pitch = 100.0f;
    m.mode = 4;
    VoiceRig rig(config);
    Voice& v = rig.start(69);
    std::vector<int> resets;
    // This frame is rendered before the loop and not examined, so a carrier that has merely taken
    // its first step is not taken for a reset.
    rig.render(1);
    for (int n = 1; n < 44100; ++n) {
        rig.render(1);
        // After a reset the carrier is one increment past its sync phase.
        if (v.oscs[0].phase == v.oscs[0].sync_phase + v.oscs[0].phase_inc) resets.push_back(n);
    }
    // Edges fall near frames 441, 882 and so on up to 43659, which is 99 of them; the one at 44100
    // is just outside the loop. The bounds leave one either way for rounding at the ends.
    ASSERT_GE(resets.size(), 98u);
    EXPECT_LE(resets.size(), 100u);
    // The modulator starts at 0 (sign +): the first reset waits for a full cycle of it.
    EXPECT_NEAR(resets[0], 441, 2);
    for (std::size_t i = 1; i < resets.size(); ++i) EXPECT_NEAR(resets[i] - resets[i - 1], 441, 1);
}

TEST(VoiceOscillators, SquarePhaseDistortionRunsTheHalvesAtThreeAndOneTwentiethSpeed) {
    EngineConfig config = testing::init_patch_config();
    constant_modulator(config, 0.25f, 5, 10.0f);  // |a| = 10: amount held at 1
    VoiceRig rig(config);
    Voice& v = rig.start(69);
    std::size_t first_half = 0;
    const std::size_t frames = 44100;
    std::vector<float> out;
    for (std::size_t n = 0; n < frames; ++n) {
        rig.render(1);
        out.push_back(rig.left[0]);
        // The comparison adds 1 for a frame that ends in the first half of the cycle and 0
        // otherwise.
        first_half += v.oscs[0].phase < 0.5f;
    }
    // A cycle spends 0.5 / (3 inc) frames in its first half and 0.5 / (0.05 inc) in its second.
    const double expected = (1.0 / 6.0) / (1.0 / 6.0 + 10.0);
    // The increment cancels out of the ratio: (1/6) / (1/6 + 10) is about 0.0164, so roughly 1.6 %
    // of the frames lie in the first half.
    EXPECT_NEAR(static_cast<double>(first_half) / frames, expected, 0.003);
    const double inc = 440.0 / 44100.0;
    // Whole frames: the fast half overshoots into the slow one by up to one step.
    EXPECT_NEAR(testing::zero_crossing_frequency(out, 44100.0), inc * 44100.0 / (1.0 / 6.0 + 10.0), 1.0);
}

// Measures the share of samples above zero in a pulse wave, which equals its effective width. The
// width can be moved by a constant route, by a modulator slot, or by neither; a zero argument
// leaves that path out of the configuration altogether.
double duty_cycle(float width, float width_route = 0.0f, float pw_modulation = 0.0f) {
    EngineConfig config = testing::init_patch_config();
    config.oscillators[0].basic_wave = 3;
    config.oscillators[0].width = width;
    if (width_route != 0.0f) {
        ModRoute r;
        r.source_kind = source_constant;
        r.dest_code = dest_osc_width;
        r.amount = width_route;
        config.routes.push_back(r);
    }
    // The modulator's value is +1, so the amount is 2 * pw_modulation, and this mode moves the
    // width by half the amount. An argument of 0.25 thus gives an amount of 0.5 and a width 0.25
    // wider.
    if (pw_modulation != 0.0f) constant_modulator(config, 0.25f, 3, 2.0f * pw_modulation);
    config.oscillators[0].pitch_mode = 2;
    config.oscillators[0].pitch = 100.0f;  // 441 samples per cycle
    VoiceRig rig(config);
    rig.start(60);
    rig.render(44100 + 441);
    std::size_t positive = 0;
    const std::vector<float> tail = rig.tail(441);
    for (float x : tail) positive += x > 0.0f;
    return static_cast<double>(positive) / static_cast<double>(tail.size());
}

TEST(VoiceOscillators, PulseWidthSetsTheDutyCycle) {
    EXPECT_NEAR(duty_cycle(0.5f), 0.5, 0.01);
    EXPECT_NEAR(duty_cycle(0.25f), 0.25, 0.01);
    EXPECT_NEAR(duty_cycle(0.1f), 0.1, 0.01);
    EXPECT_NEAR(duty_cycle(0.75f), 0.75, 0.01);
    // Both calls end at the same held width, so the results must be equal exactly and not just
    // close. At 0.02 the pulse is still about 9 of 441 samples long, which keeps it audible.
    EXPECT_EQ(duty_cycle(0.0f), duty_cycle(0.02f));  // held at 0.02..0.98
    EXPECT_EQ(duty_cycle(1.5f), duty_cycle(0.98f));
    EXPECT_LT(duty_cycle(0.02f), 0.04);
    EXPECT_GT(duty_cycle(0.98f), 0.96);
    EXPECT_NEAR(duty_cycle(0.25f, 0.25f), 0.5, 0.01);       // a width route
    EXPECT_NEAR(duty_cycle(0.25f, 0.0f, 0.25f), 0.5, 0.01);  // a pulse-width modulator
}

TEST(VoiceOscillators, AHalfWidthSquareIsTheDifferenceOfTwoSaws) {
    EngineConfig config = testing::init_patch_config();
    config.oscillators[0].basic_wave = 3;
    VoiceRig rig(config);
    Voice& v = rig.start(69);
    rig.render(100);
    const BasicWaveTables& t = *rig.tables;
    // The slot's level number may lie beyond the last saw level, so it is capped before it indexes
    // the table.
    const MipLevel& saw = t.saw[std::min<std::uint64_t>(v.oscs[0].mip_level, t.saw.size() - 1)];
    // A frame sounds at the phase it starts with and then advances, so the phase must be read
    // before the one-frame render below.
    const float phase = v.oscs[0].phase;
    rig.render(1);
    const float expected = level_sample(saw, phase) - level_sample(saw, phase + 0.5f);
    // The 0.5 is again the two centred pans, each sqrt(1/2).
    EXPECT_FLOAT_EQ(rig.left[0], 0.5f * expected);
}

TEST(VoiceOscillators, SlotPanSplitsByEqualPower) {
    EngineConfig config = testing::init_patch_config();
    config.oscillators[0].pan = -1.0f;
    VoiceRig rig(config);
    rig.start();
    rig.render(4410);
    // Hard left gives the slot a gain of 1 on the left and 0 on the right. What remains is the
    // voice's own centred pan, sqrt(1/2) or about 0.707.
    EXPECT_NEAR(testing::window_peaks(rig.tail(2205), 441).back(), std::sqrt(0.5f), 0.003f);
    EXPECT_EQ(testing::window_peaks(rig.right, 441).back(), 0.0f);
}

// The frequency is compared with the one for which the level was last chosen, not with the
// previous frame's. Going from a bend of 0.15 to 0.2 changes the pitch by just 0.29 %, yet the
// level is chosen again because the total since the last choice has passed 1 %.
TEST(VoiceOscillators, TheBandLimitedLevelMovesOnlyWithAPitchChangeOfOnePercent) {
    EngineConfig config = testing::init_patch_config();
    config.oscillators[0].basic_wave = 2;
    ModRoute bend;
    bend.source_kind = source_pitch_bend;
    bend.dest_code = dest_pitch;
    config.routes.push_back(bend);
    VoiceRig rig(config);
    Voice& v = rig.start(69);
    rig.render(10);
    const float chosen = v.oscs[0].cached_freq;
    EXPECT_FLOAT_EQ(chosen, 440.0f / 44100.0f);
    v.controllers.pitch_bend = 0.15f;  // 0.87 %
    rig.render(10);
    EXPECT_EQ(v.oscs[0].cached_freq, chosen);
    v.controllers.pitch_bend = 0.2f;  // 1.16 %
    rig.render(10);
    EXPECT_NE(v.oscs[0].cached_freq, chosen);
    v.controllers.pitch_bend = 48.0f;  // four octaves up: fewer harmonics
    // The bend has been set but not rendered yet, so this is still the level for the old pitch.
    // Afterwards the note is at 440 * 16 = 7040 Hz, and a higher level number means fewer
    // harmonics.
    const std::uint64_t level = v.oscs[0].mip_level;
    rig.render(10);
    EXPECT_GT(v.oscs[0].mip_level, level);
}

TEST(VoiceOscillators, SpecialSourcesAreHeardInAnySlot) {
    EngineConfig config = testing::init_patch_config();
    // With the plain first slot off, whatever is heard must come from the one special slot
    // switched on in the loop.
    config.oscillators[0].on = false;
    config.fm_algorithm = carriers_slot_1_only;  // none of the special slots is listed
    for (std::size_t k : {3u, 6u, 7u}) {
        EngineConfig one = config;
        one.oscillators[k].on = true;
        one.oscillators[k].level = 1.0f;
        VoiceRig rig(one);
        rig.start(57);
        rig.render(8820);
        EXPECT_GT(testing::window_peaks(rig.tail(4410), 441).front(), 0.01f) << k;
        EXPECT_GT(rig.voice->meters[k], 0.01f) << k;
    }
}

// Setting 0.2 plus route 0.5 must equal a plain setting of 0.7, sample for sample. That also
// requires both voices to start their stack copies at the same phases.
TEST(VoiceOscillators, StackDetuneRouteAddsToTheSetting) {
    EngineConfig config = testing::init_patch_config();
    config.oscillators[0].on = false;
    config.oscillators[3].on = true;
    config.oscillators[3].level = 1.0f;
    config.oscillators[3].special_params[0] = 0.7f;
    EngineConfig routed = config;
    routed.oscillators[3].special_params[0] = 0.2f;
    ModRoute r;
    r.source_kind = source_constant;
    r.dest_code = dest_osc_detune;
    r.dest_index = 3;
    r.amount = 0.5f;
    routed.routes.push_back(r);
    VoiceRig a(config);
    VoiceRig b(routed);
    a.start(60);
    b.start(60);
    a.render(2000);
    b.render(2000);
    EXPECT_EQ(a.left, b.left);
    EXPECT_NE(a.left, a.right);  // the copies spread across the field
}

TEST(VoiceOscillators, ASlotThatIsOffKeepsItsPhaseRunning) {
    EngineConfig config = testing::init_patch_config();
    config.oscillators[1].basic_wave = 2;
    config.oscillators[1].level = 1.0f;
    config.oscillators[1].pitch = 7.0f;
    VoiceRig rig(config);
    Voice& v = rig.start(69);
    const float inc = v.oscs[1].phase_inc;
    float expected = 0.0f;
    for (int n = 0; n < 1000; ++n) {
        // The sum is built up step by step with the same wrap as the voice, because 1000 * inc
        // would round differently from a thousand float additions.
        expected += inc;
        if (expected >= 1.0f) expected -= 1.0f;
    }
    rig.render(1000);
    EXPECT_FLOAT_EQ(v.oscs[1].phase, expected);

    // Switched on by a new configuration, it goes on from there.
    EngineConfig on = config;
    on.oscillators[1].on = true;
    refresh_voice(v, voice_snapshot(on, rig.tables), rig.retired);
    EXPECT_FLOAT_EQ(v.oscs[1].phase, expected);
    rig.render(10);
    EXPECT_GT(v.meters[1], 0.1f);
}

// The meter reads the slot before its pan: a full-level sine shows 1.0 although each side receives
// less. Once the slot is off, one block of 100 frames lets the meter fall to 0.86 instead of
// dropping it to zero.
TEST(VoiceOscillators, MetersHoldTheBlockPeakAndDecay) {
    VoiceRig rig;
    Voice& v = rig.start(69);
    rig.render(2000, 2000);
    EXPECT_NEAR(v.meters[0], 1.0f, 0.001f);
    EXPECT_EQ(v.meters[1], 0.0f);
    v.oscs[0].on = false;
    rig.render(100, 100);
    EXPECT_NEAR(v.meters[0], 0.86f, 0.001f);
}

TEST(VoiceOscillators, NoiseIsPannedAndSkippedWhenNearlySilent) {
    EngineConfig config = testing::init_patch_config();
    config.oscillators[0].on = false;
    config.noise[0].on = true;
    config.noise[0].level = 0.5f;
    // Noise pan runs from 0 at the left, unlike a slot's pan, where -1 is the left.
    config.noise[0].pan = 0.0f;  // hard left
    config.noise_envelopes[0] = envelope_timing(0.001f, 0.01f, 1.0f, 0.1f);
    VoiceRig rig(config);
    Voice& v = rig.start(60);
    rig.render(4410);
    EXPECT_GT(testing::window_peaks(rig.left, 441).back(), 0.05f);
    EXPECT_EQ(testing::window_peaks(rig.right, 441).back(), 0.0f);
    EXPECT_GT(v.meters[8], 0.05f);

    config.noise[0].level = 0.0005f;
    VoiceRig quiet(config);
    Voice& q = quiet.start(60);
    // An unchanged state shows that the quiet generator is not drawn from at all, which is more
    // than its output being too small to hear.
    const std::uint32_t state = q.noise_gens[0].state;
    quiet.render(1000);
    EXPECT_EQ(q.noise_gens[0].state, state);
    EXPECT_EQ(testing::window_peaks(quiet.left, 1000).back(), 0.0f);
}

// Idle slots' phase advances left by their voices' chunks, taken together in both forms: each
// phase comes out as its slot alone would move it, shifts (by the increment or not) in their
// order, then its step and one wrap. Voices of several slot counts, plain and shifted, two frame
// counts, and phases at the wrap's edges and beyond them.
TEST(VoiceOscillators, IdlePhasesTakenTogetherMoveAsEachSlotAlone) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> shift(-0.3f, 0.3f);
    // There are seven values for seven voices, so each becomes the first slot's start in one
    // voice. The third is the largest float below 1.
    const float edges[] = {0.0f, -0.0f, 0.99999994f, 1.0f, -1e-8f, 1.5f, std::numeric_limits<float>::quiet_NaN()};
    constexpr std::size_t voices = 7;
    std::array<std::array<float, oscillator_count>, voices> start{};
    std::vector<IdlePhaseAdvance> advances(voices);
    for (std::size_t v = 0; v < voices; ++v) {
        IdlePhaseAdvance& a = advances[v];
        a.frames = v < 4 ? 64 : 63;
        // This gives plain counts of 1, 2, 0, 4, 1, 0 and 3. The shifted counts below include a
        // zero too, so a group with nothing in it is covered on either side.
        a.count = v % 3 == 2 ? 0 : 1 + v % 4;
        a.shifted.count = v == 1 ? 0 : 1 + (v * 3) % oscillator_count;
        a.shifted.rows = 1 + v % 3;
        for (std::size_t t = 0; t < a.shifted.rows; ++t) {
            a.shifted.by_increment[t] = (v + t) % 2 == 0;
            for (std::size_t i = 0; i < a.frames; ++i) a.shifted.shifts[t][i] = shift(rng);
        }
        for (std::size_t j = 0; j < oscillator_count; ++j) {
            start[v][j] = j == 0 ? edges[v % std::size(edges)] : unit(rng);
            a.steps[j] = 0.01f + 0.02f * unit(rng);
            a.shifted.steps[j] = 0.01f + 0.02f * unit(rng);
            a.shifted.increments[j] = 0.005f + 0.01f * unit(rng);
        }
    }
    // Slot j of a voice: the first a.count plain, the next a.shifted.count shifted.
    auto run = [&](auto form) {
        std::array<std::array<float, 2 * oscillator_count>, voices> phases{};
        // Each run works on its own copy of the advances, with the phase pointers aimed at its own
        // array, so neither form sees the other's results. The copy must not be resized once
        // pointers to its elements have been collected.
        std::vector<IdlePhaseAdvance> taken = advances;
        std::vector<IdlePhaseAdvance*> pointers;
        for (std::size_t v = 0; v < voices; ++v) {
            for (std::size_t j = 0; j < taken[v].count; ++j) {
                phases[v][j] = start[v][j];
                taken[v].phases[j] = &phases[v][j];
            }
            for (std::size_t j = 0; j < taken[v].shifted.count; ++j) {
                phases[v][oscillator_count + j] = start[v][j];
                taken[v].shifted.phases[j] = &phases[v][oscillator_count + j];
            }
            pointers.push_back(&taken[v]);
        }
        form(std::span<IdlePhaseAdvance* const>(pointers.data(), pointers.size()));
        return phases;
    };
    // One wrap per frame is part of the contract, not a full reduction into the range. A NaN fails
    // both comparisons and passes through unchanged.
    auto wrap_once = [](float p) { return p >= 1.0f ? p - 1.0f : (p < 0.0f ? p + 1.0f : p); };
    std::array<std::array<float, 2 * oscillator_count>, voices> alone{};
    for (std::size_t v = 0; v < voices; ++v) {
        const IdlePhaseAdvance& a = advances[v];
        for (std::size_t j = 0; j < a.count; ++j) {
            float p = start[v][j];
            for (std::size_t i = 0; i < a.frames; ++i) p = wrap_once(p + a.steps[j]);
            alone[v][j] = p;
        }
        for (std::size_t j = 0; j < a.shifted.count; ++j) {
            float p = start[v][j];
            for (std::size_t i = 0; i < a.frames; ++i) {
                // The shifts are added one after another in row order, as float addition gives
                // other low bits when regrouped.
                for (std::size_t t = 0; t < a.shifted.rows; ++t) {
                    const float s = a.shifted.shifts[t][i];
                    p += a.shifted.by_increment[t] ? s * a.shifted.increments[j] : s;
                }
                p = wrap_once(p + a.shifted.steps[j]);
            }
            alone[v][oscillator_count + j] = p;
        }
    }
    const auto together = run([](std::span<IdlePhaseAdvance* const> a) { advance_idle_phases_together(a); });
    const auto baseline = run([](std::span<IdlePhaseAdvance* const> a) { advance_idle_phases_together_baseline(a); });
    for (std::size_t v = 0; v < voices; ++v) {
        for (std::size_t j = 0; j < 2 * oscillator_count; ++j) {
            // Bits are compared because == would reject two equal NaNs and would accept -0 for +0.
            // Entries beyond a voice's counts stay zero on both sides.
            const auto bits = std::bit_cast<std::uint32_t>(alone[v][j]);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(together[v][j]), bits) << "voice " << v << " slot " << j;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(baseline[v][j]), bits) << "voice " << v << " slot " << j;
        }
    }
}

}  // namespace
}  // namespace tamberline::engine
