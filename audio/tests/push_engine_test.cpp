// Pushing the current sound to a running output: exactly a new configuration at the output's
// rate, then the final gain, and nothing while no output runs.
#include "audio/engine_push.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/output_restart.hpp"
#include "audio/tests/running_app_state.hpp"
#include "testsupport/pulse_server.hpp"

namespace tamberline::audio {
namespace {

using namespace std::chrono_literals;
using testing::describe;
using testing::eventually;
using testing::RunningAppState;

// A real output on the server's sink, with the engine link watched by the test.
void start_watched_output(RunningAppState& state) {
    ASSERT_TRUE(restart_audio(state.links(), std::nullopt));
    state.watch_engine_link();
}

TEST(PushToEngine, WithoutARunningOutputPostsAndLoadsNothing) {
    RunningAppState state;
    state.edit([](params::SynthParams& p) { p.oscs[1].source = "wt:5"; });
    push_state_to_engine(state.links());
    EXPECT_TRUE(state.drain().empty());
    EXPECT_TRUE((*state.slots.wavetable_cache->lock())->tables.empty());
}

TEST(PushToEngine, PostsTheConfigurationAtTheOutputRateThenTheFinalGain) {
    testsupport::PulseServer pulse("TestSink", 48000);
    ASSERT_TRUE(pulse.running());
    RunningAppState state;
    start_watched_output(state);
    state.edit([](params::SynthParams& p) {
        p.finalGain = 5.0f;              // unclamped here; the device callback clamps
        p.oscs[1].source = "wt:5";       // not cached yet: loaded before the build
        p.oscs[2].source = "wt:99999";   // beyond the catalog: a saw
        p.oscs[2].on = true;
    });
    push_state_to_engine(state.links());
    auto events = state.drain();
    ASSERT_EQ(describe(events), (std::vector<std::string>{"SetConfig 48000.0", "SetFinalGain 5.0"}));
    const auto& config = *std::get<SetConfig>(events[0]).config;
    const auto cached = (*state.slots.wavetable_cache->lock())->tables;
    ASSERT_TRUE(cached.contains(5));
    EXPECT_TRUE(config.oscillators[1].has_table);
    EXPECT_EQ(config.oscillators[1].table, cached.at(5));
    EXPECT_FALSE(config.oscillators[2].has_table);
    EXPECT_EQ(cached.size(), 1u);
}

TEST(PushToEngine, APoisonedParameterLockPostsTheInitPatchAndNoGain) {
    testsupport::PulseServer pulse;
    ASSERT_TRUE(pulse.running());
    RunningAppState state;
    start_watched_output(state);
    try {
        auto held = state.slots.current_params->lock();
        held.value()->finalGain = 0.5f;
        throw 1;
    } catch (int) {
    }
    push_state_to_engine(state.links());
    EXPECT_EQ(describe(state.drain()), (std::vector<std::string>{"SetConfig 48000.0"}));
}

TEST(PushToEngine, HoldsTheParameterLockWhilePostingTheGain) {
    testsupport::PulseServer pulse;
    ASSERT_TRUE(pulse.running());
    RunningAppState state;
    start_watched_output(state);
    auto& params = *state.slots.current_params;
    auto& link = *state.slots.engine_link;

    // Park the push between its two posts: the configuration is out, the parameters are ours.
    std::vector<EngineEvent> seen;
    const auto config_posted = [&] {
        for (auto& e : state.drain()) seen.push_back(std::move(e));
        return !seen.empty();
    };
    std::optional<std::jthread> push;
    std::optional<host::Guarded<params::SynthParams>::Lock> params_held;
    for (int attempt = 0; attempt < 20 && !params_held; ++attempt) {
        auto link_held = link.lock();
        push.emplace([&] { push_state_to_engine(state.links()); });
        std::this_thread::sleep_for(200ms);  // long enough, as a rule, to reach the first post
        if (auto held = params.lock()) params_held.emplace(std::move(*held));
        link_held.reset();
        if (!eventually(config_posted, 2s)) {
            params_held.reset();  // it was still before its copy; let it finish and try again
            push->join();
            state.drain();
            seen.clear();
        }
    }
    ASSERT_TRUE(params_held) << "the push never reached its first post";
    // Take the link, hand the parameters back: the push takes them and then waits for the link,
    // holding them.
    auto link_held = link.lock();
    params_held.reset();
    EXPECT_TRUE(eventually([&] { return !params.try_lock(); }));
    link_held.reset();
    push->join();
    config_posted();
    EXPECT_EQ(describe(seen), (std::vector<std::string>{"SetConfig 48000.0", "SetFinalGain 1.0"}));
}

}  // namespace
}  // namespace tamberline::audio
