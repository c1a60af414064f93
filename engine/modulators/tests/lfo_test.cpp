/*
 * Checks the single-sample LFO against values worked out by hand: wave shapes, the random tables,
 * step tables, one-shot, delay and fade, quantizing, smoothing and start phase. Settings go
 * through make_lfo, which clamps and wraps them, and lfo_step then returns one value and moves the
 * phase and clock on. Some tests write fields of the LFO directly instead, either to reach a late
 * moment without stepping there or to hand lfo_step values that make_lfo would have clamped.
 */
#include "engine/modulators/lfo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "testsupport/alloc_counter.hpp"

namespace tamberline::engine {
namespace {

// With a power-of-two rate, whole-number LFO rates give phase steps that a float holds exactly, so
// step edges and wraps land on known samples and can be compared with EXPECT_EQ.
constexpr float exact_rate = 1024.0f;  // a sample is exactly 2^-10 s

// A frozen LFO (rate 0) reads its wave at one phase.
float value_at(std::uint8_t wave, float phase) {
    // The fields are set without make_lfo, so the phase reaches lfo_step unwrapped; the non-finite
    // test depends on that.
    Lfo lfo;
    lfo.sample_rate = exact_rate;
    lfo.wave = wave;
    lfo.phase = phase;
    lfo.rate = 0.0f;
    return lfo_step(lfo);
}

// Takes the LFO by reference, so the caller can read its phase, time and finished flag as the last
// step left them.
std::vector<float> run(Lfo& lfo, int samples) {
    std::vector<float> out;
    for (int i = 0; i < samples; ++i) out.push_back(lfo_step(lfo));
    return out;
}

TEST(Lfo, WaveShapes) {
    struct Case {
        std::uint8_t wave;
        float phase, expected;
    };
    // Phases on either side of an edge pin down which side owns it: the square is still high at
    // 0.49 and already low at 0.5. The noise case reads phase 1.5 / 7919, the middle of the second
    // cell, so rounding cannot move it into a neighbour; its value is about -0.9205.
    const Case cases[] = {
        {lfo_wave::sine, 0.0f, 0.0f},       {lfo_wave::sine, 0.25f, 1.0f},        {lfo_wave::sine, 0.75f, -1.0f},
        {lfo_wave::triangle, 0.0f, -1.0f},  {lfo_wave::triangle, 0.5f, 1.0f},     {lfo_wave::triangle, 0.25f, 0.0f},
        {lfo_wave::saw_up, 0.0f, -1.0f},    {lfo_wave::saw_up, 0.25f, -0.5f},     {lfo_wave::saw_up, 0.75f, 0.5f},
        {lfo_wave::saw_down, 0.0f, 1.0f},   {lfo_wave::saw_down, 0.25f, 0.5f},
        {lfo_wave::square, 0.49f, 1.0f},    {lfo_wave::square, 0.5f, -1.0f},
        {lfo_wave::pulse27, 0.26f, 1.0f},   {lfo_wave::pulse27, 0.27f, -1.0f},
        {lfo_wave::pulse13, 0.12f, 1.0f},   {lfo_wave::pulse13, 0.13f, -1.0f},
        // The random shapes hold one of 7919 hashed values per cycle.
        {lfo_wave::sample_hold, 0.0f, -1.0f},
        {lfo_wave::noise, 1.5f / 7919.0f, 666600.0f / 16777215.0f * 2.0f - 1.0f},
        {lfo_wave::random, 0.0f, 5670315.0f / 16777215.0f - 1.0f},
    };
    // The wave code is cast to int because a std::uint8_t would print as a character.
    for (const Case& c : cases) EXPECT_NEAR(value_at(c.wave, c.phase), c.expected, 1e-6f) << int(c.wave) << " " << c.phase;
    // A wave code beyond the list plays the sine.
    EXPECT_NEAR(value_at(200, 0.25f), 1.0f, 1e-6f);
}

TEST(Lfo, RandomShapes) {
    // Sample & hold and noise give the same values; both are uniform over −1..1, while random
    // adds two values and so favours the middle.
    double sum = 0.0, sq = 0.0, random_sq = 0.0;
    float lo = 1.0f, hi = -1.0f, random_lo = 1.0f, random_hi = -1.0f;
    const int n = 7919;
    for (int i = 0; i < n; ++i) {
        // The half puts each reading in the middle of its cell, so the loop visits all 7919 cells
        // once and none twice.
        const float phase = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
        const float sh = value_at(lfo_wave::sample_hold, phase);
        ASSERT_EQ(sh, value_at(lfo_wave::noise, phase));
        const float r = value_at(lfo_wave::random, phase);
        sum += sh;
        sq += double(sh) * sh;
        random_sq += double(r) * r;
        lo = std::min(lo, sh);
        hi = std::max(hi, sh);
        random_lo = std::min(random_lo, r);
        random_hi = std::max(random_hi, r);
    }
    EXPECT_NEAR(sum / n, 0.0, 0.03);
    // The mean square of a uniform value over -1..1 is 1/3. Two independent values over half that
    // range add 1/12 each, which gives the 1/6 expected of the random wave.
    EXPECT_NEAR(sq / n, 1.0 / 3.0, 0.02);        // uniform
    EXPECT_NEAR(random_sq / n, 1.0 / 6.0, 0.02);  // sum of two uniforms
    EXPECT_GE(lo, -1.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_GE(random_lo, -1.0f);
    EXPECT_LE(random_hi, 1.0f);
    // The sum must also come near both ends, or a wave squeezed into the middle would pass the
    // range checks above.
    EXPECT_LT(random_lo, -0.75f);
    EXPECT_GT(random_hi, 0.75f);
}

TEST(Lfo, UserSteps) {
    LfoSettings s;
    s.step_values[0] = 0.5f;  // the patch's 64 and −64
    s.step_values[1] = -0.5f;
    s.step_count = 8;
    s.wave = lfo_wave::step;
    s.rate = 1.0f;
    // Eight steps over one second of 1024 samples hold for 128 samples each.
    Lfo lfo = make_lfo(s, exact_rate, 0.0f);
    const std::vector<float> out = run(lfo, 1024);
    for (int step = 0; step < 8; ++step) {
        const float expected = step == 0 ? 0.5f : (step == 1 ? -0.5f : 0.0f);
        for (int i = step * 128; i < (step + 1) * 128; ++i) ASSERT_EQ(out[i], expected) << i;
    }
    // Fewer than three steps play two.
    for (std::uint8_t steps : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
        // At phase 0.75 two steps read index 1, the -0.5. A count of one taken literally would
        // read index 0 and give 0.5.
        Lfo two = lfo;
        two.steps = steps;
        two.phase = 0.75f;
        two.rate = 0.0f;
        EXPECT_EQ(lfo_step(two), -0.5f) << int(steps);
    }
    // The last step of a 64-step table is reachable and nothing reads past it.
    Lfo full = lfo;
    // Written past make_lfo's limit of 64, so lfo_step has to hold the count itself: 0.999 * 64 =
    // 63.9 reads entry 63, whereas 0.999 * 200 would point at entry 199.
    full.steps = 200;
    full.stepValues[63] = 0.25f;
    full.phase = 0.999f;
    full.rate = 0.0f;
    EXPECT_EQ(lfo_step(full), 0.25f);
}

TEST(Lfo, OneShotStopsAtZeroAfterOneCycle) {
    LfoSettings s;
    s.wave = lfo_wave::saw_up;
    s.rate = 4.0f;  // 256 samples per cycle
    // Starting half way leaves 128 of the 256 samples. The last one reads phase 255/256, which the
    // saw turns into 1 - 2/256; from index 128 on the output is 0.
    s.phase = 0.5f;
    s.one_shot = true;
    Lfo lfo = make_lfo(s, exact_rate, 0.0f);
    const std::vector<float> out = run(lfo, 400);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[127], 1.0f - 2.0f / 256.0f);  // the wrap's sample still sounds
    for (int i = 1; i < 128; ++i) ASSERT_GT(out[i], out[i - 1]) << i;
    for (int i = 128; i < 400; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_TRUE(lfo.finished);
}

TEST(Lfo, DelayThenLinearFadeWhileTheWaveRuns) {
    LfoSettings s;
    s.wave = lfo_wave::saw_up;
    s.rate = 1.0f;
    s.delay = 1.0f;
    s.fade_in = 2.0f;
    Lfo lfo = make_lfo(s, exact_rate, 0.0f);
    const std::vector<float> out = run(lfo, 4096);
    for (int i = 0; i < 1023; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    // Sample n (1-based) reads the phase of n − 1 samples and fades by (n / 1024 − 1) / 2.
    auto expected = [](int n) {
        const float fade = std::min(1.0f, (static_cast<float>(n) / 1024.0f - 1.0f) / 2.0f);
        const float phase = static_cast<float>((n - 1) % 1024) / 1024.0f;
        return fade * (2.0f * phase - 1.0f);
    };
    // The picks cover the fade, both sides of its end at n = 3072, and full depth. For n = 1793
    // the fade is about 0.375 and the phase 0.75, so the saw's 0.5 comes out near 0.1877.
    for (int n : {1793, 2500, 3071, 3073, 4000}) EXPECT_NEAR(out[n - 1], expected(n), 1e-5f) << n;
    EXPECT_NEAR(out[1792], 0.375f * 0.5f, 1e-3f);
}

TEST(Lfo, SlowestRateAndLongestFadeKeepTime) {
    // At 48 kHz a float phase would stop moving at 0.001 Hz and a float clock near 512 s.
    LfoSettings s;
    s.wave = lfo_wave::saw_up;
    s.rate = 0.001f;
    s.fade_in = 600.0f;
    Lfo lfo = make_lfo(s, 48000.0f, 0.6f);
    // Moving the clock to one second before the fade's end saves stepping through the first 599
    // seconds.
    lfo.time = 599.0;
    run(lfo, 48000);
    EXPECT_NEAR(lfo.phase, double(0.6f) + double(0.001f), 1e-9);  // one second at 0.001 Hz
    EXPECT_NEAR(lfo.time, 600.0, 1e-9);
    EXPECT_NEAR(lfo_step(lfo), 1.0f * (2.0f * 0.601f - 1.0f), 1e-5f);  // fully faded in
}

TEST(Lfo, QuantizeAndSemitoneLock) {
    LfoSettings s;
    s.wave = lfo_wave::sine;
    s.rate = 1.0f;
    s.quantize = 2;
    Lfo lfo = make_lfo(s, exact_rate, 0.0f);
    const std::vector<float> out = run(lfo, 1024);
    // Two levels each side of zero leave only multiples of 1/2, and the sine reaches all five of
    // them in a cycle.
    EXPECT_EQ(std::set<float>(out.begin(), out.end()), (std::set<float>{-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}));

    s.quantize = 0;
    s.semi_lock = true;
    Lfo locked = make_lfo(s, exact_rate, 0.0f);
    const std::vector<float> semis = run(locked, 1024);
    const std::set<float> distinct(semis.begin(), semis.end());
    EXPECT_EQ(distinct.size(), 49u);  // −24..24 twenty-fourths
    for (float v : distinct) EXPECT_EQ(v * 24.0f, std::round(v * 24.0f)) << v;
}

TEST(Lfo, SmoothingIsAOnePoleAndCapsAt0999) {
    LfoSettings s;
    s.wave = lfo_wave::square;
    // So slow that the square stays at 1 for both steps: the memory goes from 0 to 0.001, then to
    // 0.999 * 0.001 + 0.001 = 0.001999.
    s.rate = 0.001f;
    s.smooth = 1.0f;
    Lfo lfo = make_lfo(s, exact_rate, 0.0f);
    EXPECT_FLOAT_EQ(lfo.smooth, 0.999f);
    lfo.smooth = 1.0f;  // the step holds it too
    EXPECT_NEAR(lfo_step(lfo), 0.001f, 1e-6f);
    EXPECT_NEAR(lfo_step(lfo), 0.001f + 0.999f * 0.001f, 1e-6f);

    // Without smoothing the memory is left alone.
    Lfo plain = make_lfo(LfoSettings{}, exact_rate, 0.0f);
    plain.smoothed = 0.25f;
    lfo_step(plain);
    EXPECT_EQ(plain.smoothed, 0.25f);
}

TEST(Lfo, StartPhaseAndSettings) {
    LfoSettings s;
    // Several of these lie outside their range on purpose, so the checks below show where make_lfo
    // clamps: rate 300 becomes 200, one step becomes two, and negative times become 0.
    s.phase = 0.75f;
    s.rate = 300.0f;
    s.smooth = 2.0f;
    s.step_count = 1;
    s.delay = -1.0f;
    s.fade_in = -2.0f;
    s.quantize = 3;
    s.wave = lfo_wave::random;
    s.one_shot = true;
    s.semi_lock = true;
    s.step_values[5] = 0.125f;
    const Lfo lfo = make_lfo(s, 48000.0f, 0.5f);
    EXPECT_FLOAT_EQ(lfo.phase, 0.25f);  // 0.75 + 0.5, wrapped
    EXPECT_EQ(lfo.rate, 200.0f);
    EXPECT_FLOAT_EQ(lfo.smooth, 0.999f);
    EXPECT_EQ(lfo.steps, 2);
    EXPECT_EQ(lfo.delay, 0.0f);
    EXPECT_EQ(lfo.fadeIn, 0.0f);
    EXPECT_EQ(lfo.quantize, 3);
    EXPECT_EQ(lfo.wave, lfo_wave::random);
    EXPECT_TRUE(lfo.oneShot && lfo.semiLock);
    EXPECT_EQ(lfo.stepValues[5], 0.125f);
    EXPECT_EQ(lfo.sample_rate, 48000.0f);
    EXPECT_FALSE(lfo.finished);

    s.step_count = 100;
    EXPECT_EQ(make_lfo(s, 48000.0f, 0.0f).steps, 64);
    // With trigger sync off, both the 0.75 of the settings and the 0.5 offset are ignored and the
    // phase starts at 0.
    s.trig_sync = lfo_trig_sync_off;
    EXPECT_EQ(make_lfo(s, 48000.0f, 0.5f).phase, 0.0f);
    s.trig_sync = 1;
    EXPECT_EQ(make_lfo(s, 48000.0f, std::numeric_limits<float>::quiet_NaN()).phase, 0.0f);
    EXPECT_EQ(make_lfo(s, 48000.0f, 0.25f).phase, 0.0f);  // a whole cycle wraps to 0

    // Re-applied settings leave the running phase, time and memory alone.
    Lfo running = make_lfo(LfoSettings{}, 48000.0f, 0.0f);
    run(running, 100);
    const Lfo before = running;
    LfoSettings changed;
    changed.rate = 10.0f;
    changed.wave = lfo_wave::triangle;
    lfo_apply_settings(running, changed);
    EXPECT_EQ(running.rate, 10.0f);
    EXPECT_EQ(running.wave, lfo_wave::triangle);
    EXPECT_EQ(running.phase, before.phase);
    EXPECT_EQ(running.time, before.time);
}

TEST(Lfo, NonFiniteInputsStayDefined) {
    // The finite entries matter too: 1e30 has no fractional part left in a float, and the negative
    // ones must not turn into a negative table index.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -5.0f, -1e30f};
    for (std::uint8_t wave = 0; wave <= lfo_wave::step; ++wave) {
        for (float phase : bad) {
            const float v = value_at(wave, phase);
            EXPECT_TRUE(std::isfinite(v)) << int(wave) << " " << phase;
            EXPECT_LE(std::fabs(v), 1.0f);
        }
    }
    // A NaN rate from the settings freezes the LFO instead of poisoning its phase.
    LfoSettings s;
    s.rate = std::numeric_limits<float>::quiet_NaN();
    Lfo lfo = make_lfo(s, 48000.0f, 0.25f);
    run(lfo, 10);
    EXPECT_EQ(lfo.phase, 0.25f);
}

TEST(Lfo, StepAllocatesNothing) {
    LfoSettings s;
    s.wave = lfo_wave::random;
    s.smooth = 0.5f;
    s.fade_in = 1.0f;
    Lfo lfo = make_lfo(s, 48000.0f, 0.0f);
    // Declared after make_lfo so that only the steps fall within its life.
    testsupport::CountAllocations count;
    for (int i = 0; i < 1000; ++i) lfo_step(lfo);
    EXPECT_EQ(count.allocations(), 0u);
}

}  // namespace
}  // namespace tamberline::engine
