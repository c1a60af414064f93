// The chain's order, switches, mix laws, state handling and allocation-free processing.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>

#include "engine/fx/effect_chain.hpp"
#include "engine/numeric/seed_counters.hpp"
#include "engine/numeric/xorshift32.hpp"
#include "engine/fx/tests/signals.hpp"
#include "testsupport/alloc_counter.hpp"

namespace tamberline::engine {
namespace {

using namespace fx_test;

// Even with every effect off the chain limits its output to ±4. Values inside the range, including
// 4 itself, must come back unchanged, while 7 becomes 4 and −4.5 becomes −4.
TEST(EffectChain, AllSwitchesOffOnlyClampsToFour) {
    EffectChain chain = fixed_chain();
    std::vector<float> left{0.0f, 1.5f, -3.99f, 4.0f, 7.0f, -100.0f};
    std::vector<float> right{-0.25f, 5.0f, 2.0f, -4.5f, 0.0f, 3.0f};
    process_effects(chain, left, right, all_off());
    EXPECT_EQ(left, (std::vector<float>{0.0f, 1.5f, -3.99f, 4.0f, 4.0f, -4.0f}));
    EXPECT_EQ(right, (std::vector<float>{-0.25f, 4.0f, 2.0f, -4.0f, 0.0f, 3.0f}));
}

// The buffers share only five frames, so left[4] is clamped from 9 to 4 and left[5] keeps its 9.
TEST(EffectChain, ProcessesTheShorterBufferLength) {
    EffectChain chain = fixed_chain();
    std::vector<float> left(8, 9.0f);
    std::vector<float> right(5, 9.0f);
    process_effects(chain, left, right, all_off());
    EXPECT_EQ(left[4], 4.0f);
    EXPECT_EQ(left[5], 9.0f);
    std::vector<float> none;
    process_effects(chain, none, right, all_on());  // 0 frames is fine
}

// With mix 0 each effect leaves the signal exactly as it was (rotary: its mono sum).
TEST(EffectChain, MixZeroIsTheIdentity) {
    struct Case {
        const char* name;
        std::function<void(EffectSettings&)> set;
    };
    // Besides its mix, the distortion case sets distOutput to 0 to get an identity. The equaliser
    // case sets gains of 12 and −9, so that only the zero mix can explain an unchanged signal.
    const std::vector<Case> cases{
        {"chorus", [](EffectSettings& f) { f.chorusOn = true; f.chorusMix = 0; }},
        {"flanger", [](EffectSettings& f) { f.flangerOn = true; f.flangerMix = 0; }},
        {"phaser", [](EffectSettings& f) { f.phaserOn = true; f.phaserMix = 0; }},
        {"distortion", [](EffectSettings& f) { f.distOn = true; f.distMix = 0; f.distOutput = 0; }},
        {"lofi", [](EffectSettings& f) { f.lofiOn = true; f.lofiMix = 0; }},
        {"echo", [](EffectSettings& f) { f.delayOn = true; f.delayMix = 0; }},
        {"reverb", [](EffectSettings& f) { f.reverbOn = true; f.reverbMix = 0; }},
        {"tremolo", [](EffectSettings& f) { f.tremoloOn = true; f.tremoloMix = 0; }},
        {"vibrato", [](EffectSettings& f) { f.vibratoOn = true; f.vibratoMix = 0; }},
        {"equaliser", [](EffectSettings& f) { f.eqOn = true; f.eqMix = 0; f.eqLowGain = 12; f.eqP2Gain = -9; }},
        {"wah", [](EffectSettings& f) { f.wahOn = true; f.wahMix = 0; }},
        {"all but rotary", [](EffectSettings& f) {
             // Replaces the all_off settings with all_on, then takes out the rotary, which would
             // fold the signal to mono even at mix 0.
             f = all_on();
             f.rotaryOn = false;
             f.chorusMix = f.flangerMix = f.phaserMix = f.distMix = f.lofiMix = f.delayMix = f.reverbMix = 0;
             f.tremoloMix = f.vibratoMix = f.eqMix = f.wahMix = 0;
             f.distOutput = 0;
         }},
    };
    // Different seeds make the two channels differ, so an effect that swapped or summed them would
    // be caught.
    const std::vector<float> in_left = noise(4000, 0.8f, 3);
    const std::vector<float> in_right = noise(4000, 0.8f, 4);
    for (const Case& c : cases) {
        EffectChain chain = fixed_chain();
        EffectSettings fx = all_off();
        c.set(fx);
        std::vector<float> left = in_left;
        std::vector<float> right = in_right;
        run(chain, left, right, fx);
        EXPECT_EQ(left, in_left) << c.name;
        EXPECT_EQ(right, in_right) << c.name;
    }

    // The rotary's dry part is the mono sum, so at mix 0 both channels must equal the mean of the
    // two inputs exactly.
    EffectChain chain = fixed_chain();
    EffectSettings fx = all_off();
    fx.rotaryOn = true;
    fx.rotaryMix = 0;
    std::vector<float> left = in_left;
    std::vector<float> right = in_right;
    run(chain, left, right, fx);
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(left[i], (in_left[i] + in_right[i]) * 0.5f);
        ASSERT_EQ(right[i], left[i]);
    }
}

// Without depth the delay is a whole number of samples, 14 × 48 = 672, so the output can be
// compared exactly. The first 672 frames must be silent: any dry signal left in the mix would show
// there.
TEST(EffectChain, ChorusAtFullMixIsOnlyTheDelayedSignal) {
    EffectChain chain = fixed_chain();
    EffectSettings fx = all_off();
    fx.chorusOn = true;
    fx.chorusMix = 100;
    fx.chorusDepth = 0;  // a fixed 14 ms: 672 samples at 48 kHz
    std::vector<float> left = noise(3000, 0.5f, 7);
    std::vector<float> right = noise(3000, 0.5f, 8);
    const std::vector<float> in_left = left;
    const std::vector<float> in_right = right;
    run(chain, left, right, fx);
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(left[i], i < 672 ? 0.0f : in_left[i - 672]) << i;
        ASSERT_EQ(right[i], i < 672 ? 0.0f : in_right[i - 672]) << i;
    }
}

