#include "engine/filters/analog_filter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "engine/numeric/tanh_f32.hpp"
#include "engine/filters/tests/filter_probe.hpp"
#include "testsupport/alloc_counter.hpp"

namespace tamberline::engine {
namespace {

using testing::Complex;
using testing::db;
using testing::pi;

constexpr double rate = 48000.0;

AnalogFilter tuned(std::uint8_t model, double cutoff, double resonance) {
    AnalogFilterSettings s;
    s.model = model;
    s.pre_drive = 0.0f;
    AnalogFilter f = make_analog_filter(s, static_cast<float>(rate));
    afilter_setup(f, 0.0f, static_cast<float>(cutoff), static_cast<float>(resonance));
    return f;
}

double gain_of(AnalogFilter f, double freq, double amplitude = 1e-3) {
    return testing::sine_gain([&f](float x) { return afilter_process(f, x); }, freq, rate, amplitude);
}

testing::SvfResponse svf(double f, double fc, double d) { return testing::svf_response(f, fc, d, rate); }

// The ladder without feedback: four one-poles at twice the rate, each input held for both
// half-steps and the output the mean of the two half-step results.
Complex ladder_reference(double f, double fc) {
    const double h = fc / rate;
    const double c_f = 1.873 * h * h * h + 0.4955 * h * h - 0.649 * h + 0.9988;
    const double g = 1.0 - std::exp(-2.0 * pi * (h / 2.0) * c_f);
    auto r = [g](Complex z) {
        const Complex zi = 1.0 / z;
        return (1.0 + zi) * (1.0 + z) / 2.0 * std::pow(g / (1.0 - (1.0 - g) * zi), 4);
    };
    const Complex half = std::polar(1.0, pi * f / rate);
    return (r(half) + r(-half)) / 2.0;
}

struct ProbeCase {
    const char* name;
    std::uint8_t model;
    double resonance;
    std::function<Complex(double)> reference;  // before the DC blocker
    double nominal_slope;                      // dB per octave from 4 to 8 × the cutoff; 0: not checked
};

TEST(AnalogFilter, GainAtCutoffAndStopBandSlope) {
    const double fc = 1000.0;
    auto sem = [fc](double rho) {
        return [fc, rho](double f) { return svf(f, fc, 1.0 / std::max(3.5 * rho + 0.5, 0.5)).lp; };
    };
    auto acid = [fc](double rho) {
        return [fc, rho](double f) {
            const Complex input_hp = 1.0 - testing::one_pole(f, 1.0 - std::exp(-251.32742 / rate), rate);
            const testing::SvfResponse r = svf(f, fc, 2.0 - 1.55 * rho);
            return input_hp * (0.8 * rho * r.bp + r.lp) * 1.3;
        };
    };
    auto arp = [fc](double rho) {
        return [fc, rho](double f) {
            const testing::SvfResponse r = svf(f, 1.15 * fc, 2.0 - 1.75 * rho);
            return (0.35 * rho * r.bp + r.lp) * (0.15 * r.bp + r.lp);
        };
    };
    const ProbeCase cases[] = {
        {"ladder", afilter_model::ladder, 0.0, [fc](double f) { return ladder_reference(f, fc); }, 24},
        {"sem", afilter_model::sem, 0.0, sem(0.0), 12},
        {"sem reso", afilter_model::sem, 0.5, sem(0.5), 0},
        {"acid", afilter_model::acid, 0.0, acid(0.0), 12},
        {"acid reso", afilter_model::acid, 0.5, acid(0.5), 0},
        {"arp", afilter_model::arp, 0.0, arp(0.0), 24},
        {"arp reso", afilter_model::arp, 0.5, arp(0.5), 0},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AnalogFilter f = tuned(c.model, fc, c.resonance);
        auto expected = [&](double freq) { return db(std::abs(c.reference(freq) * testing::dc_blocker(freq, rate))); };
        EXPECT_NEAR(db(gain_of(f, fc)), expected(fc), 0.2);
        const double lo = db(gain_of(f, 4 * fc)), hi = db(gain_of(f, 8 * fc));
        EXPECT_NEAR(lo, expected(4 * fc), 0.2);
        EXPECT_NEAR(hi, expected(8 * fc), 0.2);
        if (c.nominal_slope > 0) {
            EXPECT_NEAR(lo - hi, c.nominal_slope, 0.1 * c.nominal_slope + 0.5);
        }
    }
    // About −12 dB at the cutoff for the ladder, −6 dB for the SEM.
    EXPECT_NEAR(db(gain_of(tuned(afilter_model::ladder, fc, 0.0), fc)), -12.0, 1.0);
    EXPECT_NEAR(db(gain_of(tuned(afilter_model::sem, fc, 0.0), fc)), -6.0, 0.5);
}

TEST(AnalogFilter, LadderResonanceRaisesThePeak) {
    const double flat = db(gain_of(tuned(afilter_model::ladder, 1000, 0.0), 1000));
    const double half = db(gain_of(tuned(afilter_model::ladder, 1000, 0.5), 1000));
    const double full = db(gain_of(tuned(afilter_model::ladder, 1000, 0.95), 1000));
    EXPECT_GT(half, flat + 8.0);
    EXPECT_GT(full, half + 6.0);
    EXPECT_TRUE(std::isfinite(full));
}

TEST(AnalogFilter, DirectCurrentSettlesToZero) {
    for (std::uint8_t model = 0; model < 4; ++model) {
        for (double rho : {0.0, 0.7}) {  // below the ladder's self-oscillation
            for (float drive : {0.0f, 1.0f}) {
                AnalogFilter f = tuned(model, 500, rho);
                f.drive = drive;
                float y = 1.0f;
                for (int i = 0; i < 2 * 48000; ++i) y = afilter_process(f, 0.5f);
                EXPECT_LT(std::fabs(y), 1e-6f) << int(model) << " " << rho << " " << drive;
            }
        }
    }
}

TEST(AnalogFilter, InputDrive) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-2.0f, 2.0f);
    for (std::uint8_t model = 0; model < 4; ++model) {
        // Drive 0 (and up to 0.0001) feeds the input unchanged; drive 1 feeds tanh(3.5 x) / tanh(3.5).
        AnalogFilter plain = tuned(model, 2000, 0.3);
        AnalogFilter barely = plain;
        barely.drive = 0.0001f;
        AnalogFilter driven = plain;
        driven.drive = 1.0f;
        AnalogFilter shaped = plain;
        for (int i = 0; i < 2000; ++i) {
            const float x = noise(rng);
            ASSERT_EQ(afilter_process(plain, x), afilter_process(barely, x));
            ASSERT_EQ(afilter_process(driven, x), afilter_process(shaped, tanh_f32(3.5f * x) / tanh_f32(3.5f)));
        }
        driven.drive = 0.5f;  // a new drive takes effect at once: tanh(2.25 x) / tanh(2.25)
        for (int i = 0; i < 100; ++i) {
            const float x = noise(rng);
            ASSERT_EQ(afilter_process(driven, x), afilter_process(shaped, tanh_f32(2.25f * x) / tanh_f32(2.25f)));
        }
    }
}

