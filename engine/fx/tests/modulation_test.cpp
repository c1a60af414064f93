// Chorus, flanger, phaser, rotary speaker, tremolo and vibrato.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/fx/effect_chain.hpp"
#include "engine/fx/tests/signals.hpp"

namespace tamberline::engine {
namespace {

using namespace fx_test;

// Measures how far a modulated delay, corner frequency, speed or level travels and compares the
// extremes with limits computed from the settings. Sweep gathers the lowest and highest values;
// its limits start crossed at ±1e30, so the first add replaces both. The delay tests read the
// delay off a ramp, the phaser test turns coefficients back into hertz, and the tremolo test reads
// the gain off a constant input. Units keep their state between calls, so the sweep tests on
// delays skip the opening frames, and the rotor speed test continues one chain through successive
// runs.
struct Sweep {
    float lowest = 1e30f;
    float highest = -1e30f;
    void add(float v) {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
};

// A ramp through a delay comes out as the ramp minus the delay (linear interpolation of a
// ramp is exact), so the delay of every frame can be read off.
TEST(ModDelay, LinesAreSizedFromBaseAndDepth) {
    // The length is 2 × (base + depth) in frames plus 4: 23 ms is 1104 frames, giving 2212, and
    // 4.6 ms is 220.8, giving 445.6, cut to 445. With base and depth at zero the 4 spare frames
    // remain.
    EXPECT_EQ(new_mod_delay(48000, 14, 9).left.length(), 2212u);
    EXPECT_EQ(new_mod_delay(48000, 2, 2.6f).right.length(), 445u);
    EXPECT_EQ(new_mod_delay(48000, 0, 0).left.length(), 4u);
}

TEST(ModDelay, ChorusAndFlangerSweepWithinTheirRanges) {
    struct Case {
        float base_ms, depth_ms, depth;
        float low_ms, high_ms;  // the delay range the sweep must fill
    };
    const Case cases[] = {
        {14, 9, 1.0f, 5, 23},
        {14, 9, 0.5f, 9.5f, 18.5f},
        {2, 2.6f, 1.0f, 0.05f, 4.6f},  // the low end is held at 0.05 ms
        {2, 2.6f, 0.25f, 1.35f, 2.65f},
    };
    for (const Case& c : cases) {
        ModDelay unit = new_mod_delay(rate, c.base_ms, c.depth_ms);
        Sweep left;
        Sweep right;
        // Counts just the frames where both delays exceed 3, because the 0.05 ms floor, 2.4
        // frames, breaks the mirror. With a base of 96 frames the sides can read 2.4 and 220.8,
        // which sum to 223.2 and not to 192.
        float max_mirror_error = 0.0f;
        const float base = c.base_ms * rate / 1000.0f;
        for (int i = 0; i < 48000; ++i) {
            const float x = static_cast<float>(i) * 0.01f;
            const StereoFrame out = mod_delay_process(unit, {x, x}, 2.0f, c.depth, 180.0f, 0.0f);
            // The longest delay here is 23 ms, or 1104 frames, so by 3000 the reads no longer
            // reach back before the ramp began.
            if (i < 3000) continue;  // wait for the line to fill
            // The ramp climbs 0.01 a frame, so the shortfall divided by 0.01 is the delay in
            // frames.
            const float dl = (x - out.left) / 0.01f;
            const float dr = (x - out.right) / 0.01f;
            left.add(dl);
            right.add(dr);
            // Offset 180: the right delay is the left one mirrored about the base.
            if (dl > 3.0f && dr > 3.0f) max_mirror_error = std::max(max_mirror_error, std::fabs(dl + dr - 2 * base));
        }
        const float low = std::max(1.0f, c.low_ms * rate / 1000.0f);
        const float high = c.high_ms * rate / 1000.0f;
        for (const Sweep& s : {left, right}) {
            EXPECT_NEAR(s.lowest, low, 0.5f) << c.base_ms << " " << c.depth;
            EXPECT_NEAR(s.highest, high, 0.5f) << c.base_ms << " " << c.depth;
        }
        EXPECT_LT(max_mirror_error, 0.5f) << c.base_ms << " " << c.depth;
    }
}

TEST(ModDelay, FeedbackIsHeldToNinetyFivePercent) {
    for (float feedback : {63.0f / 63.0f, -63.0f / 63.0f, 0.5f}) {
        ModDelay unit = new_mod_delay(rate, 14, 9);
        std::vector<float> out;
        for (int i = 0; i < 1400; ++i) {
            out.push_back(mod_delay_process(unit, {i == 0 ? 1.0f : 0.0f, 0.0f}, 1.0f, 0.0f, 0.0f, feedback).left);
        }
        // The impulse returns after 14 ms = 672 frames at unity, and at 1344 after one trip
        // through the feedback, so the second value is the feedback gain in use. Settings of 1 and
        // −1 must show 0.95 and −0.95.
        const float g = std::clamp(feedback, -0.95f, 0.95f);
        EXPECT_EQ(out[672], 1.0f);
        EXPECT_FLOAT_EQ(out[1344], g) << feedback;
    }
}

// Inverts c = (t − 1) / (t + 1) with t = tan(π f / rate), the coefficient of a first-order
// all-pass with its corner at f. A c of 0 gives t = 1 and 12000 Hz; c must stay below 1, where the
// divisor reaches zero.
float coefficient_to_hz(float c) {
    const float t = (1.0f + c) / (1.0f - c);
    return std::atan(t) * rate / std::numbers::pi_v<float>;
}

TEST(Phaser, SweepsBetween160And5200HzAtFullDepth) {
    EffectChain chain = fixed_chain();
    EffectSettings fx = all_off();
    fx.phaserOn = true;
    fx.phaserDepth = 128;
    fx.phaserRate = 5;
    Sweep left;
    Sweep right;
    std::vector<float> l(32);
    std::vector<float> r(32);
    // The 400 blocks cover 12800 frames, about 0.27 s, and the sweep has to touch both of its ends
    // within that time.
    for (int block = 0; block < 400; ++block) {  // 32 frames a block: one update each
        const float before = chain.phaser.coefficient[0];
        process_effects(chain, l, r, fx);
        if (block > 0) {
            // Within a block of 32 frames the coefficient is updated exactly once.
            EXPECT_NE(chain.phaser.coefficient[0], before);
        }
        left.add(coefficient_to_hz(chain.phaser.coefficient[0]));
        right.add(coefficient_to_hz(chain.phaser.coefficient[1]));
    }
    for (const Sweep& s : {left, right}) {
        EXPECT_NEAR(s.lowest, 160.0f, 4.0f);
        EXPECT_NEAR(s.highest, 5200.0f, 100.0f);
    }

    // Without depth the sweep rests at the geometric mean of its limits, √(160 × 5200) ≈ 912.14
    // Hz.
    fx.phaserDepth = 0;
    l.assign(64, 0.0f);
    r.assign(64, 0.0f);
    process_effects(chain, l, r, fx);
    EXPECT_NEAR(coefficient_to_hz(chain.phaser.coefficient[0]), 912.14f, 1.0f);
}

TEST(Phaser, StageCountRoundsDownToEven) {
    // Results stay between 2 and 12: 1 is raised to 2, 20 is cut to 12, and NaN takes the minimum.
    const std::pair<float, std::size_t> cases[] = {{7, 6}, {2, 2}, {1, 2}, {6.6f, 6}, {12, 12}, {20, 12}, {NAN, 2}};
    for (auto [setting, stages] : cases) EXPECT_EQ(phaser_stage_count(setting), stages) << setting;
}

TEST(Rotary, RotorsFollowTheirTargetsWithInertia) {
    EffectChain chain = fixed_chain();
    EffectSettings fx = all_off();
    fx.rotaryOn = true;
    fx.rotarySpeed = 128;
    fx.rotaryInertia = 0;  // time constants 0.05 s (horn) and 0.09 s (drum)
    // One second is 20 horn time constants and about 11 drum ones, enough for both rotors to
    // settle.
    std::vector<float> l(48000, 0.0f);
    std::vector<float> r(48000, 0.0f);
    run(chain, l, r, fx);
    // Single-precision steps stall a little short of the target.
    EXPECT_NEAR(chain.rotary.horn.speed, 6.7f, 2e-3f);
    EXPECT_NEAR(chain.rotary.drum.speed, 5.9f, 2e-3f);

    fx.rotarySpeed = 0;
    std::vector<float> horn_time(2400, 0.0f);  // 0.05 s
    std::vector<float> r2(2400, 0.0f);
    // With the target now 0, a rotor falls to 1 / e of its speed in one time constant: 6.7 / e ≈
    // 2.46 for the horn after 2400 frames. The same chain runs on, so the drum needs 1920 more to
    // reach its 4320 frames.
    run(chain, horn_time, r2, fx);
    EXPECT_NEAR(chain.rotary.horn.speed, 6.7f / std::numbers::e_v<float>, 0.01f);
    std::vector<float> drum_time(1920, 0.0f);  // to 0.09 s
    std::vector<float> r3(1920, 0.0f);
    run(chain, drum_time, r3, fx);
    EXPECT_NEAR(chain.rotary.drum.speed, 5.9f / std::numbers::e_v<float>, 0.01f);
}

// Without depth the rotors neither move the delay nor the level: a steady tone stays steady.
TEST(Rotary, DepthZeroRemovesDopplerAndAmplitudeModulation) {
    for (float depth : {0.0f, 128.0f}) {
        EffectChain chain = fixed_chain();
        EffectSettings fx = all_off();
        fx.rotaryOn = true;
        fx.rotaryDepth = depth;
        fx.rotaryInertia = 0;
        fx.rotaryMix = 100;
        std::vector<float> l = sine(600, 96000);
        std::vector<float> r = l;
        run(chain, l, r, fx);
        Sweep level;
        // The first second is left for the rotors to settle. Windows of whole cycles keep the
        // reading independent of where in the tone they start, so what varies is the level alone.
        for (std::size_t at = 48000; at + 800 <= l.size(); at += 800) {  // 10 cycles per window
            level.add(static_cast<float>(amplitude_at(std::span(l).subspan(at, 800), 600)));
        }
        if (depth == 0.0f) {
            EXPECT_LT(level.highest - level.lowest, 1e-4f);
            EXPECT_EQ(l, r);  // no spread without depth
        } else {
            EXPECT_GT(level.highest - level.lowest, 0.05f);
        }
    }
}

TEST(Tremolo, DepthSetsTheGainSwing) {
    for (float depth : {128.0f, 64.0f, 0.0f}) {
        EffectChain chain = fixed_chain();
        EffectSettings fx = all_off();
        fx.tremoloOn = true;
        fx.tremoloDepth = depth;
        // With a constant input of 1 the output is the gain itself, which runs from 1 − depth /
        // 128 up to 1: a depth of 64 gives 0.5 to 1.
        std::vector<float> l(48000, 1.0f);
        std::vector<float> r(48000, 1.0f);
        run(chain, l, r, fx);
        const auto [lo, hi] = std::minmax_element(l.begin(), l.end());
        EXPECT_NEAR(*lo, 1.0f - depth / 128.0f, 1e-4f) << depth;
        EXPECT_NEAR(*hi, 1.0f, 1e-4f) << depth;
        EXPECT_EQ(l, r);
    }
}

TEST(Vibrato, DelaySwingsFromOneSampleToTwelveMilliseconds) {
    const Vibrato v = new_vibrato(48000, 0);
    // 12 ms is 576 frames, and 4 are added.
    EXPECT_EQ(v.left.length(), 580u);
    struct Case {
        float depth;
        float low, high;
    };
    // The longest delay is 576 × depth / 128, so 64 gives 288. The shortest is one sample, and at
    // depth 0 the delay stays there.
    for (const Case& c : {Case{128, 1, 576}, Case{64, 1, 288}, Case{0, 1, 1}}) {
        Vibrato unit = new_vibrato(rate, 0.3f);
        EffectSettings fx = all_off();
        fx.vibratoDepth = c.depth;
        std::vector<float> l(24000);
        for (std::size_t i = 0; i < l.size(); ++i) l[i] = static_cast<float>(i) * 0.01f;
        std::vector<float> r = l;
        const std::vector<float> ramp = l;
        vibrato_block(unit, l, r, fx);
        Sweep left;
        Sweep right;
        // 1000 frames outlast the longest delay of 576, so reads from before the ramp began are
        // left out.
        for (std::size_t i = 1000; i < l.size(); ++i) {
            left.add((ramp[i] - l[i]) / 0.01f);
            right.add((ramp[i] - r[i]) / 0.01f);
        }
        for (const Sweep& s : {left, right}) {
            EXPECT_NEAR(s.lowest, c.low, 0.3f) << c.depth;
            EXPECT_NEAR(s.highest, c.high, 0.3f) << c.depth;
        }
    }
}

}  // namespace
}  // namespace tamberline::engine
