// An envelope or LFO that nobody reads only advances its state; once read again (or released,
// or given new settings) it must give exactly what it would have given had it been stepped.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "engine/modulators/envelope.hpp"
#include "engine/modulators/lfo.hpp"

namespace tamberline::engine {
namespace {

constexpr float rate = 1000.0f;

EnvelopeSettings shaped(float delay, float attack, float hold, float decay, float sustain, float release) {
    EnvelopeSettings s = envelope_timing(attack, decay, sustain, release);
    s.delay = delay;
    s.hold = hold;
    s.attack_curve = 30.0f;
    s.decay_curve = -20.0f;
    s.release_curve = 45.0f;
    s.vel_env = 25.0f;
    s.vel_curve = -10.0f;
    s.sample_rate = rate;
    return s;
}

bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Two copies of one envelope: one stepped throughout, one only advanced while `skipped(i)`
// holds (`batched`: each unread stretch in one envelope_advance_frames call before the next read,
// release or change); both get the same release and settings change, and every read must agree
// bit for bit.
template <class Skipped>
void expect_same_course(const EnvelopeSettings& settings, int release_at, int change_at, Skipped skipped,
                        bool batched = false) {
    Envelope stepped = make_envelope(settings);
    envelope_start(stepped, 0.7f);
    Envelope lean = stepped;
    EnvelopeSettings changed = settings;
    changed.sustain = 0.25f;
    changed.release = 0.05f;
    changed.decay_curve = 10.0f;
    std::size_t pending = 0;
    auto catch_up = [&] {
        envelope_advance_frames(lean, pending);
        pending = 0;
    };
    for (int i = 0; i < 900; ++i) {
        if (i == release_at || i == change_at) catch_up();
        if (i == release_at) {
            envelope_release(stepped);
            envelope_release(lean);
        }
        if (i == change_at) {
            envelope_apply_settings(stepped, changed);
            envelope_apply_settings(lean, changed);
        }
        const float want = envelope_step(stepped);
        if (skipped(i)) {
            if (batched) ++pending;
            else envelope_advance(lean);
            continue;
        }
        catch_up();
        ASSERT_TRUE(same(envelope_step(lean), want)) << "sample " << i;
        ASSERT_EQ(lean.stage, stepped.stage) << "sample " << i;
        ASSERT_TRUE(same(lean.output, stepped.output)) << "sample " << i;
    }
    catch_up();
    EXPECT_EQ(lean.time, stepped.time);
    EXPECT_EQ(lean.stage, stepped.stage);
}

TEST(ModulatorAdvance, EnvelopeAdvancedUnreadMatchesOneSteppedThroughout) {
    struct Case {
        const char* what;
        EnvelopeSettings settings;
        int release_at;
        int change_at;
    };
    EnvelopeSettings looping = shaped(0.0f, 0.03f, 0.0f, 0.04f, 0.5f, 0.1f);
    looping.loop_count = envelope_loop_endless;
    looping.stage_loop = 2;
    EnvelopeSettings freerun = shaped(0.0f, 0.2f, 0.0f, 0.2f, 0.6f, 0.1f);
    freerun.freerun = true;
    EnvelopeSettings quantised = shaped(0.0f, 0.1f, 0.0f, 0.1f, 0.4f, 0.1f);
    quantised.quantize = 5;
    const Case cases[] = {
        {"every stage, released in sustain", shaped(0.05f, 0.1f, 0.05f, 0.2f, 0.5f, 0.3f), 600, 700},
        {"released in the attack", shaped(0.0f, 0.3f, 0.0f, 0.2f, 0.5f, 0.2f), 150, 250},
        {"settings changed in the decay", shaped(0.0f, 0.05f, 0.0f, 0.4f, 0.5f, 0.2f), 700, 200},
        {"endless loop", looping, 500, 300},
        {"freerun release taken at the decay's end", freerun, 100, 800},
        {"quantised", quantised, 400, 450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Unread in stretches that begin and end inside stages, across the release and the change.
        expect_same_course(c.settings, c.release_at, c.change_at, [](int i) { return (i / 37) % 3 != 0; });
        // Unread from the start until well after the release.
        expect_same_course(c.settings, c.release_at, c.change_at, [&](int i) { return i < c.release_at + 120; });
        for (const int stretch : {1, 37, 64, 300}) {
            SCOPED_TRACE(stretch);
            expect_same_course(
                c.settings, c.release_at, c.change_at, [&](int i) { return (i / stretch) % 4 != 0; }, true);
        }
    }
}

TEST(ModulatorAdvance, LfoAdvancedUnreadMatchesOneSteppedThroughout) {
    struct Case {
        const char* what;
        LfoSettings settings;
    };
    LfoSettings one_shot;
    one_shot.rate = 3.0f;
    one_shot.one_shot = true;
    LfoSettings smoothed;
    smoothed.rate = 7.0f;
    smoothed.wave = 9;  // random, whose smoothing memory follows every value
    smoothed.smooth = 0.6f;
    LfoSettings faded;
    faded.rate = 5.5f;
    faded.wave = 1;
    faded.delay = 0.2f;
    faded.fade_in = 0.3f;
    faded.phase = 0.4f;
    const Case cases[] = {{"one shot", one_shot}, {"smoothed", smoothed}, {"delayed fade", faded}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lfo stepped = make_lfo(c.settings, rate, 0.0f);
        Lfo lean = stepped;
        Lfo batched = stepped;  // its unread stretches advanced in one lfo_advance_frames call
        std::size_t pending = 0;
        for (int i = 0; i < 1500; ++i) {
            if (i == 700) {  // a rate change from a route while unread
                lfo_advance_frames(batched, pending);
                pending = 0;
                stepped.rate = lean.rate = batched.rate = 11.0f;
            }
            const float want = lfo_step(stepped);
            if (i < 1000 && (i / 50) % 2 == 0) {
                lfo_advance(lean);
                ++pending;
                continue;
            }
            lfo_advance_frames(batched, pending);
            pending = 0;
            ASSERT_TRUE(same(lfo_step(lean), want)) << "sample " << i;
            ASSERT_TRUE(same(lfo_step(batched), want)) << "sample " << i;
        }
        EXPECT_EQ(lean.phase, stepped.phase);
        EXPECT_EQ(batched.phase, stepped.phase);
        EXPECT_EQ(batched.time, stepped.time);
        EXPECT_EQ(lean.finished, stepped.finished);
    }
}

}  // namespace
}  // namespace tamberline::engine
