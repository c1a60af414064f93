// Start-up, device choice and the parameter commands against a private PulseAudio server with
// null sinks: what the program does with and without a device to play on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <thread>

#include "app/startup.hpp"
#include "app/tests/invoke.hpp"
#include "app/tests/test_catalog.hpp"
#include "audio/tests/running_sound_fixture.hpp"
#include "testsupport/pulse_server.hpp"

namespace tamberline::app {
namespace {

using namespace std::chrono_literals;
using testing::error;
using testing::invoke;
using testing::null_answer;
using testsupport::PulseServer;

// Passes events on to a recorder that the test shares; dialogs answer as if cancelled and links as
// if opened.
class RecordingFrontend : public AppHandle {
public:
    explicit RecordingFrontend(std::shared_ptr<audio::testing::FrontendRecorder> events) : events_(std::move(events)) {}
    void emit(std::string event, std::string json) override { events_->emit(std::move(event), std::move(json)); }
    std::optional<std::string> pick_image_file() override { return std::nullopt; }
    std::optional<std::string> pick_tam_file() override { return std::nullopt; }
    std::optional<std::string> pick_folder(const std::optional<std::string>&) override { return std::nullopt; }
    std::expected<void, std::string> open_url(std::string_view) override { return {}; }

private:
    std::shared_ptr<audio::testing::FrontendRecorder> events_;
};

// Start-up keeps its files in a data folder of the test's own and ends its threads afterwards.
class StartUp : public ::testing::Test {
protected:
    // Must come before start(), so that start-up finds the test's folder and not the user's.
    void SetUp() override { ::setenv("TAMBERLINE_DATA_DIR", data_.path().c_str(), 1); }
    // The output and the threads end before the server they play on.
    void TearDown() override {
        // The state is null when a test fails before start() has run. The stop request only asks
        // the threads to end; clearing live_audio then destroys the output itself.
        if (started_.state) {
            started_.state->background_stop.request_stop();
            **started_.state->live_audio.lock() = std::nullopt;
        }
        ::unsetenv("TAMBERLINE_DATA_DIR");
    }
    // Runs start-up, answering what it wrote to standard error.
    std::string start() {
        ::testing::internal::CaptureStderr();
        // The capture takes everything the process writes to standard error, not only start-up's
        // own message.
        started_ = start_app();
        return ::testing::internal::GetCapturedStderr();
    }
    // The set-up step with a recorder for the shell; answers the events it sent.
    std::vector<audio::testing::FrontendRecorder::Event> set_up() {
        // Start-up runs before there is a shell to tell, so its audio error is handed over here
        // and reaches the recorder as an event.
        app_setup(*started_.state, std::make_shared<RecordingFrontend>(frontend_), started_.audio_error);
        return frontend_->events();
    }