TEST(AnalogFilter, SemLimitsItsBandPassAndRecoversFromBlowUps) {
    AnalogFilter f = tuned(afilter_model::sem, 3000, 1.0);
    for (int i = 0; i < 48000; ++i) {
        const float s1 = f.sem_states[0];
        const float y = afilter_process(f, (i / 50) % 2 ? 1e5f : -1e5f);
        ASSERT_TRUE(std::isfinite(y));
        // The new state is 2 bp − the old one, and the limited |bp| never exceeds 3.
        ASSERT_LE(std::fabs(f.sem_states[0] + s1) / 2.0f, 3.0001f) << i;
    }
    f.sem_states = {std::numeric_limits<float>::infinity(), 0.0f};
    // The blown-up sample gives 0 into the DC blocker and clears both states.
    const float dc_out = f.dc_out, dc_in = f.dc_in;
    EXPECT_EQ(afilter_process(f, 0.5f), 0.995f * dc_out + (0.0f - dc_in));
    EXPECT_EQ(f.sem_states, (std::array<float, 2>{}));
    EXPECT_TRUE(std::isfinite(afilter_process(f, 0.5f)));
}

TEST(AnalogFilter, ModelChangeClearsTheMemoriesOnce) {
    AnalogFilter f = tuned(afilter_model::ladder, 1000, 0.5);
    for (int i = 0; i < 1000; ++i) afilter_process(f, std::sin(0.1f * static_cast<float>(i)));
    const AnalogFilter before = f;
    afilter_set_model(f, afilter_model::ladder);  // the same model: nothing happens
    EXPECT_EQ(f.ladder_states, before.ladder_states);
    EXPECT_EQ(f.dc_out, before.dc_out);
    afilter_set_model(f, afilter_model::arp);
    EXPECT_EQ(f.model, afilter_model::arp);
    EXPECT_EQ(f.ladder_states, (std::array<float, 4>{}));
    EXPECT_EQ(f.ladder_tanh, (std::array<float, 3>{}));
    EXPECT_EQ(f.ladder_delay, 0.0f);
    EXPECT_EQ(f.ladder_last, 0.0f);
    EXPECT_EQ(f.dc_in, 0.0f);
    EXPECT_EQ(f.dc_out, 0.0f);
    EXPECT_EQ(f.cutoff, before.cutoff);
    EXPECT_EQ(f.resonance, before.resonance);
    // The new model starts from silence: its first output is its response to the first sample.
    AnalogFilter fresh = tuned(afilter_model::arp, 1000, 0.5);
    EXPECT_EQ(afilter_process(f, 0.25f), afilter_process(fresh, 0.25f));
}

