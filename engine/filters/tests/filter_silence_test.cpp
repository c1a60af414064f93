// Filter tails after a loud note: the render thread runs with flush-to-zero, and a minute of
// silence must leave every filter memory exactly zero or a normal number, never subnormal.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/filters/analog_filter.hpp"
#include "engine/numeric/denormals.hpp"
#include "engine/filters/digital_filter.hpp"

namespace tamberline::engine {
namespace {

// The two sample counts below are written for this rate, so changing it alone would alter how many
// seconds of noise and silence the filters get.
constexpr float rate = 48000.0f;
constexpr int loud_samples = 48000;
constexpr int silent_samples = 60 * 48000;

// Flattens the filter's state into one list for the subnormal check. Order doesn't matter, but a
// state field left out here would escape the check unnoticed.
std::vector<float> memories(const DigitalFilter& f) {
    std::vector<float> m(f.ladder2.begin(), f.ladder2.end());
    m.insert(m.end(), f.ladder.begin(), f.ladder.end());
    m.push_back(f.pole);
    m.insert(m.end(), f.svf.begin(), f.svf.end());
    for (const FormantSection& s : f.formants) {
        m.push_back(s.z1);
        m.push_back(s.z2);
    }
    return m;
}

// The analog counterpart, covering the states of each model at once, so the check also sees
// memories the selected model may leave idle.
std::vector<float> memories(const AnalogFilter& f) {
    std::vector<float> m(f.ladder_tanh.begin(), f.ladder_tanh.end());
    m.insert(m.end(), f.ladder_states.begin(), f.ladder_states.end());
    m.push_back(f.ladder_last);
    m.push_back(f.ladder_delay);
    m.insert(m.end(), f.sem_states.begin(), f.sem_states.end());
    m.insert(m.end(), f.acid_states.begin(), f.acid_states.end());
    m.insert(m.end(), f.arp_states.begin(), f.arp_states.end());
    m.push_back(f.acid_hp);
    m.push_back(f.dc_in);
    m.push_back(f.dc_out);
    return m;
}

// Zero of either sign passes; subnormals fail, and so do infinities and NaN, so a filter that blew
// up is caught too.
bool zero_or_normal(float v) {
    const int c = std::fpclassify(v);
    return c == FP_ZERO || c == FP_NORMAL;
}

// Feeds a second of loud noise, then a minute of silence; returns the last output.
template <class Filter, class Process>
float loud_then_silent(Filter& f, Process process) {
    // The fixed seed gives each filter the same noise, so a failure repeats from run to run.
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int i = 0; i < loud_samples; ++i) process(f, noise(rng));
    // Starts above the callers' 1e-20 limit, so the result can only pass if the silent loop has
    // run.
    float y = 1.0f;
    for (int i = 0; i < silent_samples; ++i) y = process(f, 0.0f);
    return y;
}

TEST(FlushToZero, GuardSetsTheModeAndRestoresIt) {
    if (!flush_to_zero_supported) GTEST_SKIP() << "no flush-to-zero mode on this processor";
    // The mode must be off beforehand, or the closing checks could not show that the guard
    // restored it.
    ASSERT_FALSE(flush_to_zero_active());
    // Volatile makes the multiplications happen at run time; folded by the compiler, they would
    // ignore the processor's mode.
    volatile float smallest_normal = std::numeric_limits<float>::min();
    volatile float subnormal = std::numeric_limits<float>::denorm_min();
    {
        ScopedFlushToZero guard;
        EXPECT_TRUE(flush_to_zero_active());
        // Half the smallest normal float, 2^-126, is 2^-127, which is representable only as a
        // subnormal.
        EXPECT_EQ(smallest_normal * 0.5f, 0.0f);  // results flush to zero
        EXPECT_EQ(subnormal * 1.0f, 0.0f);        // subnormal inputs read as zero
    }
    EXPECT_FALSE(flush_to_zero_active());
    EXPECT_GT(smallest_normal * 0.5f, 0.0f);
}

TEST(FlushToZero, FilterMemoriesAreZeroOrNormalAfterAMinuteOfSilence) {
    if (!flush_to_zero_supported) GTEST_SKIP() << "no flush-to-zero mode on this processor";
    ScopedFlushToZero guard;
    for (std::uint8_t kind = 0; kind < dfilter_kind_count; ++kind) {
        DigitalFilter f = fresh_digital_filter(kind, rate);
        dfilter_setup(f, 800.0f, 0.5f, 0.5f);
        f.drive = 0.5f;
        const float y = loud_then_silent(f, dfilter_process);
        // Checks that the tail has decayed; 1e-20 is still far above the smallest normal float,
        // about 1.2e-38, so the memories need their own check.
        EXPECT_LT(std::fabs(y), 1e-20f) << int(kind);
        for (float m : memories(f)) EXPECT_TRUE(zero_or_normal(m)) << int(kind) << " " << m;
    }
    for (std::uint8_t model = 0; model < 4; ++model) {
        AnalogFilterSettings s;
        s.model = model;
        s.cutoff = 80.0f;
        s.reso = 64.0f;
        AnalogFilter f = make_analog_filter(s, rate);
        const float y = loud_then_silent(f, afilter_process);
        EXPECT_LT(std::fabs(y), 1e-20f) << int(model);
        for (float m : memories(f)) EXPECT_TRUE(zero_or_normal(m)) << int(model) << " " << m;
    }
}

}  // namespace
}  // namespace tamberline::engine
