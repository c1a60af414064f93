// The polled commands through the dispatcher, answers compared as JSON text: without an output,
// and over an output whose buffers the test fills itself (no device callback writes them).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/tests/invoke.hpp"
#include "audio/live_output.hpp"

namespace tamberline::app {
namespace {

using testing::Answer;
using testing::error;
using testing::invoke;
using testing::ok;

// Leaves `guarded` poisoned by letting an exception pass through the scope that holds its lock.
// The throw has to come while `held` is alive; the exception is caught here, so the caller and
// locks it holds itself are not touched.
template <class T>
void poison(host::Guarded<T>& guarded) {
    try {
        auto held = guarded.lock();
        throw std::runtime_error("a task failed inside");
    } catch (const std::runtime_error&) {
    }
}

// An output as the commands see it: its stream and its buffers, with no thread behind it.
audio::AudioHandle quiet_output() {
    // The meters have to be set, since the tests reach through the pointer without a check.
    // Everything else keeps its initial value, so frames and timings read as zero.
    audio::AudioHandle handle;
    handle.stream_device = "Speakers";
    handle.stream_rate = 48000;
    handle.stream_channels = 2;
    handle.meters = std::make_shared<audio::MeterBuffers>();
    return handle;
}

// One row of a table: the arguments as JSON text and the complete answer expected.
struct Case {
    const char* command;
    const char* args;
    Answer answer;
};

void expect_answers(AppState& state, const std::vector<Case>& cases) {
    // Command and arguments are added to the message, as every row fails on the same line.
    for (const auto& c : cases) EXPECT_EQ(invoke(state, c.command, c.args), c.answer) << c.command << " " << c.args;
}

// The part shared by the errors for a bad `frames`; the reason follows it.
const char* const scope_arg_error = "invalid args `frames` for command `audio_scope`: ";

TEST(StatusCommands, WithoutAnOutputEveryAnswerIsEmpty) {
    AppState state;
    **state.midi_status->lock() = audio::MidiStatus{"Keys", {"Keys", "Pads"}};
    // MIDI status is kept apart from the output, so the device and inputs set above are answered
    // even while nothing is running. A step of 255 means that a track has none.
    expect_answers(state, {
        {"audio_status", "{}",
         ok(R"({"running":false,"device":null,"sampleRate":0,"channels":0,"frames":0,"peak":0.0,)"
            R"("midi":{"device":"Keys","inputs":["Keys","Pads"]},"latencyMs":0.0,"bufferMs":0.0,"underruns":0,"bufferRaises":0})")},
        {"meters", "{}", ok(R"({"osc":[],"voices":[],"vu":[0.0,0.0],"seq":[255,255,255,255,255,255,255,255]})")},
        {"osc_levels", "{}", ok("[]")},
        {"voice_levels", "{}", ok("[]")},
        {"master_vu", "{}", ok("[0.0,0.0]")},
        {"audio_scope", R"({"frames":4096})", ok(R"({"samples":[],"frames":0,"sampleRate":0})")},
        {"list_midi_inputs", "{}", ok(R"(["Keys","Pads"])")},
    });
}

TEST(StatusCommands, PoisonedLocksReadAsEmpty) {
    AppState state;
    **state.live_audio.lock() = quiet_output();
    poison(*state.midi_status);
    {
        // The exceptions inside `poison` are caught before `live` is released, so the lock on the
        // output itself stays good and only the three buffers are spoiled.
        auto live = state.live_audio.lock();
        auto& meters = *(**live)->meters;
        poison(meters.osc_meter);
        poison(meters.peak_pair);
        poison(meters.scope_ring);
    }
    // The output still counts as running, and its device and rate are answered because they lie
    // outside the poisoned buffers.
    expect_answers(state, {
        {"audio_status", "{}",
         ok(R"({"running":true,"device":"Speakers","sampleRate":48000,"channels":2,"frames":0,"peak":0.0,)"
            R"("midi":{"device":null,"inputs":[]},"latencyMs":0.0,"bufferMs":0.0,"underruns":0,"bufferRaises":0})")},
        {"osc_levels", "{}", ok("[]")},
        {"master_vu", "{}", ok("[0.0,0.0]")},
        {"audio_scope", "{}", ok(R"({"samples":[],"frames":0,"sampleRate":48000})")},
        {"list_midi_inputs", "{}", ok("[]")},
    });
    // Has to come last: once this lock is poisoned the whole output reads as absent, which would
    // hide the results for the single buffers.
    poison(state.live_audio);
    expect_answers(state, {
        {"audio_status", "{}",
         ok(R"({"running":false,"device":null,"sampleRate":0,"channels":0,"frames":0,"peak":0.0,)"
            R"("midi":{"device":null,"inputs":[]},"latencyMs":0.0,"bufferMs":0.0,"underruns":0,"bufferRaises":0})")},
        {"meters", "{}", ok(R"({"osc":[],"voices":[],"vu":[0.0,0.0],"seq":[255,255,255,255,255,255,255,255]})")},
    });
}

TEST(StatusCommands, MetersPassTheBuffersThrough) {
    AppState state;
    auto output = quiet_output();
    // Refers to the shared buffers, not to the handle, and so is not tied to `output`, which is
    // moved into the state below.
    auto& meters = *output.meters;
    **meters.osc_meter.lock() = {0.5f, 0.25f, 0, 0, 0, 0, 0, 0, 0, 1};
    // The values in this test are exact in binary, so their JSON text can be compared without
    // rounding.
    for (std::size_t i = 0; i < audio::voice_meter_size; ++i) (**meters.voice_meter.lock())[i] = i == 1 ? 0.5f : 0.0f;
    // Only the first five slots are in use, so the answers hold five values however many slots
    // exist.
    meters.voice_meter_len = 5;
    **meters.peak_pair.lock() = {0.75f, -0.125f};
    // One byte per track, the lowest first: 00, 01 and 02, then five bytes of ff, which read as
    // 255.
    meters.seq_steps = 0xffffffffff020100u;  // tracks 1..3 on steps 0, 1, 2
    **state.live_audio.lock() = std::move(output);

    const auto snapshot = R"({"osc":[0.5,0.25,0.0,0.0,0.0,0.0,0.0,0.0,0.0,1.0],"voices":[0.0,0.5,0.0,0.0,0.0],"vu":[0.75,-0.125],)"
                          R"("seq":[0,1,2,255,255,255,255,255]})";
    expect_answers(state, {
        {"meters", "{}", ok(snapshot)},
        {"osc_levels", "{}", ok("[0.5,0.25,0.0,0.0,0.0,0.0,0.0,0.0,0.0,1.0]")},
        {"voice_levels", "{}", ok("[0.0,0.5,0.0,0.0,0.0]")},
        {"master_vu", "{}", ok("[0.75,-0.125]")},
    });
    {
        auto live = state.live_audio.lock();
        (**live)->meters->voice_meter_len = 40;  // more than there are slots
    }
    const auto voices = nlohmann::json::parse(invoke(state, "voice_levels").text);
    // A length beyond the buffer is cut to the number of slots instead of reading past the end.
    EXPECT_EQ(voices.size(), audio::voice_meter_size);
}

TEST(StatusCommands, ScopeWindowFramesAndSince) {
    AppState state;
    auto output = quiet_output();
    {
        // Frame f of the ring holds (f, -f); 8,195 frames written, so ring frame 3 is the oldest.
        auto ring = output.meters->scope_ring.lock();
        for (std::size_t f = 0; f < audio::scope_ring_frames; ++f) {
            (**ring)[2 * f] = static_cast<float>(f);
            (**ring)[2 * f + 1] = -static_cast<float>(f);
        }
        // Counts all frames ever written, not a position in the ring: 8195 modulo 8192 gives 3,
        // the next frame to be overwritten.
        output.meters->scope_frames = 8195;
    }
    // Kept in microseconds and answered in milliseconds: 9800 becomes 9.8.
    output.meters->stream_timing.latency_us = 9800;
    output.meters->stream_timing.buffer_us = 10000;
    output.meters->stream_timing.underruns = 3;
    output.meters->stream_timing.buffer_raises = 1;
    **state.live_audio.lock() = std::move(output);

    // Whatever window is asked for, `frames` in the answer stays the total written, which a caller
    // can send back as `since`.
    auto samples = [&](const char* args) {
        const auto a = invoke(state, "audio_scope", args);
        EXPECT_TRUE(a.ok) << a.text;
        const auto j = nlohmann::json::parse(a.text);
        EXPECT_EQ(j["frames"], 8195u);
        EXPECT_EQ(j["sampleRate"], 48000u);
        return j["samples"];
    };
    const auto whole = samples("{}");
    ASSERT_EQ(whole.size(), 2 * audio::scope_ring_frames);
    // The window is unrolled from the oldest frame, 3, through 8191 and on to 0, 1 and 2, with
    // left and right interleaved.
    EXPECT_EQ(whole[0], 3.0);
    EXPECT_EQ(whole[1], -3.0);
    EXPECT_EQ(whole[whole.size() - 2], 2.0);  // the newest last

    const auto last = samples(R"({"frames":4096})");
    // 4096 frames of two samples each, counted back from the newest.
    ASSERT_EQ(last.size(), 8192u);
    EXPECT_EQ(last[last.size() - 2], 2.0);
    // More frames than the ring holds are cut to its size, and null counts as left out.
    EXPECT_EQ(samples(R"({"frames":100000})").size(), 2 * audio::scope_ring_frames);
    EXPECT_EQ(samples(R"({"frames":null,"since":null})").size(), 2 * audio::scope_ring_frames);
    EXPECT_TRUE(samples(R"({"frames":0})").empty());
    // Nothing was written after frame 8195, so there is nothing to send.
    EXPECT_TRUE(samples(R"({"since":8195})").empty());
    // `since` decides only whether to answer, not how much: one new frame brings the whole window.
    EXPECT_EQ(samples(R"({"since":8194})").size(), 2 * audio::scope_ring_frames);
    // A `since` ahead of the counter does not count as up to date; the two newest frames are sent.
    EXPECT_EQ(samples(R"({"since":9000,"frames":2})").size(), 4u);

    // The peak of 8191.0 is the largest magnitude in the ring, since `peak_pair` was never set
    // here. Negative, fractional and quoted numbers are refused with the argument's name.
    expect_answers(state, {
        {"audio_status", "{}",
         ok(R"({"running":true,"device":"Speakers","sampleRate":48000,"channels":2,"frames":8195,"peak":8191.0,)"
            R"("midi":{"device":null,"inputs":[]},"latencyMs":9.8,"bufferMs":10.0,"underruns":3,"bufferRaises":1})")},
        {"audio_scope", R"({"frames":-1})", error(std::string(scope_arg_error) + "invalid value: integer `-1`, expected u64")},
        {"audio_scope", R"({"frames":1.5})", error(std::string(scope_arg_error) + "invalid type: floating point `1.5`, expected u64")},
        {"audio_scope", R"({"since":"1"})",
         error("invalid args `since` for command `audio_scope`: invalid type: string \"1\", expected u64")},
    });
}

}  // namespace
}  // namespace tamberline::app
