// The MIDI input thread against a real JACK server: ports are listed, the preferred or first one
// is opened and followed as ports come and go, and notes played on it reach the engine.
#include "audio/midi_input.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <rtmidi/RtMidi.h>

#include "audio/tests/running_sound_fixture.hpp"
#include "testsupport/jack_server.hpp"

namespace tamberline::audio {
namespace {

using testing::describe;
using namespace std::chrono_literals;

constexpr auto test_period = 50ms;

// A sending port of the test's own, as a keyboard would show up: "<client>:<port>".
class Sender {
public:
    explicit Sender(const std::string& client) : out_(RtMidi::UNIX_JACK, client) { out_.openVirtualPort("out"); }
    static std::string port_of(const std::string& client) { return client + ":out"; }
    void send(std::vector<unsigned char> message) { out_.sendMessage(&message); }

private:
    RtMidiOut out_;
};

class MidiInputLoop {
public:
    explicit MidiInputLoop(testing::RunningSoundSlots& fixture)
        : thread_([this, slots = fixture.slots](std::stop_token stop) { midi_input_loop(slots, status_, stop, test_period); }) {}

    MidiStatus status() { return **status_->lock(); }
    bool wait_for_device(const std::optional<std::string>& device) {
        return testing::eventually([&] { return status().device == device; });
    }
    // Several passes over no ports at all.
    void expect_no_ports() {
        std::this_thread::sleep_for(6 * test_period);
        EXPECT_TRUE(status().inputs.empty());
        EXPECT_EQ(status().device, std::nullopt);
    }

private:
    std::shared_ptr<host::Guarded<MidiStatus>> status_ = std::make_shared<host::Guarded<MidiStatus>>();
    std::jthread thread_;
};

// Waits until a note-on of `note` reaches the engine's end of the channel.
bool engine_hears_note(testing::RunningSoundSlots& fixture, unsigned note) {
    return testing::eventually([&] {
        for (const auto& e : fixture.drain()) {
            if (const auto* on = std::get_if<ChannelNoteOn>(&e); on && on->note == note) return true;
        }
        return false;
    });
}

// Sends a note-on until the engine hears it: a port the loop has just opened may not be
// connected yet under load, and a message sent before then is lost on the way.
bool engine_hears_sent_note(testing::RunningSoundSlots& fixture, Sender& sender, std::vector<unsigned char> message) {
    return testing::eventually([&] {
        sender.send(message);
        const auto until = std::chrono::steady_clock::now() + 4 * test_period;
        while (std::chrono::steady_clock::now() < until) {
            for (const auto& e : fixture.drain()) {
                if (const auto* on = std::get_if<ChannelNoteOn>(&e); on && on->note == message[1]) return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    });
}

TEST(MidiInput, FollowsThePreferredOrFirstPortAsPortsComeAndGo) {
    testsupport::JackServer jack;
    ASSERT_TRUE(jack.running());
    testing::RunningSoundSlots fixture;
    const std::string a = Sender::port_of("KeysA"), b = Sender::port_of("KeysB");
    Sender sender_a("KeysA");
    auto sender_b = std::make_unique<Sender>("KeysB");

    MidiInputLoop loop(fixture);
    ASSERT_TRUE(loop.wait_for_device(a));
    EXPECT_EQ(loop.status().inputs, (std::vector<std::string>{a, b}));

    sender_a.send({0x90, 60, 127});
    EXPECT_TRUE(engine_hears_note(fixture, 60));
    EXPECT_TRUE(fixture.frontend->wait_for("midi-note", 1, 10s));
    EXPECT_EQ(fixture.frontend->payloads_of("midi-note").front(), R"({"note":60,"on":true,"velocity":1.0})");

    // The preferred port by exact name.
    **fixture.slots.midi_input->lock() = b;
    ASSERT_TRUE(loop.wait_for_device(b));
    EXPECT_TRUE(engine_hears_sent_note(fixture, *sender_b, {0x91, 62, 100}));

    // It goes: the first remaining port is opened; it comes back: it is taken again.
    sender_b.reset();
    ASSERT_TRUE(loop.wait_for_device(a));
    EXPECT_EQ(loop.status().inputs, (std::vector<std::string>{a}));
    sender_b = std::make_unique<Sender>("KeysB");
    ASSERT_TRUE(loop.wait_for_device(b));
    EXPECT_TRUE(engine_hears_sent_note(fixture, *sender_b, {0x90, 64, 100}));

    // Names match exactly or not at all.
    **fixture.slots.midi_input->lock() = "keysb:out";
    ASSERT_TRUE(loop.wait_for_device(a));
    **fixture.slots.midi_input->lock() = "";
    std::this_thread::sleep_for(4 * test_period);
    EXPECT_EQ(loop.status().device, a);
}

TEST(MidiInput, NoPortsIsAQuietNormalState) {
    testsupport::JackServer jack;
    ASSERT_TRUE(jack.running());
    testing::RunningSoundSlots fixture;
    ::testing::internal::CaptureStderr();
    {
        MidiInputLoop loop(fixture);
        loop.expect_no_ports();

        // A port that shows up is taken; when it goes, nothing is left open.
        auto sender = std::make_unique<Sender>("Lonely");
        ASSERT_TRUE(loop.wait_for_device(Sender::port_of("Lonely")));
        sender.reset();
        ASSERT_TRUE(loop.wait_for_device(std::nullopt));
        EXPECT_TRUE(loop.status().inputs.empty());
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(MidiInput, RunsWithoutAnyMidiSystem) {
    // No JACK server of this name, and this machine has no ALSA sequencer.
    const char* old = std::getenv("JACK_DEFAULT_SERVER");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("JACK_DEFAULT_SERVER", ("tamberline-absent-" + std::to_string(::getpid())).c_str(), 1);
    testing::RunningSoundSlots fixture;
    ::testing::internal::CaptureStderr();
    {
        MidiInputLoop loop(fixture);
        loop.expect_no_ports();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    if (saved) {
        ::setenv("JACK_DEFAULT_SERVER", saved->c_str(), 1);
    } else {
        ::unsetenv("JACK_DEFAULT_SERVER");
    }
}

TEST(MidiInput, FollowsTheJackServerAwayAndBack) {
    testing::RunningSoundSlots fixture;
    auto jack = std::make_unique<testsupport::JackServer>();
    ASSERT_TRUE(jack->running());
    const std::string name = jack->name();
    auto sender = std::make_unique<Sender>("Keys");
    MidiInputLoop loop(fixture);
    ASSERT_TRUE(loop.wait_for_device(Sender::port_of("Keys")));
    sender.reset();
    jack.reset();
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);  // the loop keeps looking for that server
    ASSERT_TRUE(loop.wait_for_device(std::nullopt));
    EXPECT_TRUE(loop.status().inputs.empty());

    // Another server: its ports are listed and played from.
    {
        testsupport::JackServer again;
        ASSERT_TRUE(again.running());
        Sender keys("Keys");
        ASSERT_TRUE(loop.wait_for_device(Sender::port_of("Keys")));
        keys.send({0x90, 67, 100});
        EXPECT_TRUE(engine_hears_note(fixture, 67));
    }
    ::unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace
}  // namespace tamberline::audio
