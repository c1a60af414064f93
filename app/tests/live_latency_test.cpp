// How soon a played note is heard: through a private PulseAudio server's null sink, listened to
// at its monitor, from the note_on command's answer to the first sound at the sink.
#include <gtest/gtest.h>

#include <chrono>

#include "app/tests/invoke.hpp"
#include "app/tests/test_catalog.hpp"
#include "testsupport/monitor_capture.hpp"
#include "testsupport/pulse_server.hpp"

namespace tamberline::app {
namespace {

using namespace std::chrono_literals;
using testing::invoke;
using testing::null_answer;
using testsupport::MonitorCapture;

TEST(LiveLatency, ANoteSoundsAtTheSinkWithinFortyMillisecondsOfItsAnswer) {
    testsupport::PulseServer pulse("TestSink", 48000);
    ASSERT_TRUE(pulse.running());
    AppState state;
    testing::use_built_in_catalog(state);
    ASSERT_TRUE(invoke(state, "set_audio_device", R"({"name":"TestSink"})").ok);
    MonitorCapture monitor("test_sink", 48000, (pulse.runtime_dir() / "monitor.fifo").string());
    ASSERT_TRUE(monitor.capturing());
    ASSERT_TRUE(monitor.wait_for_silence(100ms, 2s));

    for (const char* note : {"60", "64", "67", "72"}) {
        ASSERT_EQ(invoke(state, "note_on", (std::string(R"({"velocity":0.9,"note":)") + note + "}").c_str()), null_answer);
        const auto answered = MonitorCapture::Clock::now();
        const auto heard = monitor.first_sound_after(answered, 1s);
        ASSERT_TRUE(heard) << "note " << note << " was never heard";
        EXPECT_LT(*heard - answered, 40ms) << "note " << note << ": "
                                           << std::chrono::duration<double, std::milli>(*heard - answered).count() << " ms";
        ASSERT_EQ(invoke(state, "note_off", (std::string(R"({"note":)") + note + "}").c_str()), null_answer);
        ASSERT_TRUE(monitor.wait_for_silence(50ms, 10s));
    }

    // The server keeps the small buffer it was asked for, and the status shows what it reports.
    const auto status = nlohmann::json::parse(invoke(state, "audio_status").text);
    EXPECT_GT(status["latencyMs"].get<double>(), 0.0) << status;
    EXPECT_LT(status["latencyMs"].get<double>(), 12.0) << status;
    EXPECT_GT(status["bufferMs"].get<double>(), 0.0) << status;
    EXPECT_LE(status["bufferMs"].get<double>(), 12.0) << status;
    EXPECT_EQ(status["bufferRaises"], 0) << status;
}

}  // namespace
}  // namespace tamberline::app