TEST(AnalogFilter, BuiltFromSettings) {
    AnalogFilterSettings s;
    s.model = afilter_model::acid;
    s.pre_drive = 16.0f;
    s.cutoff = 64.0f;
    s.reso = 64.0f;
    const AnalogFilter f = make_analog_filter(s, 48000.0f);
    EXPECT_EQ(f.model, afilter_model::acid);
    EXPECT_EQ(f.drive, 0.125f);
    EXPECT_NEAR(f.cutoff, 20.0f * std::sqrt(1000.0f), 0.01f);
    EXPECT_EQ(f.resonance, 0.5f);
    EXPECT_EQ(f.sample_rate, 48000.0f);
    EXPECT_EQ(f.ladder_rate, 48000.0f);
    EXPECT_EQ(f.sem_rate, 48000.0f);

    // 20 kHz passes at 44.1 kHz, is held to 0.49 × the rate below it; settings over 128 hold.
    s.cutoff = 128.0f;
    EXPECT_EQ(make_analog_filter(s, 44100.0f).cutoff, 20000.0f);
    EXPECT_FLOAT_EQ(make_analog_filter(s, 22050.0f).cutoff, 0.49f * 22050.0f);
    s.pre_drive = 500.0f;
    s.reso = 500.0f;
    EXPECT_EQ(make_analog_filter(s, 44100.0f).drive, 1.0f);
    EXPECT_EQ(make_analog_filter(s, 44100.0f).resonance, 1.0f);

    // New settings keep the memories and the model (the render switches models itself).
    AnalogFilter running = make_analog_filter(s, 48000.0f);
    for (int i = 0; i < 100; ++i) afilter_process(running, 0.5f);
    const auto memories = running.acid_states;
    s.reso = 10.0f;
    s.model = afilter_model::sem;
    afilter_apply_settings(running, s);
    EXPECT_EQ(running.acid_states, memories);
    EXPECT_EQ(running.model, afilter_model::acid);
    EXPECT_FLOAT_EQ(running.resonance, 10.0f / 128.0f);
}

TEST(AnalogFilter, ExtremesStayFinite) {
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> noise(-1e5f, 1e5f);
    for (std::uint8_t model = 0; model < 4; ++model) {
        for (float cutoff : {10.0f, 1000.0f, 0.49f * 48000.0f}) {
            for (float drive : {0.0f, 1.0f}) {
                AnalogFilter f = tuned(model, cutoff, 1.0);
                f.drive = drive;
                for (int i = 0; i < 24000; ++i) {
                    const float x = (i / 41) % 2 ? 1e5f : (i % 3 ? -1e5f : noise(rng));
                    ASSERT_TRUE(std::isfinite(afilter_process(f, x))) << int(model) << " " << cutoff << " " << i;
                }
                for (int i = 0; i < 24000; ++i) ASSERT_TRUE(std::isfinite(afilter_process(f, 0.0f)));
            }
        }
    }
}

TEST(AnalogFilter, NonFiniteControls) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (std::uint8_t model = 0; model < 4; ++model) {
        for (float bad : {nan, inf, -inf}) {
            AnalogFilter f = tuned(model, 1000, 0.5);
            afilter_setup(f, bad, bad, bad);
            EXPECT_TRUE(std::isfinite(f.drive) && std::isfinite(f.cutoff) && std::isfinite(f.resonance));
            for (int i = 0; i < 100; ++i) ASSERT_TRUE(std::isfinite(afilter_process(f, 0.5f))) << int(model) << " " << bad;
            afilter_process(f, bad);  // a non-finite sample is carried along, never undefined
        }
    }
}