TEST(EffectChain, EchoAndReverbAddOnTopOfTheFullDrySignal) {
    for (bool reverb : {false, true}) {
        EffectChain chain = fixed_chain();
        EffectSettings fx = all_off();
        (reverb ? fx.reverbOn : fx.delayOn) = true;
        fx.delayMix = fx.reverbMix = 100;
        fx.reverbPredelay = 100;  // 4800 samples before the reverb answers
        fx.reverbErLevel = 0;     // early reflections skip the pre-delay
        std::vector<float> left = noise(12000, 0.5f, 9);
        std::vector<float> right = left;
        const std::vector<float> dry = left;
        run(chain, left, right, fx);
        // The first echo tap sounds after D/2 = 8400 samples: until then only the dry signal.
        const std::size_t quiet = reverb ? 4800 : 8400;
        for (std::size_t i = 0; i < quiet; ++i) ASSERT_EQ(left[i], dry[i]) << reverb << " " << i;
        // Sums the difference from the dry signal once the effect may answer. The reverb pass
        // covers 7200 frames and the echo pass 3600, so the bound of 100 asks for a mean
        // difference of about 0.014 and 0.028.
        double wet = 0.0;
        for (std::size_t i = quiet; i < left.size(); ++i) wet += std::fabs(left[i] - dry[i]);
        EXPECT_GT(wet, 100.0) << reverb;
    }
}

