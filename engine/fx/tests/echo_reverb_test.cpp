// The multi-tap echo, the reverb's room types and the granular pitch shifter.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/fx/effect_chain.hpp"
#include "engine/fx/tests/signals.hpp"
#include "engine/numeric/xorshift32.hpp"
#include "testsupport/alloc_counter.hpp"

namespace tamberline::engine {
namespace {

using namespace fx_test;

// Feeds impulses, steady levels, tones and noise through the echo, reverb and pitch shifter and
// compares the output with values worked out from the settings. The echo tests start from
// echo_only, with no feedback and full mix, while the reverb and pitch tests drive their units
// directly. Audio is processed in place, so several tests take the dry signal away before
// measuring what the effect added. Write positions, the bounce side and grain delays live in the
// units and carry over from call to call, which the tests that step frame by frame rely on.
EffectSettings echo_only(float time, float taps) {
    EffectSettings fx = all_off();
    fx.delayOn = true;
    fx.delayTime = time;
    fx.delayTaps = taps;
    fx.delayFeedback = 0;
    fx.delayMix = 100;
    return fx;
}

TEST(Echo, TapsLandWhereTheDelayTimePutsThem) {
    struct Case {
        float taps;
        std::vector<std::pair<std::size_t, float>> impulses;  // frame, level
    };
    // Tap k, counting from 1, lands at k × D / 2 with level (1 − 0.18 × (k − 1)) / count. For 0.35
    // s, D is 16800 frames, so tap 3 of 4 lands at 25200 with 0.64 / 4 = 0.16. The 2.6 case
    // expects the count to round to 3.
    const Case cases[] = {
        {1, {{8400, 1.0f}}},
        {4, {{8400, 1.0f / 4}, {16800, 0.82f / 4}, {25200, 0.64f / 4}, {33600, 0.46f / 4}}},
        {2.6f, {{8400, 1.0f / 3}, {16800, 0.82f / 3}, {25200, 0.64f / 3}}},
    };
    for (const Case& c : cases) {
        EffectChain chain = fixed_chain();
        std::vector<float> l(40000, 0.0f);
        std::vector<float> r(40000, 0.0f);
        l[0] = r[0] = 1.0f;
        run(chain, l, r, echo_only(0.35f, c.taps));
        // The dry impulse comes through at unity even with the mix at 100, so it has to go before
        // the silence check on the left.
        l[0] -= 1.0f;
        for (auto [frame, level] : c.impulses) {
            EXPECT_FLOAT_EQ(l[frame], level) << c.taps << " @" << frame;
            EXPECT_FLOAT_EQ(r[frame], level);
            l[frame] = 0.0f;
        }
        EXPECT_EQ(rms(l), 0.0) << c.taps;  // nothing anywhere else
    }
}

TEST(Echo, LongTapsStopAtThreeSeconds) {
    const Echo echo = new_echo(rate);
    EXPECT_EQ(echo.channels[0].line.length(), 153608u);
    // D is 144000 frames, so the taps would fall at 72000, 144000, 216000 and 288000. The last two
    // are held at 144000, which still fits the 153608-frame line.
    const EchoTaps taps = echo_taps(echo, echo_only(3, 4));
    EXPECT_EQ(taps.count, 4u);
    EXPECT_EQ(taps.delays[0], 72000.0f);
    EXPECT_EQ(taps.delays[1], 144000.0f);
    EXPECT_EQ(taps.delays[2], 144000.0f);
    EXPECT_EQ(taps.delays[3], 144000.0f);
    EXPECT_FLOAT_EQ(echo_taps(echo, echo_only(0.001f, 1)).delays[0], 24.0f);  // D = 48
    EXPECT_EQ(echo_taps(new_echo(1000), echo_only(0.001f, 1)).delays[0], 2.0f);  // D = 2, D / 2 held at 2
}

TEST(Echo, FeedbackRepeatsTheEchoes) {
    EffectChain chain = fixed_chain();
    EffectSettings fx = echo_only(0.01f, 2);  // D = 480: taps at 240 and 480
    fx.delayFeedback = 64;                    // g = 0.5
    fx.delayFeedbackTone = 128;               // feedback low-pass at 600 Hz
    std::vector<float> l(20000, 0.0f);
    std::vector<float> r(20000, 0.0f);
    l[0] = 1.0f;
    run(chain, l, r, fx);
    // Starts at frame 1 to leave out the dry impulse; the first echo is due at 240. The late
    // window begins about 20 delays on, where feedback and low-pass must have cut the level to
    // under a tenth.
    const double early = rms(std::span(l).subspan(1, 2000));
    const double late = rms(std::span(l).subspan(10000, 2000));
    EXPECT_GT(late, 0.0);
    EXPECT_LT(late, early * 0.1);
    EXPECT_EQ(rms(r), 0.0);  // "off" keeps the channels apart
}

TEST(Echo, BounceFlipsItsSideEveryOneTwoOrFourDelays) {
    for (auto [speed, period] : {std::pair{0.0f, 1u}, {60.0f, 2u}, {100.0f, 4u}}) {
        EffectChain chain = fixed_chain();
        EffectSettings fx = echo_only(0.01f, 1);  // D = 480
        fx.delay_pan = 1;
        fx.delayPanSpeed = speed;
        std::vector<std::size_t> flips;
        bool side = chain.echo.bounce_left;
        // One-frame blocks let the side be read after each frame. A change seen at index i is
        // stored as i + 1, the number of frames processed, so a period of 4 gives 1920 and 3840
        // within the 4320 frames.
        for (std::size_t i = 0; i < 480 * 9; ++i) {
            std::vector<float> l{0.5f};
            std::vector<float> r{0.5f};
            process_effects(chain, l, r, fx);
            if (chain.echo.bounce_left != side) flips.push_back(i + 1);
            side = chain.echo.bounce_left;
        }
        ASSERT_FALSE(flips.empty());
        for (std::size_t k = 0; k < flips.size(); ++k) EXPECT_EQ(flips[k], (k + 1) * 480 * period) << speed;
    }
}

TEST(Echo, BounceFeedsOneLineWithTheMonoSum) {
    EffectChain chain = fixed_chain();
    EffectSettings fx = echo_only(0.01f, 1);
    fx.delay_pan = 1;
    // 480 frames make one delay, the earliest point at which the side can flip, so the echo at D /
    // 2 = 240 still belongs to the left.
    std::vector<float> l(480, 0.0f);
    std::vector<float> r(480, 0.0f);
    l[0] = 1.0f;  // mono sum 0.5, into the left line first
    run(chain, l, r, fx);
    EXPECT_FLOAT_EQ(l[240], 0.5f);
    EXPECT_EQ(r[240], 0.0f);
}

// "pan" moves the echoes between the sides with an equal-power law; the dry signal stays put.
TEST(Echo, PanKeepsTheEchoPower) {
    EffectChain chain = fixed_chain();
    EffectSettings fx = echo_only(0.002f, 1);  // a tap every 48 samples of a DC input
    fx.delay_pan = 2;
    fx.delayPanSpeed = 128;  // 5 Hz
    std::vector<float> l(48000, 0.5f);
    std::vector<float> r(48000, 0.5f);
    run(chain, l, r, fx);
    float lowest = 1.0f;
    float highest = 0.0f;
    // The tap needs 48 frames to fill, hence the start at 100. From then on the echo is a constant
    // 0.5 shared out by gains whose squares add to 1, so removing the dry 0.5 leaves squares that
    // sum to 0.25.
    for (std::size_t i = 100; i < l.size(); ++i) {
        const float wl = l[i] - 0.5f;
        const float wr = r[i] - 0.5f;
        ASSERT_NEAR(wl * wl + wr * wr, 0.25f, 1e-5f) << i;
        lowest = std::min(lowest, wl);
        highest = std::max(highest, wl);
    }
    EXPECT_NEAR(lowest, 0.0f, 1e-3f);  // all the way to the right
    EXPECT_NEAR(highest, 0.5f, 1e-3f); // and back to the left
}

// The signal through two cookbook band-passes an octave wide around `hz`.
std::vector<float> octave_band(std::span<const float> x, double hz) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    // Bandwidth form of alpha for one octave: at 1 kHz w is about 0.131 and alpha about 0.046. The
    // gain at the centre is 1.
    const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * w / std::sin(w));
    const double a0 = 1 + alpha;
    std::vector<float> y(x.begin(), x.end());
    for (int pass = 0; pass < 2; ++pass) {
        // The filter memory starts from zero for each pass. The second pass runs over the first
        // one's output in place, which doubles the rejection in dB outside the band.
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (float& v : y) {
            const double out = (alpha * v - alpha * x2 + 2 * std::cos(w) * y1 - (1 - alpha) * y2) / a0;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = out;
            v = static_cast<float>(out);
        }
    }
    return y;
}