// The ladder's fast stage tanh against tanh_f32 throughout: over sweeps of cutoff, loud noise,
// drive and a full-scale square, the outputs stay within −110 dB of full scale. Resonance stops
// short of 1, where the ladder oscillates on its own and any last-bit change moves the phase
// of that oscillation.
TEST(AnalogFilter, LadderWithinMinus110DecibelsOfTheExactForm) {
    const float limit = std::pow(10.0f, -110.0f / 20.0f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (float drive : {0.0f, 0.6f}) {
        for (float resonance : {0.0f, 0.5f, 0.8f, 0.95f}) {
            for (float amplitude : {0.01f, 1.0f, 4.0f}) {
                AnalogFilter fast = tuned(afilter_model::ladder, 500, resonance);
                AnalogFilter exact = fast;
                float worst = 0.0f;
                for (int i = 0; i < 48000; ++i) {
                    const float cutoff = 40.0f + static_cast<float>(i % 12000) * 1.9f;
                    afilter_setup(fast, drive, cutoff, resonance);
                    afilter_setup(exact, drive, cutoff, resonance);
                    const float x = amplitude * (i < 24000 ? noise(rng) : ((i / 60) % 2 != 0 ? 1.0f : -1.0f));
                    worst = std::max(worst, std::fabs(afilter_process(fast, x) - afilter_process_exact_ladder(exact, x)));
                }
                EXPECT_LT(worst, limit) << drive << " " << resonance << " " << amplitude;
            }
        }
    }
}

// The ladder run in vector lanes against afilter_process, bit for bit: quiet and
// loud lanes (loud ones leave the stages' short tanh), drives, moving cutoffs, runs shorter than
// a full one, and a lane that turns NaN.
TEST(AnalogFilter, LaddersInLanesGiveTheSingleFilterSamples) {
    for (auto* run_lanes : {&afilter_ladder_lanes, &afilter_ladder_lanes_baseline}) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        std::array<AnalogFilter, ladder_lane_count> lanes_filters, plain;
        std::array<AnalogFilter*, ladder_lane_count> lanes;
        for (std::size_t k = 0; k < ladder_lane_count; ++k) {
            const double kd = static_cast<double>(k);
            lanes_filters[k] = tuned(afilter_model::ladder, 300.0 + 500.0 * kd, 0.12 * kd);
            plain[k] = lanes_filters[k];
            lanes[k] = &lanes_filters[k];
        }
        auto same = [](float a, float b) {
            return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (a != a && b != b);
        };
        LadderLaneBlock block{};
        std::size_t frame_count = 0;
        for (int run = 0; run < 200; ++run) {
            const std::size_t frames = run % 7 == 3 ? 17 : ladder_lane_frames;
            if (run == 120) {  // another model and back clears the memories of both forms
                for (std::size_t k = 0; k < ladder_lane_count; k += 3) {
                    for (AnalogFilter* f : {&lanes_filters[k], &plain[k]}) {
                        afilter_set_model(*f, afilter_model::sem);
                        afilter_set_model(*f, afilter_model::ladder);
                    }
                }
            }
            std::array<std::array<float, ladder_lane_count>, ladder_lane_frames> expected{};
            for (std::size_t i = 0; i < frames; ++i, ++frame_count) {
                for (std::size_t k = 0; k < ladder_lane_count; ++k) {
                    const float amplitude = std::pow(10.0f, static_cast<float>(k) * 0.5f - 2.5f);
                    float x = amplitude * noise(rng);
                    if (k == 7 && frame_count == 5000) x = std::numeric_limits<float>::quiet_NaN();
                    const float drive = k % 3 == 0 ? 0.0f : 0.2f * static_cast<float>(k % 3);
                    // Even lanes hold their cutoff for stretches that cross runs and start within them.
                    const std::size_t moment = k % 2 == 0 ? frame_count / 40 * 40 : frame_count;
                    const float cutoff = 100.0f + static_cast<float>((moment * (k + 1)) % 9000);
                    afilter_setup(lanes_filters[k], drive, cutoff, 0.12f * static_cast<float>(k));
                    afilter_setup(plain[k], drive, cutoff, 0.12f * static_cast<float>(k));
                    afilter_ladder_prepare(lanes_filters[k], x, block.input[i][k], block.tune[i][k], block.res[i][k]);
                    expected[i][k] = afilter_process(plain[k], x);
                }
            }
            run_lanes(lanes, block, frames);
            for (std::size_t i = 0; i < frames; ++i)
                for (std::size_t k = 0; k < ladder_lane_count; ++k)
                    ASSERT_TRUE(same(block.input[i][k], expected[i][k])) << "lane " << k << " run " << run << " frame " << i;
        }
        EXPECT_TRUE(std::isnan(lanes_filters[7].ladder_last));
        EXPECT_TRUE(std::isfinite(lanes_filters[6].ladder_last));
    }
}

// A voice's two channels prepared as a pair, the second taking the first's coefficients where its
// own would be computed from the same cutoff, resonance and rate: bit for bit what each filter
// gives alone, with the channels alike (held and moving), unlike in cutoff, resonance or rate, and
// through a model change of one channel.
TEST(AnalogFilter, LadderPairPreparationGivesTheSingleFilterSamples) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    auto same = [](float a, float b) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (a != a && b != b);
    };
    std::array<AnalogFilter, 2> paired{tuned(afilter_model::ladder, 800.0, 0.5), tuned(afilter_model::ladder, 800.0, 0.5)};
    std::array<AnalogFilter, 2> plain = paired;
    std::array<AnalogFilter*, ladder_lane_count> lanes{&paired[0], &paired[1]};
    LadderLaneBlock block{};
    for (int run = 0; run < 60; ++run) {
        const int phase = run / 10;  // 0, 1 alike; 2 cutoff, 3 resonance, 4 rate unlike; 5 a model change
        if (run == 40)
            for (AnalogFilter* f : {&paired[1], &plain[1]}) f->ladder_rate = f->sample_rate = 44100.0f;
        if (run == 50)
            for (AnalogFilter* f : {&paired[1], &plain[1]}) {
                f->ladder_rate = f->sample_rate = 48000.0f;
                afilter_set_model(*f, afilter_model::acid);
                afilter_set_model(*f, afilter_model::ladder);
            }
        std::array<std::array<float, 2>, ladder_lane_frames> expected{};
        for (std::size_t i = 0; i < ladder_lane_frames; ++i) {
            const float step = static_cast<float>(run * ladder_lane_frames + i);
            const float cutoff = phase == 0 ? 900.0f : 300.0f + 3.0f * step;
            const float resonance = 0.3f + 0.0001f * step;
            for (std::size_t c = 0; c < 2; ++c) {
                const float own_cutoff = c == 1 && phase == 2 ? cutoff + 1.0f : cutoff;
                const float own_resonance = c == 1 && phase == 3 ? 0.9f : resonance;
                afilter_setup(paired[c], 0.2f, own_cutoff, own_resonance);
                afilter_setup(plain[c], 0.2f, own_cutoff, own_resonance);
            }
            const float l = 0.4f * noise(rng);
            const float r = 0.4f * noise(rng);
            afilter_ladder_prepare_pair(paired[0], paired[1], l, r, block, i, 0);
            expected[i] = {afilter_process(plain[0], l), afilter_process(plain[1], r)};
        }
        afilter_ladder_lanes(lanes, block, ladder_lane_frames);
        for (std::size_t i = 0; i < ladder_lane_frames; ++i)
            for (std::size_t c = 0; c < 2; ++c)
                ASSERT_TRUE(same(block.input[i][c], expected[i][c])) << "channel " << c << " run " << run << " frame " << i;
    }
}

