/*
 * Checks an envelope's output sample by sample: its stage lengths, curve shapes, loops,
 * quantising, release rules, velocity scaling, settings copying and freedom from allocation. The
 * tests build an Envelope from settings, often adjust its fields directly, then call
 * envelope_start and step it, since a newly made envelope is idle. All state lives in that one
 * object, so successive runs continue where the last one stopped and a release acts on the stage
 * reached by then. Expected values come from counting samples: step n of a straight attack of N
 * samples gives n / N.
 */
#include "engine/modulators/envelope.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "testsupport/alloc_counter.hpp"

namespace tamberline::engine {
namespace {

// At 1024 Hz a sample is exactly 2^-10 s, so stage times made of powers of two add up exactly
// and every stage boundary falls on a known sample.
constexpr float exact_rate = 1024.0f;

// Stage times are in seconds and should be multiples of 1/1024, so that 0.25 is exactly 256
// samples. Fields not passed here keep the defaults of EnvelopeSettings; tests that need curves,
// loops or a level set them on the returned envelope before starting it.
Envelope linear_envelope(float delay, float attack, float hold, float decay, float sustain, float release) {
    EnvelopeSettings s;
    s.delay = delay;
    s.attack = attack;
    s.hold = hold;
    s.decay = decay;
    s.sustain = sustain;
    s.release = release;
    s.sample_rate = exact_rate;
    return make_envelope(s);
}

// Takes the envelope by reference, so a second call carries on from the first. out[i] is the
// result of step i + 1, which is why the indices in the tests end in 127 or 255 where 128 or 256
// samples have gone by.
std::vector<float> run(Envelope& e, int samples) {
    std::vector<float> out;
    for (int i = 0; i < samples; ++i) out.push_back(envelope_step(e));
    return out;
}

// The stage lengths are 512, 256, 128 and 256 samples, so the stages end at samples 512, 768, 896
// and 1152, and the last 248 of the 1400 samples lie in the sustain. Stage ends are compared
// exactly because each must land on its target value, not merely near it.
TEST(Envelope, StagesLastTheirTimesToTheSample) {
    Envelope e = linear_envelope(0.5f, 0.25f, 0.125f, 0.25f, 0.5f, 0.25f);
    envelope_start(e, 1.0f);
    EXPECT_EQ(e.stage, envelope_stage::delay);
    const std::vector<float> out = run(e, 1400);
    // Delay: 512 samples of 0.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    // Attack: 256 samples, the first already past 0.
    EXPECT_FLOAT_EQ(out[512], 1.0f / 256.0f);
    // 128 of the attack's 256 samples have gone by: 128 / 256 = 0.5.
    EXPECT_FLOAT_EQ(out[512 + 127], 0.5f);
    EXPECT_EQ(out[767], 1.0f);
    // Hold: 128 samples at 1.
    for (int i = 768; i < 896; ++i) ASSERT_EQ(out[i], 1.0f) << i;
    // Decay: 256 samples down to the sustain level.
    EXPECT_FLOAT_EQ(out[896], 1.0f - 0.5f / 256.0f);
    // Halfway through the decay, half of the drop from 1 to 0.5 is done: 1 - 0.5 * 128 / 256 =
    // 0.75.
    EXPECT_FLOAT_EQ(out[896 + 127], 0.75f);
    EXPECT_EQ(out[1151], 0.5f);
    EXPECT_EQ(e.stage, envelope_stage::sustain);
    for (int i = 1152; i < 1400; ++i) ASSERT_EQ(out[i], 0.5f) << i;

    // Release: from the sustain level to 0 in 256 samples, then idle.
    envelope_release(e);
    EXPECT_EQ(e.stage, envelope_stage::release);
    // One step more than the release's 256, so the last one shows that the idle envelope goes on
    // giving 0.
    const std::vector<float> rel = run(e, 257);
    EXPECT_FLOAT_EQ(rel[0], 0.5f * (1.0f - 1.0f / 256.0f));
    EXPECT_FLOAT_EQ(rel[127], 0.25f);
    EXPECT_EQ(rel[255], 0.0f);
    EXPECT_TRUE(envelope_finished(e));
    EXPECT_EQ(rel[256], 0.0f);
}

// An attack of 0.0001 s at 48 kHz lasts 4.8 samples. The first step gives 1 / 4.8, about 0.208,
// and the fifth passes the end and must give exactly 1 instead of 5 / 4.8. The sustain of 1 keeps
// the following decay level.
TEST(Envelope, MinimumAttackReachesOneWithinFiveSamples) {
    EnvelopeSettings s;
    s.attack = 0.0001f;
    s.decay = 1.0f;
    s.sustain = 1.0f;
    s.sample_rate = 48000.0f;
    Envelope e = make_envelope(s);
    envelope_start(e, 1.0f);
    EXPECT_EQ(e.stage, envelope_stage::attack);
    const std::vector<float> out = run(e, 5);
    EXPECT_GT(out[0], 0.2f);
    EXPECT_EQ(out[4], 1.0f);
}

TEST(Envelope, LongStagesEndOnTime) {
    // A 100 s attack at 48 kHz: its last second ends on the right sample (a float clock would
    // run 10 % fast there).
    EnvelopeSettings s;
    s.attack = 100.0f;
    s.decay = 1.0f;
    s.sustain = 1.0f;
    s.sample_rate = 48000.0f;
    Envelope e = make_envelope(s);
    envelope_start(e, 1.0f);
    // Jumps to the attack's last second, which saves stepping through 4.75 million samples. From
    // here step n stands at 99 + n / 48000 seconds.
    e.time = 99.0;
    const std::vector<float> out = run(e, 48001);
    // Step 47999 is still one sample short of 100 s. The exact 1 is asked for at step 48001, not
    // 48000, because 1 / 48000 has no exact binary form and the summed time may end a hair below
    // 100.
    EXPECT_LT(out[47998], 1.0f);
    EXPECT_EQ(out[48000], 1.0f);
    EXPECT_NEAR(out[23999], 99.5f / 100.0f, 1e-6f);
}

TEST(Envelope, CurveShapes) {
    struct Case {
        float x, k, expected;
    };
    // The expected values use the exponent 1 + |k| / 8, so 64 gives 9 and 32 gives 5. A positive k
    // rises early, as 1 - (1 - x)^p, and a negative one late, as x^p. The ends 0 and 1 stay fixed
    // whatever the curvature.
    const Case cases[] = {
        {0.5f, 0.0f, 0.5f},
        {0.5f, 64.0f, 1.0f - std::pow(0.5f, 9.0f)},
        {0.5f, -64.0f, std::pow(0.5f, 9.0f)},
        {0.25f, 32.0f, 1.0f - std::pow(0.75f, 5.0f)},
        {0.25f, -32.0f, std::pow(0.25f, 5.0f)},
        {0.3f, 0.06f, 0.3f},  // |k / 64| below 0.001 counts as straight
        {0.0f, 64.0f, 0.0f},
        {1.0f, -64.0f, 1.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(envelope_curve(c.x, c.k), c.expected) << c.x << " " << c.k;

    // Each moving stage uses its own curvature.
    Envelope e = linear_envelope(0.0f, 0.25f, 0.0f, 0.25f, 0.0f, 0.25f);
    // Three different curvatures, so a stage that read another's field would miss its expected
    // value.
    e.attackCurve = 64.0f;
    e.decayCurve = -64.0f;
    e.releaseCurve = 32.0f;
    envelope_start(e, 1.0f);
    const std::vector<float> out = run(e, 512);
    // Sample 127 is the midpoint of the 256-sample attack, so the curve is read at x = 0.5; 256 +
    // 127 is the same point of the decay, which falls from 1 to a sustain of 0.
    EXPECT_FLOAT_EQ(out[127], envelope_curve(0.5f, 64.0f));
    EXPECT_FLOAT_EQ(out[256 + 127], 1.0f - envelope_curve(0.5f, -64.0f));
    // A sustain of 1 lets the release start from 1, so its output is one minus the curve with no
    // further scaling. The 600 steps take it past the 512 samples of attack and decay.
    e = linear_envelope(0.0f, 0.25f, 0.0f, 0.25f, 1.0f, 0.25f);
    e.releaseCurve = 32.0f;
    envelope_start(e, 1.0f);
    run(e, 600);
    envelope_release(e);
    const std::vector<float> rel = run(e, 128);
    EXPECT_FLOAT_EQ(rel[127], 1.0f - envelope_curve(0.5f, 32.0f));
}

TEST(Envelope, CountedLoopPlaysTheSectionThatManyTimes) {
    // Attack and decay of 128 samples each, looped twice from the decay's end.
    Envelope e = linear_envelope(0.0f, 0.125f, 0.0f, 0.125f, 0.5f, 0.25f);
    // The count is the total number of passes, not the repeats after the first: with 2, the
    // section plays at samples 0 to 255 and again at 256 to 511.
    e.envLoop = 2;
    e.stageLoop = 2;
    envelope_start(e, 1.0f);
    const std::vector<float> out = run(e, 700);
    EXPECT_EQ(out[127], 1.0f);
    // This would be the decay's last sample, at the sustain level of 0.5; the restart replaces it,
    // so a pass still lasts 256 samples.
    EXPECT_EQ(out[255], 0.0f);  // the restart dips to 0 for one sample
    EXPECT_FLOAT_EQ(out[256], 1.0f / 128.0f);
    EXPECT_EQ(out[383], 1.0f);
    EXPECT_EQ(out[511], 0.5f);  // second pass done: on to the sustain
    for (int i = 512; i < 700; ++i) ASSERT_EQ(out[i], 0.5f) << i;
    EXPECT_EQ(e.loops_left, 0);
}

TEST(Envelope, EndlessLoopRunsUntilTheRelease) {
    Envelope e = linear_envelope(0.125f, 0.125f, 0.125f, 0.125f, 0.5f, 0.25f);
    e.envLoop = envelope_loop_endless;
    e.stageLoop = 2;  // delay, attack, hold and decay repeat: 512 samples per pass
    envelope_start(e, 1.0f);
    const std::vector<float> out = run(e, 512 * 10);
    for (int pass = 0; pass < 10; ++pass) {
        const int start = pass * 512;
        ASSERT_EQ(out[start + 127], 0.0f) << pass;   // delay
        ASSERT_EQ(out[start + 255], 1.0f) << pass;   // attack end
        ASSERT_EQ(out[start + 383], 1.0f) << pass;   // hold
        ASSERT_EQ(out[start + 511], 0.0f) << pass;   // restart dip
    }
    // Halfway into an attack the release takes over at once, from the current value.
    run(e, 128 + 64);
    const float now = e.output;
    EXPECT_FLOAT_EQ(now, 0.5f);
    envelope_release(e);
    EXPECT_EQ(e.stage, envelope_stage::release);
    // The release keeps the value it starts from, so the fall begins at the present output without
    // a jump.
    EXPECT_EQ(e.release_from, now);
}

TEST(Envelope, LoopsFromAttackAndHold) {
    Envelope attack_loop = linear_envelope(0.0f, 0.125f, 0.0f, 0.125f, 0.5f, 0.25f);
    attack_loop.envLoop = envelope_loop_endless;
    // Looping from the attack's end makes a pass 128 samples long. The sample that would have
    // reached 1 is the restart's 0, so this envelope never puts out its peak.
    attack_loop.stageLoop = 0;
    envelope_start(attack_loop, 1.0f);
    const std::vector<float> out = run(attack_loop, 128 * 3);
    EXPECT_EQ(out[127], 0.0f);
    EXPECT_EQ(out[255], 0.0f);
    EXPECT_FLOAT_EQ(out[128 + 63], 0.5f);
    EXPECT_EQ(attack_loop.stage, envelope_stage::attack);

    // A hold of 0 skips the hold stage, so a loop that ends there never fires.
    Envelope hold_loop = linear_envelope(0.0f, 0.125f, 0.0f, 0.125f, 0.5f, 0.25f);
    hold_loop.envLoop = envelope_loop_endless;
    hold_loop.stageLoop = 1;
    envelope_start(hold_loop, 1.0f);
    // Attack and decay take 256 samples, so 300 steps are enough to show that the sustain was
    // reached.
    run(hold_loop, 300);
    EXPECT_EQ(hold_loop.stage, envelope_stage::sustain);
}

TEST(Envelope, QuantizeGivesSteps) {
    Envelope e = linear_envelope(0.0f, 0.25f, 0.0f, 0.25f, 0.0f, 0.25f);
    // The steps are taken before the level is applied: quarters of 0..1 times 0.5 give multiples
    // of 0.125. Quantising after the level would leave only 0, 0.25 and 0.5.
    e.quantize = 4;
    e.level = 0.5f;
    envelope_start(e, 1.0f);
    const std::vector<float> out = run(e, 600);
    const std::set<float> values(out.begin(), out.end());
    EXPECT_EQ(values, (std::set<float>{0.0f, 0.125f, 0.25f, 0.375f, 0.5f}));

    // 0 and 1 are continuous.
    for (std::uint8_t q : {std::uint8_t{0}, std::uint8_t{1}}) {
        Envelope c = linear_envelope(0.0f, 0.25f, 0.0f, 0.25f, 0.0f, 0.25f);
        c.quantize = q;
        envelope_start(c, 1.0f);
        const std::vector<float> smooth = run(c, 256);
        // The 256 samples of the attack all differ, so nothing was rounded to a step.
        EXPECT_EQ(std::set<float>(smooth.begin(), smooth.end()).size(), 256u);
    }
}

// A release lasts its full time whatever level it starts from. Here 307 samples of a 1024-sample
// attack reach about 0.2998, and after 512 samples of release half of that is left.
TEST(Envelope, ReleaseFromMidAttackFallsFromWhereItWas) {
    Envelope e = linear_envelope(0.0f, 1.0f, 0.0f, 0.25f, 1.0f, 1.0f);
    envelope_start(e, 1.0f);
    run(e, 307);
    const float from = e.output;
    EXPECT_NEAR(from, 0.3f, 0.001f);
    envelope_release(e);
    const std::vector<float> rel = run(e, 1024);
    EXPECT_FLOAT_EQ(rel[511], from * 0.5f);
    EXPECT_EQ(rel[1023], 0.0f);
    EXPECT_TRUE(envelope_finished(e));
}

TEST(Envelope, FreerunPlaysAttackAndDecayBeforeReleasing) {
    Envelope e = linear_envelope(0.0f, 0.125f, 0.0f, 0.125f, 0.5f, 0.125f);
    e.freerun = true;
    envelope_start(e, 1.0f);
    run(e, 10);
    envelope_release(e);
    EXPECT_TRUE(e.release_pending);
    EXPECT_EQ(e.stage, envelope_stage::attack);
    // Ten of the attack's 128 samples are already played, which leaves 118, then 128 of decay and
    // 128 of release.
    const std::vector<float> out = run(e, 118 + 128 + 128);
    EXPECT_EQ(out[117], 1.0f);          // attack completed
    EXPECT_EQ(out[117 + 128], 0.5f);    // decay completed at the sustain level
    EXPECT_EQ(out[117 + 128 + 64], 0.25f);  // then the release from the sustain level
    EXPECT_FALSE(e.release_pending);
    EXPECT_TRUE(envelope_finished(e));

    // With sustain 0 it stops at the end of the decay.
    Envelope z = linear_envelope(0.0f, 0.125f, 0.0f, 0.125f, 0.0f, 0.125f);
    z.freerun = true;
    envelope_start(z, 1.0f);
    envelope_release(z);
    // One step short of the 256 samples of attack and decay; the next step gives 0 and finishes
    // the envelope without a release stage.
    run(z, 255);
    EXPECT_EQ(z.stage, envelope_stage::decay);
    EXPECT_EQ(envelope_step(z), 0.0f);
    EXPECT_TRUE(envelope_finished(z));

    // Released in the sustain stage, a free-running envelope releases at once.
    Envelope s = linear_envelope(0.0f, 0.125f, 0.0f, 0.125f, 0.5f, 0.125f);
    s.freerun = true;
    envelope_start(s, 1.0f);
    run(s, 300);
    envelope_release(s);
    EXPECT_EQ(s.stage, envelope_stage::release);
    EXPECT_FALSE(s.release_pending);
}

TEST(Envelope, ReleaseOnlyActsOnActiveStages) {
    Envelope idle = linear_envelope(0.0f, 0.125f, 0.0f, 0.125f, 0.5f, 0.125f);
    envelope_release(idle);
    EXPECT_EQ(idle.stage, envelope_stage::idle);

    Envelope in_delay = linear_envelope(0.5f, 0.125f, 0.0f, 0.125f, 0.5f, 0.125f);
    envelope_start(in_delay, 1.0f);
    run(in_delay, 10);
    envelope_release(in_delay);  // nothing sounded yet: straight to idle
    EXPECT_EQ(in_delay.stage, envelope_stage::idle);

    Envelope releasing = linear_envelope(0.0f, 0.125f, 0.0f, 0.125f, 0.5f, 0.125f);
    envelope_start(releasing, 1.0f);
    run(releasing, 300);
    envelope_release(releasing);
    run(releasing, 10);
    // A second release must not restart the fall, so the stage time and the starting value are
    // compared with a copy taken just before it.
    const Envelope before = releasing;
    envelope_release(releasing);
    EXPECT_EQ(releasing.time, before.time);
    EXPECT_EQ(releasing.release_from, before.release_from);
}

TEST(Envelope, VelocityFactor) {
    struct Case {
        float velocity, vel_env, vel_curve, expected;
    };
    // The expected factor is 1 + vel_env / 64 * (v - 1), with v the velocity after its curve. For
    // velocity 0.5 and vel_env 32 that is 1 + 0.5 * (0.5 - 1) = 0.75, and for velocity 0 with
    // vel_env -64 it is 2.
    const Case cases[] = {
        {0.0f, 0.0f, 64.0f, 1.0f},  // velEnv 0 ignores the velocity whatever the curve
        {1.0f, 64.0f, 0.0f, 1.0f},
        {0.0f, 64.0f, 0.0f, 0.0f},
        {0.0f, -64.0f, 0.0f, 2.0f},
        {0.5f, 32.0f, 0.0f, 0.75f},
        {0.5f, 64.0f, 64.0f, 1.0f - std::pow(0.5f, 9.0f)},
        {2.0f, 64.0f, 0.0f, 1.0f},  // velocity held to 0..1 at the start
        {std::numeric_limits<float>::quiet_NaN(), 64.0f, 0.0f, 0.0f},  // NaN counts as 0
        {std::numeric_limits<float>::infinity(), 64.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        Envelope e = linear_envelope(0.0f, 0.125f, 0.0f, 0.125f, 1.0f, 0.125f);
        e.velEnv = c.vel_env;
        e.velCurve = c.vel_curve;
        e.level = 0.5f;
        envelope_start(e, c.velocity);
        // With a sustain of 1, 300 steps lead past attack and decay to a steady value, so the next
        // step gives the level times the velocity factor alone.
        run(e, 300);
        EXPECT_FLOAT_EQ(envelope_step(e), 0.5f * c.expected) << c.velocity << " " << c.vel_env << " " << c.vel_curve;
    }
}

TEST(Envelope, SettingsAreCopiedAndReappliedWithoutDisturbingTheStage) {
    // The numeric fields get values that differ from one another, so a setting copied into the
    // wrong one of them shows.
    EnvelopeSettings s;
    s.delay = 0.1f;
    s.attack = 0.2f;
    s.hold = 0.3f;
    s.decay = 0.4f;
    s.sustain = 0.6f;
    s.release = 0.7f;
    s.attack_curve = 1.0f;
    s.decay_curve = 2.0f;
    s.release_curve = 3.0f;
    s.level = 0.8f;
    s.vel_curve = 4.0f;
    s.vel_env = 5.0f;
    s.sample_rate = 48000.0f;
    s.quantize = 6;
    s.loop_count = 7;
    s.stage_loop = 1;
    s.legato = true;
    s.reset = true;
    s.freerun = true;
    s.invert = true;
    const Envelope e = make_envelope(s);
    EXPECT_EQ(e.delay, 0.1f);
    EXPECT_EQ(e.attack, 0.2f);
    EXPECT_EQ(e.hold, 0.3f);
    EXPECT_EQ(e.decay, 0.4f);
    EXPECT_EQ(e.sustain, 0.6f);
    EXPECT_EQ(e.release, 0.7f);
    EXPECT_EQ(e.attackCurve, 1.0f);
    EXPECT_EQ(e.decayCurve, 2.0f);
    EXPECT_EQ(e.releaseCurve, 3.0f);
    EXPECT_EQ(e.level, 0.8f);
    EXPECT_EQ(e.velCurve, 4.0f);
    EXPECT_EQ(e.velEnv, 5.0f);
    EXPECT_EQ(e.sample_rate, 48000.0f);
    EXPECT_EQ(e.quantize, 6);
    EXPECT_EQ(e.envLoop, 7);
    EXPECT_EQ(e.stageLoop, 1);
    EXPECT_TRUE(e.legato && e.reset && e.freerun && e.invert);
    EXPECT_EQ(e.stage, envelope_stage::idle);

    Envelope running = linear_envelope(0.0f, 0.25f, 0.0f, 0.25f, 0.5f, 0.25f);
    envelope_start(running, 0.7f);
    run(running, 100);
    const Envelope before = running;
    // Applying settings in mid-attack changes the sustain but neither the sample rate, which stays
    // as the envelope was made with, nor the running state: stage, time, output, velocity and
    // loops left.
    EnvelopeSettings changed;
    changed.sustain = 0.9f;
    changed.sample_rate = 96000.0f;
    envelope_apply_settings(running, changed);
    EXPECT_EQ(running.sustain, 0.9f);
    EXPECT_EQ(running.sample_rate, before.sample_rate);
    EXPECT_EQ(running.stage, before.stage);
    EXPECT_EQ(running.output, before.output);
    EXPECT_EQ(running.time, before.time);
    EXPECT_EQ(running.velocity, before.velocity);
    EXPECT_EQ(running.loops_left, before.loops_left);
}

TEST(Envelope, StepAllocatesNothing) {
    Envelope e = linear_envelope(0.0f, 0.125f, 0.0f, 0.125f, 0.5f, 0.125f);
    e.attackCurve = 20.0f;
    e.velEnv = 30.0f;
    e.velCurve = -10.0f;
    envelope_start(e, 0.5f);
    // Counting starts after the setup. The steps are called in a plain loop because run fills a
    // vector, whose own allocations would be counted. The first 1000 steps pass through attack and
    // decay into the sustain, the second through the release into idle.
    testsupport::CountAllocations count;
    for (int i = 0; i < 1000; ++i) envelope_step(e);
    envelope_release(e);
    for (int i = 0; i < 1000; ++i) envelope_step(e);
    EXPECT_EQ(count.allocations(), 0u);
}

}  // namespace
}  // namespace tamberline::engine
