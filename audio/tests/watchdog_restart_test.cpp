// Output restarts and the watchdog against a real PulseAudio server: device changes, refused
// names, and a sink that goes away while playing and comes back as another.
#include "audio/output_restart.hpp"
#include "audio/output_watchdog.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "audio/engine_push.hpp"
#include "audio/tests/running_app_state.hpp"
#include "testsupport/child_process.hpp"
#include "testsupport/pulse_server.hpp"

namespace tamberline::audio {
namespace {

using namespace std::chrono_literals;
using testing::describe;
using testing::eventually;
using testing::FrontendRecorder;
using testing::RunningAppState;

// Handed to the watchdog as its period and used as the unit of the quiet waits, so 10 *
// test_period is one second.
constexpr auto test_period = 100ms;

// A copy taken under the lock; nullopt means that no device was chosen and the default is
// followed.
std::optional<std::string> remembered(RunningAppState& state) { return **state.output_device.lock(); }

// Runs a start, a change and two refusals on one state, so each refusal is checked against an
// output that is really playing.
TEST(OutputRestart, ReplacesTheOutputOnlyWhenTheNewOneStarts) {
    testsupport::PulseServer pulse("TestSink", 48000);
    ASSERT_TRUE(pulse.running());
    // The rate differs from the first sink's, so the shared sample rate also tells which output
    // was opened.
    ASSERT_TRUE(pulse.load_null_sink("other_sink", "OtherSink", 44100));
    RunningAppState state(/*linked=*/false);

    ASSERT_TRUE(restart_audio(state.links(), std::nullopt));
    EXPECT_EQ(state.live_device(), "TestSink");
    EXPECT_EQ(state.slots.sample_rate->load(), 48000u);
    EXPECT_EQ(remembered(state), std::nullopt);
    // A copy of the sender, so it can still be asked about the old output once the link has been
    // given a new one.
    const EventSender first = ***state.slots.engine_link->lock();
    EXPECT_TRUE(first.connected());

    ASSERT_TRUE(restart_audio(state.links(), "OtherSink"));
    EXPECT_EQ(state.live_device(), "OtherSink");
    EXPECT_EQ(state.slots.sample_rate->load(), 44100u);
    EXPECT_EQ(remembered(state), "OtherSink");
    EXPECT_FALSE(first.connected()) << "the old output has stopped";
    const EventSender second = ***state.slots.engine_link->lock();
    EXPECT_TRUE(second.connected());

    // A name no device bears: refused, and the output plays on where it was.
    EXPECT_EQ(restart_audio(state.links(), "othersink").error(), "audio output not found: othersink");
    EXPECT_EQ(state.live_device(), "OtherSink");
    EXPECT_EQ(remembered(state), "OtherSink");
    EXPECT_TRUE(second.connected());

    // Throwing while `held` is alive unlocks during unwinding, which poisons the parameters' lock.
    try {
        auto held = state.slots.current_params->lock();
        throw 1;
    } catch (int) {
    }
    // TestSink exists, so the refusal comes from the lock alone, and the output that was playing
    // must stay.
    EXPECT_EQ(restart_audio(state.links(), "TestSink").error(), "poisoned lock: another task failed inside");
    EXPECT_EQ(state.live_device(), "OtherSink");
}

TEST(OutputRestart, APushDuringARestartWaitsForTheNewOutput) {
    testsupport::PulseServer pulse("TestSink", 48000);
    ASSERT_TRUE(pulse.running());
    ASSERT_TRUE(pulse.load_null_sink("sink_44k", "Sink44k", 44100));
    RunningAppState state;
    ASSERT_TRUE(restart_audio(state.links(), "TestSink"));
    state.watch_engine_link();  // what reaches the old output's link, the test sees

    std::jthread restart([&] { EXPECT_TRUE(restart_audio(state.links(), "Sink44k")); });
    // Push once the restart is under way: it must not build at 48000 for the output on its way out.
    ASSERT_TRUE(eventually([&] {
        // Getting the lock means the restart has not taken it yet; it is given back at once, or
        // the restart could never go on. A failed try_lock is the sign that the restart is under
        // way.
        if (state.slots.sound_change->try_lock()) {
            state.slots.sound_change->unlock();
            return false;
        }
        return true;
    }));
    push_state_to_engine(state.links());
    restart.join();
    // A configuration built for the old output would show up here as a SetConfig line.
    EXPECT_EQ(describe(state.drain()), std::vector<std::string>{});
    EXPECT_EQ(state.slots.sample_rate->load(), 44100u);
    EXPECT_EQ(state.live_device(), "Sink44k");
}

// A live-output lock that cannot be had and a missing output both read as false, so a false answer
// alone does not prove that an output is playing.
bool output_lost(RunningAppState& state) {
    const auto live = state.live_audio.lock();
    return live && **live && (**live)->stream_lost();
}

// The watchdog is started only after the loss, so its first look already finds a dead output. The
// chosen name is gone, so it has to fall back to the default and forget that name.
TEST(AudioWatchdog, ReopensOnTheDefaultWhenTheChosenSinkIsGone) {
    testsupport::PulseServer pulse("TestSink", 48000);
    ASSERT_TRUE(pulse.running());
    RunningAppState state(/*linked=*/false);
    ASSERT_TRUE(restart_audio(state.links(), "TestSink"));

    // Unplugged while playing, and another device plugged in.
    ASSERT_TRUE(pulse.unload_module(pulse.first_sink_module()));
    // The loss is awaited before the second sink is loaded, so the stream dies while OtherSink
    // does not exist yet.
    ASSERT_TRUE(eventually([&] { return output_lost(state); }));
    ASSERT_TRUE(pulse.load_null_sink("other_sink", "OtherSink", 44100));

    FrontendSlot page;
    **page.lock() = state.frontend;
    // The thread holds references to `state`, `page` and, through them, the recorder. Being
    // declared last it is destroyed first, and the jthread destructor requests the stop and joins,
    // also when an ASSERT leaves the test early.
    std::jthread watchdog([&](std::stop_token stop) { audio_watchdog(state.links(), page, stop, test_period); });
    ASSERT_TRUE(state.frontend->wait_for("audio-error", 1, 20s));
    // Leaves ten periods in which a second, unwanted message could turn up before the exact list
    // is compared.
    std::this_thread::sleep_for(10 * test_period);
    EXPECT_EQ(state.frontend->payloads_of("audio-error"), (std::vector<std::string>{R"("Audio device changed: output reopened")"}));
    EXPECT_EQ(state.live_device(), "OtherSink");
    EXPECT_EQ(state.slots.sample_rate->load(), 44100u);
    EXPECT_EQ(remembered(state), std::nullopt) << "later reopens aim at the default";
    EXPECT_FALSE(output_lost(state));
}

// The server ends the program's own stream (not the test server's keep-awake player), as it
// does when a device goes away under it.
bool kill_program_stream(const testsupport::PulseServer& pulse) {
    const auto clients = pulse.runtime_dir() / "clients.txt", inputs = pulse.runtime_dir() / "inputs.txt";
    if (testsupport::run_command({"pactl", "list", "short", "clients"}, clients.string()) != 0) return false;
    if (testsupport::run_command({"pactl", "list", "short", "sink-inputs"}, inputs.string()) != 0) return false;
    std::set<std::string> player_clients;
    std::ifstream client_lines(clients);
    for (std::string line; std::getline(client_lines, line);) {
        std::istringstream fields(line);
        std::string index, driver, name;
        fields >> index >> driver >> name;
        // Collects the clients that are not the program: the player and the listing tool. If pacat
        // is client 4 and the inputs are "0 1 4" and "2 1 7", the first is skipped and input 2 is
        // killed.
        if (name == "pacat" || name == "pactl") player_clients.insert(index);
    }
    std::ifstream input_lines(inputs);
    for (std::string line; std::getline(input_lines, line);) {
        std::istringstream fields(line);
        std::string index, sink, client;
        fields >> index >> sink >> client;
        if (player_clients.contains(client)) continue;
        // pactl cannot end a stream; the server's command-line interface can.
        if (testsupport::run_command({"pactl", "load-module", "module-cli-protocol-unix"}) != 0) return false;
        return testsupport::run_command({"pacmd", "kill-sink-input", index}) == 0;
    }
    // No stream but the player's was found; the caller's ASSERT then fails at once instead of
    // waiting for a loss that will not come.
    return false;
}

// Takes one watchdog through two losses: first the stream alone, which can be reopened by name,
// then the whole server, where each reopen fails.
TEST(AudioWatchdog, ReopensAfterEachLossAndTellsALossOnceWhileItKeepsTrying) {
    testsupport::PulseServer pulse("TestSink", 48000);
    ASSERT_TRUE(pulse.running());
    RunningAppState state(/*linked=*/false);
    FrontendSlot page;
    **page.lock() = state.frontend;
    ASSERT_TRUE(restart_audio(state.links(), "TestSink"));
    std::jthread watchdog([&](std::stop_token stop) { audio_watchdog(state.links(), page, stop, test_period); });

    // The stream is lost, the device is still there: reopened by its name.
    ASSERT_TRUE(kill_program_stream(pulse));
    ASSERT_TRUE(state.frontend->wait_for("audio-error", 1, 20s));
    EXPECT_EQ(state.frontend->payloads_of("audio-error"), (std::vector<std::string>{R"("Audio device changed: output reopened")"}));
    // The name survives because the sink still exists; compare the test above, where it is reset
    // to nullopt.
    EXPECT_EQ(remembered(state), "TestSink");
    EXPECT_FALSE(output_lost(state));

    // Everything gone: told once, while it keeps trying.
    pulse.kill_server();
    ASSERT_TRUE(state.frontend->wait_for("audio-error", 2, 20s));
    // Time for many failed tries, none of which may add a message.
    std::this_thread::sleep_for(20 * test_period);
    const auto told = state.frontend->payloads_of("audio-error");
    // An ASSERT, since told[1] is read next.
    ASSERT_EQ(told.size(), 2u);
    // Just the start is compared; the rest of the text is the reason the reopen failed.
    EXPECT_TRUE(told[1].starts_with(R"("Audio device lost: )")) << told[1];
    EXPECT_TRUE(output_lost(state)) << "the lost output stays until a reopen succeeds";
}

// The server keeps running and only its sinks come and go, so the reason in the message is known
// and can be compared in full.
TEST(AudioWatchdog, WithNoDeviceLeftItKeepsTryingUntilOneReturns) {
    testsupport::PulseServer pulse("TestSink", 48000);
    ASSERT_TRUE(pulse.running());
    RunningAppState state(/*linked=*/false);
    FrontendSlot page;
    **page.lock() = state.frontend;
    ASSERT_TRUE(restart_audio(state.links(), std::nullopt));
    std::jthread watchdog([&](std::stop_token stop) { audio_watchdog(state.links(), page, stop, test_period); });
    const std::string lost = R"("Audio device lost: no audio output device found")";
    const std::string reopened = R"("Audio device changed: output reopened")";

    ASSERT_TRUE(pulse.unload_module(pulse.first_sink_module()));
    ASSERT_TRUE(state.frontend->wait_for("audio-error", 1, 20s));
    std::this_thread::sleep_for(10 * test_period);  // many failed tries, no further word
    EXPECT_EQ(state.frontend->payloads_of("audio-error"), std::vector<std::string>{lost});
    EXPECT_TRUE(output_lost(state));

    // A device comes back: the next try opens it.
    const auto back = pulse.load_null_sink("back_sink", "BackSink");
    // Also guards the `*back` further down, which needs the module's number.
    ASSERT_TRUE(back);
    // wait_for counts from the start of the test: the loss was the first message, the reopening is
    // the second.
    ASSERT_TRUE(state.frontend->wait_for("audio-error", 2, 20s));
    EXPECT_EQ(state.live_device(), "BackSink");
    EXPECT_FALSE(output_lost(state));

    // A new loss is a new episode: told again.
    ASSERT_TRUE(pulse.unload_module(*back));
    ASSERT_TRUE(state.frontend->wait_for("audio-error", 3, 20s));
    std::this_thread::sleep_for(10 * test_period);
    // The whole history: one message for each change between lost and playing, however many tries
    // lay between.
    EXPECT_EQ(state.frontend->payloads_of("audio-error"), (std::vector<std::string>{lost, reopened, lost}));
}

// The loss is met while the page slot is empty. Once the page arrives the tries still fail, but
// they belong to the same episode, so nothing is sent.
TEST(AudioWatchdog, ALossWhileThePageIsAwayIsNeverShown) {
    testsupport::PulseServer pulse("TestSink", 48000);
    ASSERT_TRUE(pulse.running());
    RunningAppState state(/*linked=*/false);
    FrontendSlot page;  // empty until the page is there
    ASSERT_TRUE(restart_audio(state.links(), "TestSink"));
    std::jthread watchdog([&](std::stop_token stop) { audio_watchdog(state.links(), page, stop, test_period); });
    pulse.kill_server();
    ASSERT_TRUE(eventually([&] { return output_lost(state); }));
    // Lets the watchdog deal with the loss before there is a page to tell.
    std::this_thread::sleep_for(20 * test_period);
    **page.lock() = state.frontend;
    std::this_thread::sleep_for(20 * test_period);
    // Looks at events of every name, not just "audio-error".
    EXPECT_TRUE(state.frontend->events().empty());
}

TEST(AudioWatchdog, DoesNothingWhileNoOutputRuns) {
    testsupport::PulseServer pulse;
    ASSERT_TRUE(pulse.running());
    RunningAppState state(/*linked=*/false);
    FrontendSlot page;
    **page.lock() = state.frontend;
    {
        // The inner block ends the watchdog: the jthread stops and joins at its brace, so the
        // checks below run without it.
        std::jthread watchdog([&](std::stop_token stop) { audio_watchdog(state.links(), page, stop, test_period); });
        std::this_thread::sleep_for(8 * test_period);
    }
    // No restart was asked for, so the watchdog must not have opened an output on its own.
    EXPECT_EQ(state.live_device(), std::nullopt);
    EXPECT_TRUE(state.frontend->events().empty());
}

}  // namespace
}  // namespace tamberline::audio