// Coefficients worked out as a column and put in place give the preparation's own, bit for bit:
// cutoffs sweeping the whole range and past both ends, NaN, resonances moving, leaving the range
// and repeating, at two rates.
TEST(AnalogFilter, LadderCoefficientColumnGivesThePreparationsCoefficients) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    for (const float sample_rate : {48000.0f, 22050.0f}) {
        AnalogFilterSettings s;
        s.model = afilter_model::ladder;
        AnalogFilter own = make_analog_filter(s, sample_rate);
        AnalogFilter taken = own;
        std::vector<float> hz, resonance;
        for (float f = 5.0f; f < 40000.0f; f *= 1.0007f) {
            hz.push_back(f);
            resonance.push_back(hz.size() % 7 == 3 ? resonance.back() : std::fmod(0.001f * static_cast<float>(hz.size()), 1.3f));
        }
        hz[100] = nan;
        resonance[200] = nan;
        resonance[201] = -0.5f;
        std::vector<float> tune(hz.size()), res(hz.size());
        afilter_ladder_coefficient_column(taken, hz.data(), resonance.data(), hz.size(), tune.data(), res.data());
        for (std::size_t i = 0; i < hz.size(); ++i) {
            float input, own_tune, own_res, taken_tune, taken_res;
            afilter_setup(own, 0.0f, hz[i], resonance[i]);
            afilter_ladder_prepare(own, 0.1f, input, own_tune, own_res);
            afilter_setup(taken, 0.0f, hz[i], resonance[i]);
            afilter_ladder_take_coefficients(taken, tune[i], res[i]);
            afilter_ladder_prepare(taken, 0.1f, input, taken_tune, taken_res);
            ASSERT_TRUE(bits(own_tune) == bits(taken_tune) && bits(own_res) == bits(taken_res))
                << "rate " << sample_rate << " frame " << i << " cutoff " << hz[i];
        }
    }
}