    // Declared first and so destroyed last, after the state that plays on it. It is optional
    // because each test starts its server with its own settings.
    std::optional<PulseServer> pulse_;
    testing::TemporaryFolder data_;
    StartedApp started_;
    std::shared_ptr<audio::testing::FrontendRecorder> frontend_ = std::make_shared<audio::testing::FrontendRecorder>();
};

TEST_F(StartUp, WithoutAnOutputDeviceItSaysSoOnceAndRunsAt44100) {
    pulse_.emplace();
    ASSERT_TRUE(pulse_->running());
    // Start-up is to meet a server that has gone, so it is first brought up and then killed.
    pulse_->kill_server();
    const std::string said = start();
    const std::string prefix = "tamberline: live audio unavailable: ";
    ASSERT_TRUE(said.starts_with(prefix)) << said;
    ASSERT_TRUE(started_.audio_error);
    // The whole output is compared, so a second copy of the message or any other line would fail.
    EXPECT_EQ(said, prefix + *started_.audio_error + "\n");
    // With no device to give a rate, the state falls back to 44100.
    EXPECT_EQ(started_.state->sample_rate->load(), 44100u);

    const auto events = set_up();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "audio-error");
    // The payload is a JSON string, so the plain message is dumped, with quotes and escapes,
    // before comparing.
    EXPECT_EQ(events[0].json, nlohmann::json(*started_.audio_error).dump());
    AppState& state = *started_.state;
    EXPECT_EQ(invoke(state, "note_on", R"({"note":60,"velocity":0.9})"), error("audio is not running"));
    EXPECT_TRUE(invoke(state, "audio_status").text.starts_with(R"({"running":false,"device":null,"sampleRate":0,)"));
}

TEST_F(StartUp, WithANullSinkItPlaysAtTheDevicesRateAndSaysNothing) {
    pulse_.emplace("TestSink", 48000);
    ASSERT_TRUE(pulse_->running());
    const std::string said = start();
    // Only this message is ruled out; other text on standard error is allowed here.
    EXPECT_EQ(said.find("live audio unavailable"), std::string::npos) << said;
    EXPECT_FALSE(started_.audio_error);
    EXPECT_EQ(started_.state->sample_rate->load(), 48000u);
    EXPECT_TRUE(set_up().empty());

    AppState& state = *started_.state;
    EXPECT_EQ(invoke(state, "note_on", R"({"note":60,"velocity":0.9})"), null_answer);
    EXPECT_TRUE(invoke(state, "audio_status").text.starts_with(R"({"running":true,"device":"TestSink","sampleRate":48000,"channels":2,)"));
    EXPECT_FALSE(**started_.state->output_device.lock());  // the default device is no choice
}

TEST(DeviceCommands, ChoosingAnOutputReplacesItOnlyWhenTheNewOneStarts) {
    PulseServer pulse("TestSink", 48000);
    ASSERT_TRUE(pulse.running());
    // The second sink runs at another rate, so a switch that kept the old rate would show.
    ASSERT_TRUE(pulse.load_null_sink("other_sink", "OtherSink", 44100));
    AppState state;
    testing::use_built_in_catalog(state);

    const auto devices = nlohmann::json::parse(invoke(state, "list_audio_devices").text);
    EXPECT_NE(std::find(devices.begin(), devices.end(), "TestSink"), devices.end()) << devices;
    EXPECT_NE(std::find(devices.begin(), devices.end(), "OtherSink"), devices.end()) << devices;

    EXPECT_EQ(invoke(state, "set_audio_device"),
              error("invalid args `name` for command `set_audio_device`: command set_audio_device missing required key name"));
    // An empty name is looked up like any other and does not mean the default device.
    EXPECT_EQ(invoke(state, "set_audio_device", R"({"name":""})"), error("audio output not found: "));
    // The failed choices must not have started an output on the default device.
    EXPECT_EQ(invoke(state, "note_on", R"({"note":60,"velocity":0.9})"), error("audio is not running"));

    // Covers a first choice, a change to the other device and choosing the running device again,
    // each of which must answer a running status.
    for (const char* device : {"OtherSink", "TestSink", "TestSink"}) {
        const auto chosen = invoke(state, "set_audio_device", (R"({"name":")" + std::string(device) + "\"}").c_str());
        ASSERT_TRUE(chosen.ok) << chosen.text;
        const std::string rate = std::string(device) == "OtherSink" ? "44100" : "48000";
        EXPECT_TRUE(chosen.text.starts_with(R"({"running":true,"device":")" + std::string(device) + R"(","sampleRate":)" +
                                            rate + R"(,"channels":2,"frames":)"))
            << chosen.text;
        // The shared rate has to follow the device, 44100 for OtherSink and 48000 for TestSink.
        EXPECT_EQ(std::to_string(state.sample_rate->load()), rate);
        EXPECT_EQ(**state.output_device.lock(), device);
    }
    // Names are matched with their case. The failed choice must leave both the stored name and the
    // running output alone, which the next lines check.
    EXPECT_EQ(invoke(state, "set_audio_device", R"({"name":"testsink"})"), error("audio output not found: testsink"));
    EXPECT_EQ(**state.output_device.lock(), "TestSink");
    EXPECT_EQ(invoke(state, "note_on", R"({"note":60,"velocity":0.9})"), null_answer);
    EXPECT_TRUE(invoke(state, "audio_status").text.starts_with(R"({"running":true,"device":"TestSink",)"));
}

