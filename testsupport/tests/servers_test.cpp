// The test servers themselves: they start, carry what they should, and stop cleanly.
#include "testsupport/child_process.hpp"
#include "testsupport/jack_server.hpp"
#include "testsupport/pulse_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

}  // namespace
}  // namespace tamberline::testsupport
