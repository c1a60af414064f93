// Loading a catalog wavetable into an oscillator of the current sound, on the real catalog, and
// hearing it at once on a real output.
#include "audio/wavetable_load.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "audio/output_restart.hpp"
#include "audio/tests/recorded_signal.hpp"
#include "audio/tests/running_app_state.hpp"
#include "testsupport/pulse_server.hpp"

namespace tamberline::audio {
namespace {

using namespace std::chrono_literals;
using testing::describe;
using testing::RunningAppState;

// Oscillators are numbered from 1 in the call but from 0 in oscs, so loading into 2 changes
// oscs[1]. The three levels set first cover the level rule: silent or not-a-number becomes 0.7,
// while an audible one is kept.
TEST(WavetableLoad, PointsTheOscillatorAtTheTableAndAnswersTheWholeSound) {
    RunningAppState state;
    state.edit([](params::SynthParams& p) {
        p.oscs[3].level = 0.0f;
        p.oscs[4].level = 0.3f;
        // NaN compares false with everything, so a plain "level <= 0" test would miss it.
        p.oscs[5].level = std::nanf("");
    });
    auto answer = load_wavetable(state.links(), 2, 5);
    ASSERT_TRUE(answer) << answer.error();
    auto sound = state.sound();
    // The answer is the JSON of the complete sound after the change, not just of the oscillator
    // that was touched.
    EXPECT_EQ(*answer, params::write_synth_params_json(sound));
    EXPECT_EQ(sound.oscs[1].source, "wt:5");
    EXPECT_EQ(sound.oscs[1].wtName, "Brindle 1");
    EXPECT_EQ(sound.oscs[1].level, 0.5f);  // a sounding level stays
    EXPECT_TRUE((*state.slots.wavetable_cache->lock())->tables.contains(5));

    ASSERT_TRUE(load_wavetable(state.links(), 4, 6));
    ASSERT_TRUE(load_wavetable(state.links(), 5, 6));
    ASSERT_TRUE(load_wavetable(state.links(), 6, 6));
    sound = state.sound();
    EXPECT_EQ(sound.oscs[3].level, 0.7f);
    EXPECT_EQ(sound.oscs[4].level, 0.3f);
    EXPECT_EQ(sound.oscs[5].level, 0.7f);
    EXPECT_TRUE(state.drain().empty());  // no output runs: nothing is posted
}

// The order matters: the cache is checked for emptiness before the short-patch case puts table 5
// into it, and the poisoned lock comes last because it spoils the cache for later loads.
TEST(WavetableLoad, RefusalsChangeNothing) {
    RunningAppState state;
    const auto before = state.sound();
    EXPECT_EQ(load_wavetable(state.links(), 0, 5).error(), "oscillator 0 is out of range (1..8)");
    EXPECT_EQ(load_wavetable(state.links(), 9, 5).error(), "oscillator 9 is out of range (1..8)");
    EXPECT_EQ(load_wavetable(state.links(), 1, 451).error(), "wavetable 451 is out of range");
    EXPECT_TRUE((*state.slots.wavetable_cache->lock())->tables.empty());
    // A patch with fewer oscillators: the table is cached, the sound stays.
    state.edit([](params::SynthParams& p) { p.oscs.resize(3); });
    // Number 4 passes the 1..8 check but exceeds the three oscillators left, so a second check
    // against the patch itself has to refuse it.
    EXPECT_EQ(load_wavetable(state.links(), 4, 5).error(), "oscillator 4 is not in this patch");
    EXPECT_EQ(state.sound().oscs.size(), 3u);
    EXPECT_EQ(state.sound().oscs, std::vector<params::OscDto>(before.oscs.begin(), before.oscs.begin() + 3));
    try {
        // Throwing while the lock is held poisons it during unwinding. The load that follows names
        // a valid oscillator and table, which leaves the lock as the only reason to refuse.
        auto held = state.slots.wavetable_cache->lock();
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(load_wavetable(state.links(), 1, 5).error(), "poisoned lock: another task failed inside");
}

TEST(WavetableLoad, ACachedTableIsNotLoadedAgain) {
    RunningAppState state;
    // An empty table that did not come from the catalog. Finding this same pointer afterwards
    // proves that the cached entry was used and not replaced.
    const auto placed = std::make_shared<const engine::LoadedWavetable>();
    (*state.slots.wavetable_cache->lock())->tables[7] = placed;
    ASSERT_TRUE(load_wavetable(state.links(), 1, 7));
    EXPECT_EQ((*state.slots.wavetable_cache->lock())->tables.at(7), placed);
    EXPECT_EQ(state.sound().oscs[0].source, "wt:7");
}

using testing::left_share_at;

TEST(WavetableLoad, TheRunningOutputPlaysTheTableAtOnce) {
    testsupport::PulseServer pulse("TestSink", 48000);
    ASSERT_TRUE(pulse.running());
    RunningAppState state;
    // One plain sine oscillator, no filter colour.
    state.edit([](params::SynthParams& p) {
        // One sine leaves a single source with no harmonics of its own, so a third harmonic heard
        // later must come from the loaded table.
        for (auto& osc : p.oscs) osc.on = false;
        p.oscs[0].on = true;
        p.oscs[0].source = "sine";
        p.oscs[0].level = 1.0f;
        p.fx = params::FxDto{};
        p.dfilter.on = false;
        p.afilter.on = false;
    });
    ASSERT_TRUE(restart_audio(state.links(), std::nullopt));
    ASSERT_TRUE(**state.slots.engine_link->lock());
    const auto& sink_rate = 48000.0;
    auto play = [&](std::chrono::milliseconds length) {
        auto recording = pulse.record();
        std::this_thread::sleep_for(length);
        auto samples = recording.stop();
        // Only the settled middle.
        const std::size_t skip = std::min<std::size_t>(samples.size() / 4, 2 * 9600);
        // The samples are interleaved stereo, so 2 * 9600 is 0.2 s at 48000 Hz. A 1.2 s recording
        // has 115200 samples; 19200 go from each end and 76800, or 0.8 s, remain. The quarter
        // limit keeps at least half of a short recording.
        return std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(skip), samples.end() - static_cast<std::ptrdiff_t>(skip));
    };
    // The note is sent once and never again, so the second recording shows the new table reaching
    // a note that is already sounding.
    push_engine_event(*state.slots.engine_link, ChannelNoteOn{57, 1.0f, 0, false});  // A3, 220 Hz
    const auto sine = play(1200ms);
    ASSERT_TRUE(load_wavetable(state.links(), 1, 4));  // "Square"
    EXPECT_EQ(state.sound().oscs[0].wtName, "Square");
    const auto square = play(1200ms);

    // The third harmonic of 220 Hz is 660 Hz. In an ideal square it carries about 0.09 of the
    // energy, so the 0.05 bound leaves some room, and a sine should have almost none.
    const double sine_third = left_share_at(sine, 660.0, sink_rate), square_third = left_share_at(square, 660.0, sink_rate);
    // Needed before the next check: a silent recording gives a share of 0 and would pass as a sine
    // without a third harmonic.
    EXPECT_GT(left_share_at(sine, 220.0, sink_rate), 0.5) << "the sine is heard";
    EXPECT_LT(sine_third, 0.01);
    EXPECT_GT(square_third, 0.05) << "a square's third harmonic";
}

}  // namespace
}  // namespace tamberline::audio