TEST(DeviceCommands, MidiInputChoiceIsStored) {
    AppState state;
    // Expects a machine without MIDI inputs.
    EXPECT_EQ(invoke(state, "list_midi_inputs"), testing::ok("[]"));
    // The choice is stored by name even though no such port is present; the wrongly typed one
    // below is refused before it can replace it.
    EXPECT_EQ(invoke(state, "set_midi_input", R"({"name":"No Such Port"})"), null_answer);
    EXPECT_EQ(**state.midi_input->lock(), "No Such Port");
    EXPECT_EQ(invoke(state, "set_midi_input", R"({"name":7})"),
              error("invalid args `name` for command `set_midi_input`: invalid type: integer `7`, expected a string"));
    EXPECT_EQ(**state.midi_input->lock(), "No Such Port");
}

// The magnitude of one frequency in the left channel of interleaved stereo.
double left_magnitude(const std::vector<float>& stereo, double frequency, double rate) {
    // Radians per frame: 2200 Hz at 48000 gives about 0.288.
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    double re = 0.0, im = 0.0;
    const std::size_t frames = stereo.size() / 2;
    // Correlates the left samples, at the even indexes, with a cosine and a sine. Using both makes
    // the result independent of the phase at which the recording happened to start.
    for (std::size_t i = 0; i < frames; ++i) {
        re += stereo[2 * i] * std::cos(w * static_cast<double>(i));
        im -= stereo[2 * i] * std::sin(w * static_cast<double>(i));
    }
    // Dividing by the frame count makes recordings of different length comparable; a steady sine
    // of amplitude 1 gives about 0.5. The lower bound of 1 turns an empty recording into 0 instead
    // of a division by zero.
    return std::hypot(re, im) / static_cast<double>(std::max<std::size_t>(frames, 1));
}

// The length is only approximate, since it is timed by a sleep; left_magnitude works from the
// frames that really arrived.
std::vector<float> record_for(PulseServer& pulse, std::chrono::milliseconds length) {
    auto recording = pulse.record("test_sink", 48000, 2);
    std::this_thread::sleep_for(length);
    return recording.stop();
}

TEST(ParameterCommands, ALowerCutoffIsHeardWithinAFewBuffers) {
    PulseServer pulse("TestSink", 48000);
    ASSERT_TRUE(pulse.running());
    AppState state;
    testing::use_built_in_catalog(state);
    ASSERT_TRUE(invoke(state, "set_audio_device", R"({"name":"TestSink"})").ok);
    // The init patch sweeps the cutoff with its first LFO; held still, the cutoff alone decides.
    ASSERT_TRUE(invoke(state, "set_param", R"({"name":"lfo1Amount","value":0})").ok);
    ASSERT_EQ(invoke(state, "note_on", R"({"note":45,"velocity":1})"), null_answer);  // A2, 110 Hz
    // Lets the onset of the note pass, so that both recordings are taken while it is held.
    std::this_thread::sleep_for(300ms);
    // 600 ms holds about 66 periods of the 110 Hz fundamental.
    const auto open = record_for(pulse, 600ms);

    const auto changed = invoke(state, "set_param", R"({"name":"dFilterCutoff","value":60})");
    ASSERT_TRUE(changed.ok) << changed.text;
    EXPECT_EQ(nlohmann::json::parse(changed.text)["dfilter"]["cutoff"], 60.0);
    std::this_thread::sleep_for(100ms);  // a few device buffers
    // No new note was started, so the difference comes from the cutoff acting on a note already
    // sounding.
    const auto closed = record_for(pulse, 600ms);

    // The 20th harmonic (2.2 kHz) against the fundamental, before and after.
    auto brightness = [](const std::vector<float>& s) {
        // Dividing by the fundamental cancels the overall level, so a note that merely got quieter
        // does not count as darker.
        return left_magnitude(s, 2200.0, 48000.0) / left_magnitude(s, 110.0, 48000.0);
    };
    // Checked before the ratios are used: in silence the fundamental would be near zero and the
    // quotient meaningless.
    ASSERT_GT(left_magnitude(open, 110.0, 48000.0), 1e-3);
    ASSERT_GT(left_magnitude(closed, 110.0, 48000.0), 1e-3);
    // A factor of ten in magnitude is 20 dB, well beyond what small differences between two
    // recordings would give.
    EXPECT_GT(brightness(open), 10.0 * brightness(closed)) << brightness(open) << " " << brightness(closed);
}

}  // namespace
}  // namespace tamberline::app