// Energy-decay (Schroeder) time to fall 60 dB, from the slope between −5 and −35 dB.
double measured_rt60(std::span<const float> x) {
    std::vector<double> energy(x.size());
    double sum = 0.0;
    // Summing backwards makes energy[i] the energy left from frame i to the end, a curve that
    // never rises even where the signal itself fluctuates.
    for (std::size_t i = x.size(); i-- > 0;) {
        sum += static_cast<double>(x[i]) * x[i];
        energy[i] = sum;
    }
    std::size_t start = 0;
    std::size_t end = 0;
    for (std::size_t i = 0; i < energy.size(); ++i) {
        // An all-zero signal gives 0 / 0 here, and NaN fails both comparisons, so start and end
        // stay 0. A decay that never reaches −35 dB also leaves end at 0; both cases return 0.
        const double db = 10.0 * std::log10(energy[i] / energy[0]);
        if (start == 0 && db <= -5.0) start = i;
        if (db <= -35.0) {
            end = i;
            break;
        }
    }
    if (end <= start) return 0.0;
    // The 30 dB stretch is scaled up to 60 dB: 24000 frames between the two points give 60 × 24000
    // / (30 × 48000) = 1 s.
    return 60.0 * static_cast<double>(end - start) / (30.0 * rate);
}