// All twelve on equals the twelve effects run one at a time in the fixed order; a different
// order gives a different result, so the comparison does see the order.
TEST(EffectChain, AllTwelveRunInTheFixedOrder) {
    const EffectSettings all = all_on();
    using Switch = bool EffectSettings::*;
    // This list serves twice: as the expected order and as the set of switches cleared before each
    // single step. A switch missing here would stay on through all the steps.
    const std::vector<Switch> order{&EffectSettings::chorusOn, &EffectSettings::flangerOn, &EffectSettings::phaserOn,
                                    &EffectSettings::distOn,   &EffectSettings::lofiOn,    &EffectSettings::rotaryOn,
                                    &EffectSettings::tremoloOn, &EffectSettings::vibratoOn, &EffectSettings::wahOn,
                                    &EffectSettings::eqOn,     &EffectSettings::delayOn,   &EffectSettings::reverbOn};
    // Quiet enough that the clamp to ±4 never acts between the single steps.
    const std::vector<float> in_left = noise(20000, 0.1f, 11);
    const std::vector<float> in_right = noise(20000, 0.1f, 12);

    // Takes each block through the whole sequence before the next block starts, on one chain whose
    // state carries over. The block size matches the 500 passed to run below, so both sides work
    // with the same block boundaries. The buffer length has to be a multiple of 500, as 20000 is,
    // or the last subspan would reach past the end.
    const auto one_at_a_time = [&](const std::vector<Switch>& sequence) {
        EffectChain chain = fixed_chain();
        std::vector<float> left = in_left;
        std::vector<float> right = in_right;
        for (std::size_t at = 0; at < left.size(); at += 500) {
            auto l = std::span(left).subspan(at, 500);
            auto r = std::span(right).subspan(at, 500);
            for (Switch s : sequence) {
                EffectSettings single = all;
                for (Switch other : order) single.*other = false;
                single.*s = true;
                process_effects(chain, l, r, single);
            }
        }
        return std::pair{left, right};
    };

    EffectChain chain = fixed_chain();
    std::vector<float> left = in_left;
    std::vector<float> right = in_right;
    run(chain, left, right, all, 500);
    for (float v : left) ASSERT_LE(std::fabs(v), 4.0f);

    const auto [seq_left, seq_right] = one_at_a_time(order);
    EXPECT_EQ(left, seq_left);
    EXPECT_EQ(right, seq_right);

    // Distortion is nonlinear, so distorting the echoes differs from echoing the distorted signal,
    // and swapping these two must change the result.
    std::vector<Switch> swapped = order;
    std::swap(swapped[3], swapped[10]);  // distortion after the echo
    EXPECT_NE(left, one_at_a_time(swapped).first);
}

// The delay line must stand still while its switch is off. The impulse is 100 samples old when the
// echo goes off, the 5000 frames in between must not age it, and the tap at 240 samples then
// sounds at frame 140 after the echo comes back.
TEST(EffectChain, SwitchingOffFreezesStateAndOnResumesIt) {
    EffectChain chain = fixed_chain();
    EffectSettings fx = all_off();
    fx.delayOn = true;
    fx.delayMix = 100;
    // One tap and no feedback leave a single pulse to look for.
    fx.delayTaps = 1;
    fx.delayFeedback = 0;
    fx.delayTime = 0.01f;  // the tap at 240 samples
    std::vector<float> left(100, 0.0f);
    std::vector<float> right(100, 0.0f);
    left[0] = 1.0f;
    run(chain, left, right, fx);  // the impulse is in the line, 100 samples old

    EffectSettings off = fx;
    off.delayOn = false;
    std::vector<float> gap_left(5000, 0.0f);
    std::vector<float> gap_right(5000, 0.0f);
    run(chain, gap_left, gap_right, off);
    EXPECT_EQ(rms(gap_left), 0.0);

    std::vector<float> after_left(200, 0.0f);
    std::vector<float> after_right(200, 0.0f);
    run(chain, after_left, after_right, fx);
    EXPECT_EQ(after_left[140], 1.0f);  // 240 − 100 frames after switching back on
    // With the expected pulse removed, any other non-zero sample fails the next check.
    after_left[140] = 0.0f;
    EXPECT_EQ(rms(after_left), 0.0);
}

// Room changes are applied inside reverb_block, so a type set while the reverb is off leaves the
// tank a hall until the reverb runs again.
TEST(EffectChain, ReverbTypeChangesWaitForTheReverbAndNeverAllocate) {
    EffectChain chain = fixed_chain();
    EffectSettings fx = all_on();
    std::vector<float> left = noise(4096, 0.5f, 5);
    std::vector<float> right = noise(4096, 0.5f, 6);
    run(chain, left, right, fx);

    fx.reverbOn = false;
    fx.reverb_type = reverb_plate;
    // Counting starts once the chain and the buffers exist and a first run is done, so allocations
    // made by that setup are left out.
    testsupport::CountAllocations count;
    run(chain, left, right, fx);
    EXPECT_EQ(chain.reverb.room_type, reverb_hall);
    fx.reverbOn = true;
    // 200 is not a room code and must resolve to the hall. The inner loop also steps through three
    // echo pan settings and two wah modes, since changing those must not allocate either.
    for (std::uint8_t type : {reverb_plate, reverb_shimmer, reverb_room, reverb_chamber, reverb_hall, std::uint8_t{200}}) {
        fx.reverb_type = type;
        for (std::uint8_t pan : {0, 1, 2}) {
            fx.delay_pan = pan;
            fx.wah_mode = pan % 2;
            run(chain, left, right, fx, 128);
        }
        EXPECT_EQ(chain.reverb.room_type, type == 200 ? reverb_hall : type);
    }
    EXPECT_EQ(count.allocations(), 0u);
    EXPECT_EQ(count.frees(), 0u);
}