// Two blocks' ladders run in one loop against the two single-block calls, bit for bit, on both
// instruction sets: lanes loud enough to leave the stages' cubic in one row only (the first
// row's for a stretch, then the second's), empty lanes in either row (fed a sample far off the
// cubic at times), drives, moving cutoffs and short runs.
TEST(AnalogFilter, LadderLanePairGivesTheTwoSingleBlockRuns) {
    using Pair = decltype(&afilter_ladder_lanes_pair);
    using Single = decltype(&afilter_ladder_lanes);
    const std::array<std::pair<Pair, Single>, 2> forms{{{&afilter_ladder_lanes_pair, &afilter_ladder_lanes},
                                                        {&afilter_ladder_lanes_pair_baseline, &afilter_ladder_lanes_baseline}}};
    for (const auto& [run_pair, run_single] : forms) {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        std::array<std::array<AnalogFilter, ladder_lane_count>, 2> paired, single;
        for (std::size_t r = 0; r < 2; ++r) {
            for (std::size_t k = 0; k < ladder_lane_count; ++k) {
                const double kd = static_cast<double>(k);
                paired[r][k] = tuned(afilter_model::ladder, 250.0 + 700.0 * kd + 90.0 * static_cast<double>(r), 0.11 * kd);
                single[r][k] = paired[r][k];
            }
        }
        std::array<LadderLaneBlock, 2> paired_blocks{}, single_blocks{};
        std::size_t frame_count = 0;
        for (int run = 0; run < 160; ++run) {
            const std::size_t frames = run % 5 == 2 ? 9 : ladder_lane_frames;
            // Runs 40..79 leave lanes of the second row empty, 80..119 of the first.
            auto empty = [run](std::size_t r, std::size_t k) {
                return (run / 40 == 1 && r == 1 && k % 3 != 1) || (run / 40 == 2 && r == 0 && k >= 5);
            };
            auto loud = [run](std::size_t r, std::size_t k) {
                return (r == 0 && k == 6 && run >= 10 && run < 30) || (r == 1 && k == 2 && run >= 90 && run < 110);
            };
            std::array<std::array<AnalogFilter*, ladder_lane_count>, 2> paired_lanes{}, single_lanes{};
            for (std::size_t i = 0; i < frames; ++i, ++frame_count) {
                for (std::size_t r = 0; r < 2; ++r) {
                    for (std::size_t k = 0; k < ladder_lane_count; ++k) {
                        if (empty(r, k)) {
                            const float stray = run % 2 == 0 ? 1e6f : 0.5f;
                            paired_blocks[r].input[i][k] = single_blocks[r].input[i][k] = stray;
                            continue;
                        }
                        const float x = (loud(r, k) ? 3000.0f : 0.5f) * noise(rng);
                        const float drive = (k + r) % 3 == 0 ? 0.0f : 0.3f * static_cast<float>((k + r) % 3);
                        const float cutoff = 100.0f + static_cast<float>((frame_count * (k + 2 * r + 1)) % 8000);
                        const float resonance = 0.11f * static_cast<float>(k);
                        afilter_setup(paired[r][k], drive, cutoff, resonance);
                        afilter_setup(single[r][k], drive, cutoff, resonance);
                        afilter_ladder_prepare(paired[r][k], x, paired_blocks[r].input[i][k], paired_blocks[r].tune[i][k],
                                               paired_blocks[r].res[i][k]);
                        afilter_ladder_prepare(single[r][k], x, single_blocks[r].input[i][k], single_blocks[r].tune[i][k],
                                               single_blocks[r].res[i][k]);
                        paired_lanes[r][k] = &paired[r][k];
                        single_lanes[r][k] = &single[r][k];
                    }
                }
            }
            run_pair(paired_lanes[0], paired_blocks[0], paired_lanes[1], paired_blocks[1], frames);
            for (std::size_t r = 0; r < 2; ++r) run_single(single_lanes[r], single_blocks[r], frames);
            for (std::size_t r = 0; r < 2; ++r)
                for (std::size_t i = 0; i < frames; ++i)
                    for (std::size_t k = 0; k < ladder_lane_count; ++k)
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(paired_blocks[r].input[i][k]),
                                  std::bit_cast<std::uint32_t>(single_blocks[r].input[i][k]))
                            << "row " << r << " lane " << k << " run " << run << " frame " << i;
        }
        for (std::size_t r = 0; r < 2; ++r) {
            for (std::size_t k = 0; k < ladder_lane_count; ++k) {
                const AnalogFilter& a = paired[r][k];
                const AnalogFilter& b = single[r][k];
                using States = std::array<std::uint32_t, 4>;
                using Tanhs = std::array<std::uint32_t, 3>;
                EXPECT_EQ(std::bit_cast<States>(a.ladder_states), std::bit_cast<States>(b.ladder_states));
                EXPECT_EQ(std::bit_cast<Tanhs>(a.ladder_tanh), std::bit_cast<Tanhs>(b.ladder_tanh));
                EXPECT_EQ(std::bit_cast<std::uint32_t>(a.dc_out), std::bit_cast<std::uint32_t>(b.dc_out));
            }
        }
    }
}