TEST(Reverb, DecayTimeIsNearItsSetting) {
    struct Case {
        std::uint8_t type;
        double expected_s;  // the type's decay factor × 2 s
    };
    // The decay factors behind these are 0.45, 1, 0.8 and 0.65. With the 20 % tolerance the room
    // may measure from 0.72 to 1.08 s.
    const Case cases[] = {{reverb_room, 0.9}, {reverb_hall, 2.0}, {reverb_plate, 1.6}, {reverb_chamber, 1.3}};
    for (const Case& c : cases) {
        ReverbTank tank = new_reverb_tank(rate, c.type);
        EffectSettings fx = all_off();
        fx.reverbTime = 2;
        fx.reverbModDepth = 0;
        fx.reverbHiDamp = 0;
        fx.reverbLoDamp = 0;
        fx.reverbMix = 100;
        fx.reverb_type = c.type;
        const std::size_t frames = 5 * 48000;
        std::vector<float> l(frames, 0.0f);
        std::vector<float> r(frames, 0.0f);
        l[0] = r[0] = 1.0f;
        reverb_block(tank, l, r, fx);
        l[0] -= 1.0f;
        std::vector<float> mono(frames);
        for (std::size_t i = 0; i < frames; ++i) mono[i] = l[i] + r[i];
        // Measured in the 1 kHz octave: the damping shortens the highs on purpose.
        const double rt60 = measured_rt60(octave_band(mono, 1000));
        EXPECT_NEAR(rt60, c.expected_s, 0.2 * c.expected_s) << int(c.type);
    }
}

// A second of 440 Hz, then silence: in the shimmer's tail the octave takes over; the hall's
// tail holds only the tone.
TEST(Reverb, ShimmerPutsEnergyAnOctaveUp) {
    struct Tail {
        double tone, fifth, octave;
    };
    Tail tails[2] = {};
    for (std::uint8_t type : {reverb_hall, reverb_shimmer}) {
        ReverbTank tank = new_reverb_tank(rate, type);
        EffectSettings fx = all_off();
        fx.reverb_type = type;
        fx.reverbMix = 100;
        fx.reverbTime = 6;
        std::vector<float> l = sine(440, 4 * 48000, 0.3f);
        std::fill(l.begin() + 48000, l.end(), 0.0f);
        std::vector<float> r = l;
        const std::vector<float> dry = l;
        reverb_block(tank, l, r, fx);
        for (std::size_t i = 0; i < l.size(); ++i) l[i] -= dry[i];
        // The tail starts a second after the tone stops. Its 96000 frames put the DFT bins 0.5 Hz
        // apart, so each ±40 Hz band sums 161 of them.
        const auto tail = std::span(l).subspan(2 * 48000);
        // The comparison picks the slot: 0 for the hall, 1 for the shimmer.
        tails[type == reverb_shimmer] = {band_power(tail, 440, 40), band_power(tail, 660, 40), band_power(tail, 880, 40)};
        for (float v : l) ASSERT_TRUE(std::isfinite(v));
    }
    EXPECT_LT(tails[0].octave, 0.001 * tails[0].tone);
    EXPECT_GT(tails[1].octave, 0.3 * tails[1].tone);
    EXPECT_GT(tails[1].octave, 3.0 * tails[1].fifth);
}

