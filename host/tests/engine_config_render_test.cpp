// A patch becomes sound: the builder's configuration rendered by the engine.
#include "engine/numeric/denormals.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/master_limiter.hpp"
#include "host/engine_config_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace tamberline::host {
namespace {

// Sums up one render. The flag starts true and can only be lowered, peak covers both channels, and
// energy is the plain sum of squared samples of the left channel alone.
struct RenderStats {
    bool finite = true;
    float peak = 0.0f;
    double energy = 0.0;
};

// Builds a fresh engine for each call, starts the notes before the first block and never releases
// them, so nothing rings over from one patch into the next.
RenderStats render_notes(const params::SynthParams& p, float seconds, std::initializer_list<std::uint8_t> notes) {
    engine::ScopedFlushToZero flush;
    auto engine = engine::new_engine(build_engine_config(p, 48000.0f, {}));
    for (auto n : notes) engine::note_on(engine, n, 0.9f);
    RenderStats stats;
    std::vector<float> left(256), right(256);
    // The cast drops a last partial block: 2 s gives 375 blocks, while 0.1 s gives 18.75 and
    // renders 18, or 4608 samples.
    const auto blocks = static_cast<std::size_t>(seconds * 48000.0f / 256.0f);
    for (std::size_t b = 0; b < blocks; ++b) {
        engine::render_block(engine, left, right);
        for (std::size_t i = 0; i < left.size(); ++i) {
            stats.finite = stats.finite && std::isfinite(left[i]) && std::isfinite(right[i]);
            // A NaN compares false and leaves the peak as it was, so the finite flag has to be
            // checked as well.
            stats.peak = std::max({stats.peak, std::fabs(left[i]), std::fabs(right[i])});
            stats.energy += static_cast<double>(left[i]) * left[i];
        }
    }
    return stats;
}

TEST(PatchRender, InitPatchAndEverySectionSound) {
    const auto init = render_notes(params::default_synth_params(), 2.0f, {60, 64, 67});
    EXPECT_TRUE(init.finite);
    // Over the 96000 samples of two seconds, a sum of squares of 1.0 means an RMS of about 0.003:
    // enough to tell sound from silence.
    EXPECT_GT(init.energy, 1.0);
    EXPECT_LE(init.peak, engine::limiter_ceiling + 1e-3f);

    params::SynthParams all = params::default_synth_params();
    for (auto& osc : all.oscs) {
        osc.on = true;
        osc.level = 48;
    }
    for (auto& n : all.noise) {
        n.on = true;
        n.level = 0.3f;
    }
    // These twelve switches go on together, so the finite check and the limiter ceiling are put to
    // the whole chain at once.
    all.fx.chorusOn = all.fx.flangerOn = all.fx.phaserOn = all.fx.distOn = all.fx.lofiOn = all.fx.delayOn = true;
    all.fx.reverbOn = all.fx.rotaryOn = all.fx.tremoloOn = all.fx.vibratoOn = all.fx.eqOn = all.fx.wahOn = true;
    all.particle.mix = 0.5f;
    all.arp.enabled = true;
    all.mods.push_back({"lfo1", "cutoff", 20});
    all.lfos[0].dest = "pitch";
    all.lfos[0].amount = 5;
    const auto every = render_notes(all, 2.0f, {48, 60});
    EXPECT_TRUE(every.finite);
    EXPECT_GT(every.energy, 1.0);
    EXPECT_LE(every.peak, engine::limiter_ceiling + 1e-3f);
}

// The first sound a user hears holds steady: for a held note, the level and the brightness (the
// energy of the sample-to-sample differences against the energy of the samples, which follows
// the filter's cutoff) of every 25 ms window after the attack stay close to those of the others.
TEST(PatchRender, InitPatchHoldsASteadySound) {
    engine::ScopedFlushToZero flush;
    auto engine = engine::new_engine(build_engine_config(params::default_synth_params(), 48000.0f, {}));
    engine::note_on(engine, 60, 0.9f);
    // 1200 samples are 25 ms at 48 kHz, so one block is one window and 80 blocks make two seconds.
    std::vector<float> left(1200), right(1200);
    std::vector<double> level, brightness;
    // Carried over from block to block: starting each window from zero would count a false jump at
    // its first sample.
    float previous = 0.0f;
    for (int b = 0; b < 80; ++b) {
        engine::render_block(engine, left, right);
        double energy = 0.0, change = 0.0;
        for (float v : left) {
            energy += static_cast<double>(v) * v;
            change += static_cast<double>(v - previous) * (v - previous);
            previous = v;
        }
        // The first 8 windows, 200 ms, are rendered but not judged; skipping only here keeps
        // previous up to date. 72 windows remain.
        if (b < 8) continue;
        level.push_back(std::sqrt(energy / static_cast<double>(left.size())));
        // The floor keeps a silent window from dividing by zero.
        brightness.push_back(change / std::max(energy, 1e-12));
    }
    // Lowest over highest, so 1 is perfectly steady: levels from 0.19 to 0.20 give 0.95. The
    // vector must not be empty, as both iterators are dereferenced.
    const auto spread = [](const std::vector<double>& v) {
        const auto [low, high] = std::minmax_element(v.begin(), v.end());
        return *low / *high;
    };
    ASSERT_GT(*std::max_element(level.begin(), level.end()), 1e-3);
    // A chopping filter gives spreads near 0.005; a steady sound about 0.95 and 0.85.
    EXPECT_GT(spread(level), 0.8);
    EXPECT_GT(spread(brightness), 0.7);
}

// Any record at all builds and renders finite audio: random values for every kind of field,
// huge and non-finite numbers and unknown words included.
TEST(PatchRender, RandomRecordsRenderFinite) {
    // The fixed seed makes the sequence repeat from run to run. The values all come from this one
    // generator, so adding or moving a draw changes the records that follow.
    std::mt19937 rng(1234);
    const float specials[] = {0.0f, -1.0f, 1e5f, -1e5f, 1e30f, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    const char* words[] = {"", "saw", "wt:3", "Sine", "bogus", "lpFat24", "hall", "random", "custom", "inf"};
    // Draws 6 and 7 out of 0 to 9, a fifth of the calls on average, pick a special value; the
    // others are uniform within plus or minus scale.
    auto number = [&](float scale) {
        std::uniform_int_distribution<int> pick(0, 9);
        const int k = pick(rng);
        if (k < 8 && k >= 6) return specials[std::uniform_int_distribution<int>(0, 7)(rng)];
        return std::uniform_real_distribution<float>(-scale, scale)(rng);
    };
    auto word = [&] { return std::string(words[std::uniform_int_distribution<int>(0, 9)(rng)]); };
    for (int trial = 0; trial < 1000; ++trial) {
        params::SynthParams p = params::default_synth_params();
        p.level = number(200);
        p.modIndex = number(100);
        p.glide = number(10);
        p.tuning = word();
        p.voices = static_cast<std::uint8_t>(rng());
        p.mono = rng() % 2;
        for (auto& c : p.tuningCents) c = number(300);
        for (auto& osc : p.oscs) {
            osc.on = rng() % 2;
            osc.level = number(200);
            osc.ratio = number(50);
            osc.tune = number(5000);
            // Cast before subtracting, since the generator's type is unsigned: a remainder of 4
            // becomes -6 instead of wrapping. The range is -10 to 10.
            osc.octave = static_cast<std::int32_t>(rng() % 21) - 10;
            osc.source = word();
            osc.mode = word();
            osc.pitchMode = rng() % 3 == 0 ? "frequency" : rng() % 2 ? "ratio" : "semitone";
            osc.feedback = number(200);
            osc.width = number(300);
            osc.dx7Algorithm = number(40);
            osc.env.attack = number(2);
            osc.env.release = number(2);
        }
        p.dfilter.cutoff = number(200);
        p.dfilter.reso = number(200);
        p.dfilter.kind = word();
        p.afilter.reso = number(200);
        for (auto& lfo : p.lfos) {
            lfo.rate = number(300);
            lfo.amount = number(1e4f);
            lfo.dest = rng() % 2 ? "pitch" : "cutoff";
        }
        for (auto& env : p.envs) env.sustain = number(3);
        p.fx.reverbOn = rng() % 2;
        p.fx.delayOn = rng() % 2;
        p.fx.distOn = rng() % 2;
        p.fx.distDrive = number(300);
        p.fx.reverbTime = number(200);
        p.mods.push_back({"lfo1", rng() % 2 ? "pitch" : "osc1Ratio", number(1e5f)});
        const auto stats = render_notes(p, 0.1f, {static_cast<std::uint8_t>(rng() % 128)});
        // Stops at the first bad record; the trial number and the fixed seed lead back to it.
        ASSERT_TRUE(stats.finite) << "trial " << trial;
    }
}

}  // namespace
}  // namespace tamberline::host