// The input drive applied in the lanes against afilter_process: drives that hold, change within
// a run (and back) or change every sample, inputs across the drive's series, exponential and
// saturated ranges and non-finite ones, and runs of a few lanes as a voice that ends early gives.
TEST(AnalogFilter, LaneDriveGivesTheSingleFilterSamples) {
    for (auto* run_lanes : {&afilter_ladder_lanes, &afilter_ladder_lanes_baseline}) {
        const float inf = std::numeric_limits<float>::infinity();
        const float specials[] = {0.0f, -0.0f, 1e-30f, -3e-39f, 0.19f, -0.19048f, 4.0f, -7.6f, 7.62f, 1e6f, inf, -inf,
                                  std::numeric_limits<float>::quiet_NaN()};
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::array<AnalogFilter, ladder_lane_count> lanes_filters, plain;
        for (std::size_t k = 0; k < ladder_lane_count; ++k) {
            lanes_filters[k] = tuned(afilter_model::ladder, 400.0 + 900.0 * static_cast<double>(k), 0.3);
            plain[k] = lanes_filters[k];
        }
        LadderLaneBlock block{};
        std::size_t frame_count = 0;
        for (int run = 0; run < 300; ++run) {
            const std::size_t frames = run % 5 == 1 ? 1 : run % 5 == 3 ? 23 : ladder_lane_frames;
            // Every third run only some lanes, as the lanes of one voice that ended early.
            const std::size_t first = run % 3 == 2 ? static_cast<std::size_t>(run) % 4 * 2 : 0;
            const std::size_t end = run % 3 == 2 ? first + 2 : ladder_lane_count;
            std::array<std::array<float, ladder_lane_count>, ladder_lane_frames> expected{};
            for (std::size_t i = 0; i < frames; ++i, ++frame_count) {
                for (std::size_t k = first; k < end; ++k) {
                    float drive = std::array{0.0f, 0.00005f, 0.125f, 1.0f, 0.7f, 0.0f, 0.3f, 0.3f}[k];
                    if (k == 4 && (i / 13) % 2 == 1) drive = 0.0f;  // off and on again within the run
                    if (k == 5) drive = unit(rng);                  // a new drive every sample
                    if (k == 6 && i >= frames / 2) drive = 0.45f;   // one change within the run
                    // Magnitudes from 10^-4 to 10^1.3, so the drive's argument crosses 0.25 and 10.
                    float x = std::pow(10.0f, 5.3f * unit(rng) - 4.0f) * (unit(rng) < 0.5f ? -1.0f : 1.0f);
                    if (k == 7 && frame_count % 3 == 0) x = specials[(frame_count / 3) % std::size(specials)];
                    afilter_setup(lanes_filters[k], drive, 2000.0f, 0.3f);
                    afilter_setup(plain[k], drive, 2000.0f, 0.3f);
                    afilter_ladder_prepare(lanes_filters[k], x, block.input[i][k], block.tune[i][k], block.res[i][k]);
                    expected[i][k] = afilter_process(plain[k], x);
                }
            }
            std::array<AnalogFilter*, ladder_lane_count> lanes{};
            for (std::size_t k = first; k < end; ++k) lanes[k] = &lanes_filters[k];
            run_lanes(lanes, block, frames);
            for (std::size_t k = first; k < end; ++k) {
                // A lane whose stages turned NaN stays NaN; start it afresh so the drive is still checked.
                for (std::size_t i = 0; i < frames; ++i) {
                    const float a = block.input[i][k];
                    const float b = expected[i][k];
                    ASSERT_TRUE(std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (a != a && b != b))
                        << "lane " << k << " run " << run << " frame " << i;
                }
                if (std::isnan(lanes_filters[k].ladder_last)) {
                    lanes_filters[k] = tuned(afilter_model::ladder, 400.0 + 900.0 * static_cast<double>(k), 0.3);
                    plain[k] = lanes_filters[k];
                }
            }
        }
    }
}

// The acid and ARP models keep their state-variable coefficients while g and the damping stand
// still, and a set-up returns at once when its arguments repeat: the samples are those of a
// filter that sets up and computes them afresh every sample, through held, moving, switching,
// non-finite and denormal controls and model changes.
TEST(AnalogFilter, KeptCoefficientsGiveTheFreshlyComputedSamples) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    AnalogFilter kept = tuned(afilter_model::acid, 1000, 0.5);
    AnalogFilter fresh = kept;
    for (int i = 0; i < 48000; ++i) {
        if (i % 3000 == 0) {
            const auto model = static_cast<std::uint8_t>((i / 3000) % 4);
            afilter_set_model(kept, model);
            afilter_set_model(fresh, model);
        }
        // Held, moving cutoff, moving resonance and drive, NaN, each argument switching between
        // two values on its own period (so one changes alone), infinities, denormals.
        const int phase = (i / 250) % 8;
        const bool odd = i % 2 != 0;
        // Argument j switches at the samples i with i % 3 == j + 1 (mod 3): one at a time.
        auto flipped = [i](int j) { return (i + 2 - j) / 3 % 2 != 0; };
        const float step = static_cast<float>(i % 250);
        float drive = 0.2f, cutoff = 1500.0f, resonance = 0.6f;
        if (phase == 1) cutoff = 200.0f + step * 30.0f;
        if (phase == 2) resonance = drive = step / 250.0f;
        if (phase == 3) drive = cutoff = resonance = nan;
        if (phase == 4) {
            drive = flipped(0) ? 0.0f : 0.8f;
            cutoff = flipped(1) ? 300.0f : 9000.0f;
            resonance = flipped(2) ? 0.1f : 0.9f;
        }
        if (phase == 5) drive = cutoff = resonance = odd ? inf : -inf;
        if (phase == 6) drive = cutoff = resonance = odd ? 1e-40f : -1e-41f;
        afilter_setup(kept, drive, cutoff, resonance);
        fresh.setup_args = {};
        afilter_setup(fresh, drive, cutoff, resonance);
        fresh.svf_coefficients = {};
        ASSERT_EQ(std::bit_cast<std::uint32_t>(kept.drive), std::bit_cast<std::uint32_t>(fresh.drive));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(kept.cutoff), std::bit_cast<std::uint32_t>(fresh.cutoff));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(kept.resonance), std::bit_cast<std::uint32_t>(fresh.resonance));
        const float x = 0.5f * noise(rng);
        const float a = afilter_process(kept, x);
        const float b = afilter_process(fresh, x);
        ASSERT_TRUE(std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (a != a && b != b))
            << "model " << int(kept.model) << " sample " << i;
    }
}