TEST(Reverb, RoomChangeRelengthsTheTankAndKeepsThePreDelay) {
    ReverbTank tank = new_reverb_tank(48000, reverb_hall);
    EXPECT_EQ(tank.predelay.length(), 14404u);
    EXPECT_EQ(tank.early.length(), 7204u);
    EXPECT_EQ(tank.tank[0].length(), 4203u);   // 2 × 43.7 ms + 8
    EXPECT_EQ(tank.plate[7].line.length(), 2087u);  // 2 × 21.7 ms + 4
    EXPECT_EQ(tank.diffusers[1].length(), 176u);    // 3.59 ms + 4

    EffectSettings fx = all_off();
    fx.reverbMix = 100;
    std::vector<float> l = noise(3000, 0.5f);
    std::vector<float> r = l;
    reverb_block(tank, l, r, fx);
    // Noted before the room change: the sample 100 back now is 101 back after one more frame, so
    // finding the same value there shows that the pre-delay was neither cleared nor moved.
    const std::size_t predelay_write = tank.predelay.write_index();
    const float held = tank.predelay.read_whole(100);

    fx.reverb_type = reverb_room;
    std::vector<float> one_l{0.0f};
    std::vector<float> one_r{0.0f};
    // Created after the one-frame buffers, so their own allocations stay out of the count. The
    // room change must manage with memory the tank already has.
    testsupport::CountAllocations count;
    reverb_block(tank, one_l, one_r, fx);
    EXPECT_EQ(count.allocations(), 0u);
    EXPECT_EQ(tank.room_type, reverb_room);
    // 2 × 17.3 ms is 1660.8 frames; the fraction is dropped, which gives 1660 + 8.
    EXPECT_EQ(tank.tank[0].length(), 1668u);  // 2 × 17.3 ms + 8
    EXPECT_EQ(tank.predelay.write_index(), predelay_write + 1);
    EXPECT_EQ(tank.predelay.read_whole(101), held);
    EXPECT_EQ(tank.octave.ratio, 2.0f);
    EXPECT_EQ(tank.fifth.target_ratio, 1.4983071f);
}

TEST(PitchShifter, IsSizedFromItsGrainLength) {
    const PitchShifter octave = new_pitch_shifter(48000, 70);
    // 70 ms at 48 kHz is 3360 frames, and the other sizes follow: 5 × 3360 + 8 = 16808 for the
    // buffer and 3360 / 3 = 1120 between spawns. The jitter of 240 frames is 5 ms. At a rate of
    // 100, 60 ms would be 6 frames, hence the floor of 32.
    EXPECT_EQ(octave.grain_length, 3360u);
    EXPECT_EQ(octave.buffer.size(), 16808u);
    EXPECT_EQ(octave.spawn_interval, 1120u);
    EXPECT_EQ(octave.jitter, 240);
    EXPECT_EQ(new_pitch_shifter(48000, 60).grain_length, 2880u);
    EXPECT_EQ(new_pitch_shifter(100, 60).grain_length, 32u);  // at least 32
}

TEST(PitchShifter, FirstSampleIsSilentAndDelaysFollowTheJitter) {
    PitchShifter s = new_pitch_shifter(48000, 70);
    EXPECT_EQ(pitch_shift(s, 1.0f), 0.0f);  // every window sits at 0
    // Grain j restarts with the j-th draw of the generator seeded 12648430.
    std::uint32_t state = 12648430;
    for (std::uint64_t d : s.grain_delay) {
        // The remainder runs from 0 to 480, so taking off 240 centres the offset on zero and keeps
        // the delays between 3120 and 3600.
        state = xorshift32(state);
        EXPECT_EQ(static_cast<std::int64_t>(d), 3360 + static_cast<std::int64_t>(state % 481) - 240);
    }
    PitchShifter no_jitter = new_pitch_shifter(90, 60);  // J = round(0.45) = 0
    EXPECT_EQ(no_jitter.jitter, 0);
    // 200 calls span more than six grain lengths of 32 frames, so later restarts are covered as
    // well as the first.
    for (int i = 0; i < 200; ++i) pitch_shift(no_jitter, 0.5f);
    for (std::uint64_t d : no_jitter.grain_delay) EXPECT_EQ(d, no_jitter.grain_length);
}

TEST(PitchShifter, TransposesByItsRatio) {
    for (float ratio : {2.0f, 1.4983071f}) {
        PitchShifter s = new_pitch_shifter(rate, 70);
        s.ratio = s.target_ratio = ratio;
        const std::vector<float> in = sine(300, 48000, 0.5f);
        std::vector<float> out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) out[i] = pitch_shift(s, in[i]);
        // The skipped 24000 frames outlast the 16808-frame buffer. The half second that remains
        // has bins 2 Hz apart.
        const auto tail = std::span(out).subspan(24000);
        // Grain restarts spread the tone over a few hertz; nearly all of it lands near 300 × ratio.
        const double shifted = band_power(tail, 300.0 * ratio, 40);
        // Squared rms is the total power, so more than half of it must lie near the target. The
        // targets are 600 and about 449.5 Hz, whose ±40 Hz bands stay clear of the one around 300
        // Hz.
        EXPECT_GT(shifted, 0.5 * rms(tail) * rms(tail)) << ratio;
        EXPECT_GT(shifted, 20.0 * band_power(tail, 300, 40)) << ratio;
    }
}

}  // namespace
}  // namespace tamberline::engine
