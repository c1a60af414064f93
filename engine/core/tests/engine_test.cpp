/*
 * Plays notes into complete engines and checks the rendered samples, the meters or the layers'
 * voice slots. A typical test builds an engine from init_patch_config, sends its events, renders
 * in blocks and then measures peak, frequency or exact equality. The seed counters are shared by
 * all engines in the process, so tests that compare renders reset them before building. Slots are
 * read through slot_voice, where null means that no voice sounds there.
 */
#include "engine/core/engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/layer.hpp"
#include "engine/core/master_limiter.hpp"
#include "engine/numeric/seed_counters.hpp"
#include "engine/core/tests/config_fixture.hpp"

namespace tamberline::engine {
namespace {

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// The reset comes before construction, so engines built this way start from the same seeds. Finish
// rendering one engine before building the next, or the reset pulls the counters back while the
// first may still draw from them.
Engine engine_with(const EngineConfig& config) {
    reset_seed_counters_for_testing();
    return new_engine(config);
}

// `frames` need not be a multiple of `block`: 48000 frames in blocks of 256 make 187 full blocks
// and a last one of 128. A block of 0 would never advance.
Stereo render(Engine& engine, std::size_t frames, std::size_t block) {
    Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
    for (std::size_t at = 0; at < frames; at += block) {
        const std::size_t n = std::min(block, frames - at);
        render_block(engine, std::span(out.left).subspan(at, n), std::span(out.right).subspan(at, n));
    }
    return out;
}

float peak(const std::vector<float>& x) {
    float p = 0.0f;
    // A NaN sample is passed over, because std::max keeps `p` when the comparison is false;
    // finiteness therefore needs a test of its own. An empty vector gives 0.
    for (float v : x) p = std::max(p, std::fabs(v));
    return p;
}

// Frequency from the first and last rising zero crossing, interpolated between samples.
double measured_frequency(const std::vector<float>& x, std::size_t from, double rate) {
    // Negative means no crossing found yet; real crossing times are never below zero.
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (std::size_t i = from + 1; i < x.size(); ++i) {
        // Strictly below zero, then at or above it: a sample of exactly 0 counts once, and the
        // divisor below cannot be zero.
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            // With -0.2 followed by 0.6, the crossing lies 0.25 of a sample after the first of the
            // two.
            const double t = static_cast<double>(i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    // N crossings span N - 1 periods: three crossings over 200 samples at 48000 Hz give 2 * 48000
    // / 200 = 480 Hz. Fewer than two crossings give no finite result.
    return (crossings - 1) * rate / (last - first);
}

TEST(Engine, NoteSixtyNineIsTheSameAudioInAnyBlockSize) {
    const EngineConfig config = testing::init_patch_config(48000.0f);
    Engine a = engine_with(config);
    note_on(a, 69, 1.0f);
    const Stereo in_256 = render(a, 48000, 256);

    Engine b = engine_with(config);
    note_on(b, 69, 1.0f);
    // 1000 is no multiple of 256, so the block edges fall at different samples and state lost or
    // advanced per block would show up as a difference.
    const Stereo in_1000 = render(b, 48000, 1000);

    EXPECT_EQ(in_256.left, in_1000.left);
    EXPECT_EQ(in_256.right, in_1000.right);
    // Measuring starts 0.1 s in, past the envelope's attack and decay.
    EXPECT_NEAR(measured_frequency(in_256.left, 4800, 48000.0), 440.0, 0.1);
    EXPECT_GT(peak(in_256.left), 0.1f);
    EXPECT_LE(peak(in_256.left), limiter_ceiling);
    EXPECT_LE(peak(in_256.right), limiter_ceiling);
}

TEST(Engine, LoudChordIsHeldBelowTheCeiling) {
    EngineConfig config = testing::init_patch_config(48000.0f);
    // The raised master level pushes six full-velocity notes over the ceiling; the lower bound
    // further down shows that the limiter holds them near it rather than muting them.
    config.master_level = 8.0f;
    Engine engine = engine_with(config);
    for (std::uint8_t note : {48, 55, 60, 64, 67, 72}) note_on(engine, note, 1.0f);
    const Stereo out = render(engine, 24000, 256);
    // The limiter may overshoot by one recovery step on the frame a peak leaves its window.
    EXPECT_LT(peak(out.left), limiter_ceiling * 1.001f);
    EXPECT_GT(peak(out.left), limiter_ceiling * 0.95f);
    EXPECT_EQ(engine.peak_left, peak(std::vector(out.left.end() - 256, out.left.end())));
}

TEST(Engine, WithoutLayersItRendersSilenceAtTheDefaultRate) {
    Engine engine = new_engine(std::vector<Layer>{});
    EXPECT_EQ(engine_sample_rate(engine), 44100.0f);
    EXPECT_EQ(engine.master_limiter.lookahead, 132u);
    EXPECT_EQ(engine.dc_left.coeff, 1.0f - 31.415928f / 44100.0f);
    EXPECT_EQ(engine.dc_right.coeff, engine.dc_left.coeff);
    EXPECT_EQ(engine.master_gain, 1.0f);
    EXPECT_EQ(engine.final_gain, 1.0f);
    // The buffers start non-zero, so silence afterwards proves that the block is overwritten and
    // not merely added to.
    std::vector<float> left(512, 0.5f);
    std::vector<float> right(512, -0.5f);
    EXPECT_EQ(render_block(engine, left, right), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(peak(left), 0.0f);
    EXPECT_EQ(peak(right), 0.0f);
    // An empty block is accepted and reports zero peaks.
    EXPECT_EQ(render_block(engine, std::span<float>(), std::span<float>()), std::make_pair(0.0f, 0.0f));
}

TEST(Engine, ConstantsFollowTheFirstLayersRate) {
    struct Case {
        float rate;
        std::size_t lookahead;
        float pole;
    };
    // The lookahead follows 3 ms: 144 samples at 48000 Hz, 24 at 8000 Hz. At 1000 Hz that would be
    // 3, but 4 is expected, and the pole is still the one for 8000 Hz: very low rates do not pull
    // either value down further.
    for (const Case c : {Case{48000.0f, 144, 1.0f - 31.415928f / 48000.0f},
                         Case{8000.0f, 24, 1.0f - 31.415928f / 8000.0f},
                         Case{1000.0f, 4, 1.0f - 31.415928f / 8000.0f}}) {
        Engine engine = new_engine(testing::init_patch_config(c.rate));
        EXPECT_EQ(engine.master_limiter.lookahead, c.lookahead) << c.rate;
        EXPECT_EQ(engine.dc_left.coeff, c.pole) << c.rate;
    }
}

TEST(Engine, DcBlockerSettlesAndFlushesTinyValues) {
    DcBlocker dc{.coeff = dc_pole(44100.0f)};
    // Two seconds of constant input, long enough for the blocker's output to decay below 0.001.
    std::vector<float> steady(88200, 0.5f);
    dc_block(dc, steady, 1.0f);
    EXPECT_LT(std::fabs(steady.back()), 1e-3f);

    // A second blocker, because the first still carries state from the steady signal.
    DcBlocker fresh{.coeff = dc_pole(44100.0f)};
    std::vector<float> tiny{1e-21f, 0.25f};
    dc_block(fresh, tiny, 1.24f);
    EXPECT_EQ(tiny[0], 0.0f);
    EXPECT_EQ(tiny[1], 0.25f * 1.24f);
}

TEST(Engine, NoteRoutingFollowsTheLayerMode) {
    const EngineConfig config = testing::init_patch_config(48000.0f);
    // Seeds are not reset here, since only voice counts are compared.
    auto two_layers = [&] {
        std::vector<Layer> layers;
        layers.push_back(new_layer(config));
        layers.push_back(new_layer(config));
        return new_engine(std::move(layers));
    };
    auto sounding = [](const Layer& layer) {
        int n = 0;
        for (std::size_t s = 0; s < layer.voices.size(); ++s) n += slot_voice(layer, s) != nullptr;
        return n;
    };

    Engine single = two_layers();
    note_on(single, 60, 1.0f);
    EXPECT_EQ(sounding(single.layers[0]), 1);
    EXPECT_EQ(sounding(single.layers[1]), 0);

    Engine split = two_layers();
    split.layer_mode = {LayerModeKind::split, 60};
    // The split note itself belongs to the upper layer: 59 goes to layer 0, while 60 and 72 go to
    // layer 1.
    note_on(split, 59, 1.0f);
    note_on(split, 60, 1.0f);
    note_on(split, 72, 1.0f);
    EXPECT_EQ(sounding(split.layers[0]), 1);
    EXPECT_EQ(sounding(split.layers[1]), 2);

    Engine layered = two_layers();
    layered.layer_mode = {LayerModeKind::layered, 0};
    note_on(layered, 60, 1.0f);
    EXPECT_EQ(sounding(layered.layers[0]), 1);
    EXPECT_EQ(sounding(layered.layers[1]), 1);

    Engine one = new_engine(config);  // a split with one layer drops the upper notes
    one.layer_mode = {LayerModeKind::split, 60};
    note_on(one, 64, 1.0f);
    EXPECT_EQ(sounding(one.layers[0]), 0);
}

TEST(Engine, TheSecondLayersEffectsProcessTheFirstLayersOutput) {
    EngineConfig dry = testing::init_patch_config(48000.0f);
    EngineConfig crushed = dry;
    crushed.effects.distOn = true;
    crushed.effects.distMix = 128.0f;
    crushed.effects.distDrive = 128.0f;
    std::vector<Layer> layers;
    // Reset by hand, as engine_with takes a single configuration and these layers are built before
    // their engine.
    reset_seed_counters_for_testing();
    layers.push_back(new_layer(dry));
    layers.push_back(new_layer(crushed));
    Engine both = new_engine(std::move(layers));
    note_on(both, 69, 1.0f);  // only the first layer plays
    const Stereo through = render(both, 4800, 256);

    Engine alone = engine_with(dry);
    note_on(alone, 69, 1.0f);
    const Stereo plain = render(alone, 4800, 256);
    // Rules out a silent reference, from which almost any output would differ.
    EXPECT_GT(peak(plain.left), 0.1f);
    EXPECT_NE(through.left, plain.left);
}

TEST(Engine, SustainPedalHoldsNoteOffsUntilItGoesUp) {
    Engine engine = engine_with(testing::init_patch_config(48000.0f));
    Layer& layer = engine.layers[0];
    sustain_pedal(engine, true);
    note_on(engine, 60, 1.0f);
    note_off(engine, 60);
    // The repeated note-off must not add a second entry: the held list keeps a note once.
    note_off(engine, 60);
    ASSERT_NE(slot_voice(layer, 0), nullptr);
    EXPECT_FALSE(slot_voice(layer, 0)->released);
    EXPECT_EQ(engine.pedal_held_notes.size(), 1u);
    note_on(engine, 60, 1.0f);  // pressed again: no longer waiting for the pedal
    EXPECT_TRUE(engine.pedal_held_notes.empty());
    // The pedal is still down, so this note-off waits again until the pedal goes up on the next
    // line.
    note_off(engine, 60);
    sustain_pedal(engine, false);
    EXPECT_TRUE(engine.pedal_held_notes.empty());
    // The second press may have taken another slot, so every sounding voice is checked for
    // release.
    for (std::size_t s = 0; s < layer.voices.size(); ++s) {
        if (const Voice* v = slot_voice(layer, s)) {
            EXPECT_TRUE(v->released);
        }
    }
}

TEST(Engine, FinalGainIsClamped) {
    Engine engine = new_engine(std::vector<Layer>{});
    // NaN compares false with both limits, so a clamp that returns its input when neither
    // comparison holds would let it through; zero is expected instead.
    for (auto [in, out] : {std::pair{1.5f, 1.5f}, {3.0f, 2.0f}, {-1.0f, 0.0f}, {NAN, 0.0f}}) {
        apply_final_gain(engine, in);
        EXPECT_EQ(engine.final_gain, out) << in;
    }
}

TEST(Engine, AVoiceThatGoesNonFiniteIsSilencedAndTheOutputStaysFinite) {
    Engine engine = engine_with(testing::init_patch_config(48000.0f));
    note_on(engine, 60, 1.0f);
    note_on(engine, 64, 1.0f);
    // Both voices sound for a while before one is spoiled, so the guard is tested in mid-note.
    render(engine, 1024, 256);
    Layer& layer = engine.layers[0];
    // A voice whose state has gone bad (as an unbounded setting could drive it).
    Voice* bad = slot_voice(layer, 0);
    ASSERT_NE(bad, nullptr);
    bad->fade_gain = NAN;
    const Stereo out = render(engine, 4096, 256);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.left[i])) << i;
        ASSERT_TRUE(std::isfinite(out.right[i])) << i;
    }
    EXPECT_EQ(slot_voice(layer, 0), nullptr);  // cut and freed
    ASSERT_NE(slot_voice(layer, 1), nullptr);  // the other note plays on
    // Only the last 1024 samples are measured, well after the bad voice was cut, so the level
    // comes from the surviving note.
    EXPECT_GT(peak(std::vector(out.left.end() - 1024, out.left.end())), 0.05f);
}

TEST(Engine, MetersReportTheFirstLayersVoicesAndLanes) {
    EngineConfig config = testing::init_patch_config(48000.0f);
    // voice_levels reports one entry per voice of polyphony, idle ones as 0, hence the four
    // expected below.
    config.polyphony = 4;
    Engine engine = engine_with(config);
    note_on(engine, 60, 1.0f);
    render(engine, 4800, 256);
    const auto levels = voice_levels(engine);
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_GT(levels[0], 0.5f);
    EXPECT_LE(levels[0], 1.0f);
    EXPECT_EQ(levels[1], 0.0f);
    EXPECT_GT(collect_osc_meter(engine.layers)[0], 0.0f);
    EXPECT_EQ(collect_osc_meter(engine.layers)[1], 0.0f);
    // The fixture leaves the sequencer lanes off, and a lane that is not playing reports no step.
    for (const auto& lane : sequencer_lane_steps(engine)) EXPECT_FALSE(lane.has_value());
}

}  // namespace
}  // namespace tamberline::engine