// Settings the builder would never produce and rates far from the usual: every index and
// conversion stays defined (the sanitizers watch), whatever comes out.
TEST(EffectChain, HostileSettingsAndRatesStayInsideTheLines) {
    // The test overwrites the settings as raw memory, so it relies on reverb_type standing exactly
    // 77 floats from the start. Adding or removing a float before it breaks the build here instead
    // of leaving a setting untested.
    static_assert(offsetof(EffectSettings, reverb_type) == 77 * sizeof(float));
    for (float value : {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0.0f}) {
        for (float sample_rate : {45.0f, 8000.0f, 384000.0f}) {
            EffectChain chain = new_effect_chain(sample_rate, true);
            EffectSettings fx = all_on();
            float fields[77];
            std::fill(std::begin(fields), std::end(fields), value);
            // Covers only the part before reverb_type; what lies behind it stays as all_on set it.
            std::memcpy(static_cast<void*>(&fx), fields, sizeof(fields));
            fx.reverb_type = reverb_shimmer;
            fx.delay_pan = 2;
            std::vector<float> left = noise(300, 0.5f);
            std::vector<float> right = noise(300, 0.5f, 2);
            // The input carries bad samples too, so that NaN and infinity can reach the states
            // from which the second run continues.
            left[7] = NAN;
            right[9] = INFINITY;
            run(chain, left, right, fx, 100);
            fx.delay_pan = 1;
            fx.reverb_type = reverb_plate;
            run(chain, left, right, fx, 100);
        }
    }
}

TEST(EffectChain, StartPhasesFollowTheSeedAndDifferPerLayer) {
    const EffectStartPhases a = effect_start_phases_from_seed(99);
    const EffectStartPhases b = effect_start_phases_from_seed(99);
    EXPECT_EQ(a.chorus, b.chorus);
    EXPECT_EQ(a.drum_angle, b.drum_angle);
    // First draw by hand: state = xorshift32(99) | 1, then one more step.
    std::uint32_t state = xorshift32(99) | 1u;
    state = xorshift32(state);
    EXPECT_FLOAT_EQ(a.chorus, static_cast<float>(state * 0x1p-32));

    // The counter is shared by the whole process, so it is reset to make its first values
    // predictable whatever ran before.
    reset_seed_counters_for_testing();
    EXPECT_EQ(next_effect_seed(), 0u);
    EXPECT_EQ(next_effect_seed(), 0x6D2B79F5u);

    const EffectChain first = new_effect_chain(rate, true);
    const EffectChain second = new_effect_chain(rate, true);
    EXPECT_NE(first.chorus.phase, second.chorus.phase);
    for (const EffectChain* c : {&first, &second}) {
        for (float phase : {c->chorus.phase, c->flanger.phase, c->phaser.phase, c->tremolo.phase, c->vibrato.phase,
                            c->wah.phase}) {
            EXPECT_GE(phase, 0.0f);
            EXPECT_LT(phase, 1.0f);
        }
        EXPECT_GE(c->rotary.horn.angle, 0.0f);
        EXPECT_LE(c->rotary.drum.angle, two_pi);
    }
    // With false the LFO phase and the horn angle must start at exactly 0 instead of at a drawn
    // value.
    const EffectChain plain = new_effect_chain(rate, false);
    EXPECT_EQ(plain.chorus.phase, 0.0f);
    EXPECT_EQ(plain.rotary.horn.angle, 0.0f);
}

// Two fresh chains with the same start phases and input must agree to the last bit. Choosing the
// shimmer room brings the pitch shifters and their feedback path into the comparison.
TEST(EffectChain, SameStartPhasesRenderTheSameSound) {
    std::vector<float> out[2];
    for (auto& result : out) {
        EffectChain chain = fixed_chain();
        EffectSettings fx = all_on();
        fx.reverb_type = reverb_shimmer;
        std::vector<float> left = noise(6000, 0.3f, 21);
        std::vector<float> right = noise(6000, 0.3f, 22);
        run(chain, left, right, fx);
        result = left;
    }
    EXPECT_EQ(out[0], out[1]);
}

}  // namespace
}  // namespace tamberline::engine
