// How soon a played note is heard: through a private PulseAudio server's null sink, listened to
// at its monitor, from the note_on command's answer to the first sound at the sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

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

// Whether the output's callback has played frames within `limit`.
bool playing_within(AppState& state, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (nlohmann::json::parse(invoke(state, "audio_status").text)["frames"].get<std::uint64_t>() == 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(LiveLatency, ANoteSoundsAtTheSinkWithinFortyMillisecondsOfItsAnswer) {
    testsupport::PulseServer pulse("TestSink", 48000);
    ASSERT_TRUE(pulse.running());
    AppState state;
    testing::use_built_in_catalog(state);
    ASSERT_TRUE(invoke(state, "set_audio_device", R"({"name":"TestSink"})").ok);
    // The server takes a while to start a new stream's clock; the measure starts once it plays.
    ASSERT_TRUE(playing_within(state, 5s));
    MonitorCapture monitor("test_sink", 48000, (pulse.runtime_dir() / "monitor.fifo").string());
    ASSERT_TRUE(monitor.capturing());
    ASSERT_TRUE(monitor.wait_for_silence(100ms, 2s));

    // The median of several notes: one note delayed by a busy test machine is not the output's latency.
    std::vector<double> delays_ms;
    for (const char* note : {"60", "64", "67", "72", "76"}) {
        ASSERT_EQ(invoke(state, "note_on", (std::string(R"({"velocity":0.9,"note":)") + note + "}").c_str()), null_answer);
        const auto answered = MonitorCapture::Clock::now();
        const auto heard = monitor.first_sound_after(answered, 1s);
        ASSERT_TRUE(heard) << "note " << note << " was never heard";
        delays_ms.push_back(std::chrono::duration<double, std::milli>(*heard - answered).count());
        ASSERT_EQ(invoke(state, "note_off", (std::string(R"({"note":)") + note + "}").c_str()), null_answer);
        ASSERT_TRUE(monitor.wait_for_silence(50ms, 10s));
    }
    std::sort(delays_ms.begin(), delays_ms.end());
    EXPECT_LT(delays_ms[delays_ms.size() / 2], 40.0) << "delays from the fastest: " << ::testing::PrintToString(delays_ms) << " ms";

    // The server keeps the small buffer it was asked for, and the status shows what it reports;
    // a machine too busy to keep it has grown it, and says so.
    auto status = nlohmann::json::parse(invoke(state, "audio_status").text);
    for (int i = 0; i < 200 && status["latencyMs"].get<double>() == 0.0; ++i) {
        std::this_thread::sleep_for(10ms);
        status = nlohmann::json::parse(invoke(state, "audio_status").text);
    }
    EXPECT_GT(status["latencyMs"].get<double>(), 0.0) << status;
    EXPECT_GT(status["bufferMs"].get<double>(), 0.0) << status;
    if (status["bufferRaises"] == 0) {
        EXPECT_LT(status["latencyMs"].get<double>(), 12.0) << status;
        EXPECT_LE(status["bufferMs"].get<double>(), 12.0) << status;
    } else {
        EXPECT_GE(status["underruns"].get<int>(), 3) << status;
    }
}

}  // namespace
}  // namespace tamberline::app
