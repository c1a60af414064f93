// The test servers themselves: they start, carry what they should, and stop cleanly.
#include "testsupport/child_process.hpp"
#include "testsupport/jack_server.hpp"
#include "testsupport/pulse_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

namespace tamberline::testsupport {
namespace {

TEST(PulseServer, RecordsWhatIsPlayedAndLosesTheSinkOnUnload) {
    PulseServer server;
    ASSERT_TRUE(server.running());
    auto recording = server.record();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto samples = recording.stop();
    EXPECT_GT(samples.size(), 2000u);  // the idle sink still delivers silence at its rate
    EXPECT_TRUE(server.unload_module(server.first_sink_module()));
    EXPECT_TRUE(server.load_null_sink("other_sink", "OtherSink").has_value());
}

TEST(JackServer, StartsWithItsOwnName) {
    JackServer jack;
    ASSERT_TRUE(jack.running());
    EXPECT_EQ(run_command({"jack_lsp", "-s", jack.name()}), 0);
}

TEST(JackServer, StartsAfterServersKilledOutrightFilledJacksRegistry) {
    {
        // Eight test servers of a process long gone, each killed without leaving the registry.
        JackTurn turn;
        ASSERT_TRUE(turn.held());
        std::vector<std::unique_ptr<ChildProcess>> killed;
        for (int i = 0; i < 8; ++i) {
            const std::string name = "tamberline-test-" + std::to_string(999000 + i);
            killed.push_back(std::make_unique<ChildProcess>(
                std::vector<std::string>{"jackd", "-n", name, "-d", "dummy", "-r", "48000", "-p", "256"}));
            for (int tries = 0; tries < 100 && run_command({"jack_lsp", "-s", name}, "", std::chrono::seconds(5)) != 0;
                 ++tries)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (auto& server : killed) kill(server->pid(), SIGKILL);
        for (auto& server : killed) server->stop();
    }
    JackServer jack;
    ASSERT_TRUE(jack.running());
    EXPECT_EQ(run_command({"jack_lsp", "-s", jack.name()}), 0);
}

}  // namespace
}  // namespace tamberline::testsupport