// The stereo entry against two single-channel calls, bit for bit in the outputs and in what each
// filter keeps: every model, with the two channels set alike (held, moving, driven) and unlike in
// each setting the lanes share, with models that differ, and through denormal, huge and
// non-finite inputs (the SEM model's blow-up recovery among them).
TEST(AnalogFilter, PairGivesTheTwoSingleChannelSamples) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {1e-40f, -1e-39f, 0.0f, -0.0f, 3e4f, -1e6f, inf, nan};
    auto same = [](float a, float b) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (a != a && b != b);
    };
    auto kept_alike = [&](const AnalogFilter& a, const AnalogFilter& b) {
        const float fa[] = {a.sem_states[0], a.sem_states[1], a.acid_states[0], a.acid_states[1], a.arp_states[0],
                            a.arp_states[1], a.arp_states[2], a.arp_states[3], a.acid_hp, a.dc_in, a.dc_out,
                            a.drive_norm, a.drive_norm_for, a.coef_cutoff, a.coef_resonance, a.sem_g, a.sem_kg,
                            a.sem_m, a.acid_pole, a.section_g, a.svf_coefficients.g, a.svf_coefficients.d,
                            a.svf_coefficients.c1, a.svf_coefficients.c2, a.svf_coefficients.c3};
        const float fb[] = {b.sem_states[0], b.sem_states[1], b.acid_states[0], b.acid_states[1], b.arp_states[0],
                            b.arp_states[1], b.arp_states[2], b.arp_states[3], b.acid_hp, b.dc_in, b.dc_out,
                            b.drive_norm, b.drive_norm_for, b.coef_cutoff, b.coef_resonance, b.sem_g, b.sem_kg,
                            b.sem_m, b.acid_pole, b.section_g, b.svf_coefficients.g, b.svf_coefficients.d,
                            b.svf_coefficients.c1, b.svf_coefficients.c2, b.svf_coefficients.c3};
        for (std::size_t j = 0; j < std::size(fa); ++j)
            if (!same(fa[j], fb[j])) return false;
        return true;
    };
    std::mt19937 rng(19);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (std::uint8_t model = 0; model < 4; ++model) {
        for (const std::uint8_t other : {model, static_cast<std::uint8_t>((model + 1) % 4)}) {
            AnalogFilter pair_left = tuned(model, 1000, 0.5);
            AnalogFilter one_left = pair_left;
            AnalogFilter pair_right = tuned(other, 1000, 0.5);
            AnalogFilter one_right = pair_right;
            for (int i = 0; i < 3000; ++i) {
                // Alike and held, alike with a moving cutoff, alike driven; then unlike in drive,
                // cutoff and resonance.
                const int phase = (i / 500) % 6;
                const float step = static_cast<float>(i % 500);
                float drive = phase == 0 ? 0.0f : 0.4f, cutoff = 1200.0f, resonance = 0.9f;
                if (phase == 1) cutoff = 100.0f + 40.0f * step;
                const float right_drive = phase == 3 ? 0.7f : drive;
                const float right_cutoff = phase == 4 ? 900.0f : cutoff;
                const float right_resonance = phase == 5 ? 0.3f : resonance;
                afilter_setup(pair_left, drive, cutoff, resonance);
                afilter_setup(one_left, drive, cutoff, resonance);
                afilter_setup(pair_right, right_drive, right_cutoff, right_resonance);
                afilter_setup(one_right, right_drive, right_cutoff, right_resonance);
                float l = 0.5f * noise(rng);
                float r = 0.5f * noise(rng);
                if (i % 500 >= 480) (i % 2 != 0 ? l : r) = specials[(i / 2) % std::size(specials)];
                const float expected_left = afilter_process(one_left, l);
                const float expected_right = afilter_process(one_right, r);
                afilter_process_pair(pair_left, pair_right, l, r);
                ASSERT_TRUE(same(l, expected_left) && same(r, expected_right))
                    << "model " << int(model) << "/" << int(other) << " sample " << i;
                ASSERT_TRUE(kept_alike(pair_left, one_left) && kept_alike(pair_right, one_right))
                    << "model " << int(model) << "/" << int(other) << " sample " << i;
                if (i % 500 == 499) {  // a NaN state starts afresh
                    pair_left = one_left = tuned(model, 1000, 0.5);
                    pair_right = one_right = tuned(other, 1000, 0.5);
                }
            }
        }
    }
}

TEST(AnalogFilter, ProcessAllocatesNothing) {
    std::vector<AnalogFilter> filters;
    for (std::uint8_t model = 0; model < 4; ++model) filters.push_back(tuned(model, 1000, 0.5));
    testsupport::CountAllocations count;
    for (AnalogFilter& f : filters) {
        for (int i = 0; i < 100; ++i) afilter_process(f, 0.1f);
    }
    EXPECT_EQ(count.allocations(), 0u);
}

}  // namespace
}  // namespace tamberline::engine
