// Live output against a private PulseAudio server with null sinks, and against the fake library
// for what a real server cannot do.
#include "audio/live_output.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "audio/audio_status.hpp"
#include "audio/pulse_output_library.hpp"
#include "audio/system_output_library.hpp"
#include "audio/tests/fake_output_library.hpp"
#include "audio/tests/observed_library.hpp"
#include "audio/tests/recorded_signal.hpp"
#include "audio/tests/test_sound.hpp"
#include "testsupport/pulse_server.hpp"

namespace tamberline::audio {
namespace {

using namespace std::chrono_literals;
using testsupport::PulseServer;

// Polls the predicate every 5 ms on the calling thread. The predicate is tested before the clock,
// so it runs at least once even with a timeout of zero, and a result that turns true just after
// the deadline still counts. Side effects in the predicate repeat with each poll; the test of
// freed wavetables relies on that to keep the fake device going.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds timeout = 5s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

using testing::left_frequency;

TEST(LiveOutput, ANoteOnTheDefaultDeviceSoundsAtItsPitchAndShowsInTheStatus) {
    PulseServer server;
    ASSERT_TRUE(server.running());
    auto recording = server.record();
    auto started = start_audio(std::nullopt, testing::init_patch_sound());
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(started->stream_device, "TestSink");
    EXPECT_EQ(started->stream_rate, 48000u);
    EXPECT_EQ(started->stream_channels, 2u);

    EXPECT_TRUE(started->event_tx.send(NoteOn{69, 0.8f}));  // A4
    host::Guarded<MidiStatus> midi(MidiStatus{"Keys", {"Keys", "Pads"}});
    // The handle moves into the guarded slot because read_audio_status takes it from there. From
    // here on started holds only a moved-from handle, so the stream must be reached through live.
    host::Guarded<std::optional<AudioHandle>> live(std::move(*started));
    // At 48000 Hz, 800 ms are 38400 frames. The check below asks for more than 24000, half a
    // second, which leaves about 300 ms for the stream to get going.
    std::this_thread::sleep_for(800ms);
    // The status is read while the note still sounds, as no note-off is sent; the peak would
    // otherwise say little.
    const AudioStatus status = read_audio_status(midi, live);
    const auto played = recording.stop();

    EXPECT_TRUE(status.running);
    EXPECT_EQ(status.device, "TestSink");
    EXPECT_EQ(status.sampleRate, 48000u);
    EXPECT_EQ(status.channels, 2u);
    EXPECT_GT(status.frames, 24000u);
    EXPECT_GT(status.peak, 0.1f);
    EXPECT_EQ(status.midi.device, "Keys");
    EXPECT_EQ(status.midi.inputs, (std::vector<std::string>{"Keys", "Pads"}));
    EXPECT_NEAR(left_frequency(played, 48000.0), 440.0, 1.0);
}

TEST(LiveOutput, StartsOnADeviceByItsExactNameOnly) {
    PulseServer server;
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.load_null_sink("other_sink", "OtherSink"));
    auto handle = start_audio("OtherSink", testing::init_patch_sound());
    ASSERT_TRUE(handle) << handle.error();
    EXPECT_EQ(handle->stream_device, "OtherSink");
    auto recording = server.record("other_sink");  // the sink only runs once something plays
    // Note 81 lies twelve semitones above note 69, so its pitch is 2 × 440 = 880 Hz. The tolerance
    // doubles along with the frequency.
    EXPECT_TRUE(handle->event_tx.send(NoteOn{81, 0.8f}));  // A5
    std::this_thread::sleep_for(600ms);
    EXPECT_NEAR(left_frequency(recording.stop(), 48000.0), 880.0, 2.0);

    // This name differs from the existing sink only in its letter case. A named device that is not
    // found is an error and does not fall back to the default one, even though a default sink
    // exists here.
    EXPECT_EQ(start_audio("othersink", testing::init_patch_sound()).error(), "audio output not found: othersink");
    EXPECT_EQ(start_audio("NoSuchSink", testing::init_patch_sound()).error(), "audio output not found: NoSuchSink");
}

// A server whose last sink is gone has no default sink; listing its devices must not crash.
TEST(LiveOutput, AServerWithoutSinksHasNoDevice) {
    PulseServer server;
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.unload_module(server.first_sink_module()));
    EXPECT_EQ(start_audio(std::nullopt, testing::init_patch_sound()).error(), "no audio output device found");
    EXPECT_EQ(start_audio("TestSink", testing::init_patch_sound()).error(), "audio output not found: TestSink");
    // The same server gets a sink again: the two failed starts must leave nothing behind that
    // keeps a later one from working.
    ASSERT_TRUE(server.load_null_sink("back_sink", "BackSink"));
    const auto started = start_audio(std::nullopt, testing::init_patch_sound());
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(started->stream_device, "BackSink");
}

TEST(LiveOutput, WithoutAServerTheStartFails) {
    PulseServer server;
    ASSERT_TRUE(server.running());
    server.kill_server();
    const auto started = start_audio(std::nullopt, testing::init_patch_sound());
    ASSERT_FALSE(started);
    // An unreachable server gives the same text as a server without sinks, so a caller cannot tell
    // the two apart by the error.
    EXPECT_EQ(started.error(), "no audio output device found");
}

// Once a stream is closed no callback of it runs or is left, events find nobody, and the callback
// never allocated or freed on the stream's thread.
void expect_closed_for_good(const testing::CallbackObservations& seen, const EventSender& sender) {
    EXPECT_FALSE(seen.callback_alive);
    // The count is sampled and compared again after 100 ms. That is many times a buffer of about
    // ten milliseconds, so a callback that still ran would have moved it.
    const long fills = seen.fills;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(seen.fills, fills);
    EXPECT_FALSE(sender.send(NoteOn{60, 1.0f}));
    EXPECT_EQ(seen.allocations, 0);
    EXPECT_EQ(seen.frees, 0);
}

TEST(LiveOutput, StopReturnsOnlyOnceNoCallbackCanRun) {
    PulseServer server;
    ASSERT_TRUE(server.running());
    auto seen = std::make_shared<testing::CallbackObservations>();
    auto handle = start_audio(testing::observed(make_system_output_library, seen), std::nullopt, testing::init_patch_sound());
    ASSERT_TRUE(handle) << handle.error();
    // Waiting for more than ten fills makes the stop meet a callback that is really running. A
    // stop straight after the start could pass without one having run at all.
    ASSERT_TRUE(eventually([&] { return seen->fills > 10; }));
    // The sender is copied before the stop, so the later check does not depend on what stop_audio
    // leaves in the handle.
    const EventSender sender = handle->event_tx;
    stop_audio(*handle);
    // There is no polling between the stop and this check: the callback must be gone by the time
    // stop_audio returns.
    expect_closed_for_good(*seen, sender);
}

TEST(LiveOutput, ALostDeviceIsFlaggedItsStreamClosedAndNothingFreedOnItsThread) {
    PulseServer server;
    ASSERT_TRUE(server.running());
    auto seen = std::make_shared<testing::CallbackObservations>();
    ::testing::internal::CaptureStderr();
    auto handle = start_audio(testing::observed(make_system_output_library, seen), std::nullopt, testing::init_patch_sound());
    ASSERT_TRUE(handle) << handle.error();
    // A sounding note gives the callback voices to look after when the device disappears, so the
    // check for frees on its thread covers them too.
    EXPECT_TRUE(handle->event_tx.send(NoteOn{69, 1.0f}));
    ASSERT_TRUE(eventually([&] { return seen->fills > 20; }));
    // The flag must be down before the sink goes, so that the change seen below can only come from
    // the loss.
    EXPECT_FALSE(handle->stream_lost());

    // Only the sink's module is unloaded and the server stays up, so PulseAudio kills the stream
    // on it. "Entity killed", looked for below, is the library's own text for that.
    ASSERT_TRUE(server.unload_module(server.first_sink_module()));
    EXPECT_TRUE(eventually([&] { return handle->stream_lost(); }));
    // The output's thread closes the dead stream: the callback stops spinning and is released.
    EXPECT_TRUE(eventually([&] { return !seen->callback_alive; }, 1s));
    expect_closed_for_good(*seen, handle->event_tx);

    // Stopping a handle whose stream is already closed must still return. Standard error is
    // collected only afterwards, so a message printed during the stop would count against the
    // single line allowed.
    stop_audio(*handle);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("tamberline: audio stream error: Entity killed"), std::string::npos) << errors;
    // One line for the loss, not one per spin of the dead stream.
    EXPECT_EQ(errors.find("tamberline: audio stream error:"), errors.rfind("tamberline: audio stream error:")) << errors;
}

// The server keeps the small buffer asked for and says so; a machine that cannot keep up makes
// the buffer grow by itself after a few underruns, and each underrun is counted.
TEST(LiveOutput, TheServerKeepsAboutTenMillisecondsAndRepeatedUnderrunsGrowIt) {
    PulseServer server;
    ASSERT_TRUE(server.running());
    auto seen = std::make_shared<testing::CallbackObservations>();
    auto handle = start_audio(testing::observed(make_system_output_library, seen), std::nullopt, testing::init_patch_sound());
    ASSERT_TRUE(handle) << handle.error();
    const StreamTiming& timing = handle->meters->stream_timing;
    // Without this wait the upper limit on the latency below could be met by a plain zero from
    // before the first measurement.
    ASSERT_TRUE(eventually([&] { return timing.latency_us.load() > 0; }));
    // A busy machine may have grown the buffer already: the stalls below must grow it further.
    const std::uint32_t raises_before = timing.buffer_raises.load();
    const std::uint32_t granted = timing.buffer_us.load();
    EXPECT_GE(granted, 5000u);
    if (raises_before == 0) {  // else this machine was too busy for it already
        EXPECT_LE(granted, 12000u);
        EXPECT_LT(timing.latency_us.load(), 12000u);
    }

    // The values to compare with were read before the stalls are asked for. Sixteen stalls leave
    // room for the three further underruns waited for below, even if one is counted before
    // underruns_before is read.
    seen->stalls = 16;
    const std::uint32_t underruns_before = timing.underruns.load();
    // A machine that was busy enough to grow the buffer to its largest already has nothing left to grow:
    // each raise asks for one target more, whatever the server then grants.
    const auto largest_us = static_cast<std::uint32_t>(pulse_largest_buffer.count());
    // Dividing two durations gives a plain number. If the largest buffer were four targets long,
    // this would be 4 - 1 = 3, since the stream begins with one target and each raise adds
    // another.
    const auto most_raises = static_cast<std::uint32_t>(pulse_largest_buffer / pulse_target_buffer - 1);
    // A grant within 1 ms of the largest buffer counts as full. The second condition covers a
    // server that granted less than was asked, where the size alone would not show that the raises
    // are used up. In both cases only the counting of underruns and the absence of allocations can
    // still be checked.
    if (granted + 1000 >= largest_us || raises_before >= most_raises) {
        EXPECT_TRUE(eventually([&] { return timing.underruns.load() >= underruns_before + 3; }));
        EXPECT_EQ(seen->allocations, 0);
        return;
    }
    ASSERT_TRUE(eventually([&] { return timing.buffer_raises.load() > raises_before; }))
        << timing.underruns.load() << " underruns, " << raises_before << " raises before the stalls, " << granted
        << " us granted";
    EXPECT_GE(timing.underruns.load(), 3u);
    // The count of raises and the granted size are separate values, and the size may be updated
    // later than the count, so it is waited for rather than read once.
    EXPECT_TRUE(eventually([&] { return timing.buffer_us.load() > granted; })) << timing.buffer_us.load();
    EXPECT_EQ(seen->allocations, 0);
}

// The default of 44100 Hz and six channels differs from the stereo 48000 Hz of the real server
// tests, so a handle that shows these numbers must have taken them from the device. The test keeps
// its own pointer to the backend to read its counters after the library is gone.
std::shared_ptr<testing::FakeBackend> one_fake_device(DeviceFormat format = {44100, 6}) {
    auto backend = std::make_shared<testing::FakeBackend>();
    backend->devices = {{"Speakers", format}};
    backend->default_device = 0;
    return backend;
}

TEST(LiveOutput, AFreshHandleShowsItsStreamAndEmptyMeters) {
    auto backend = one_fake_device();
    auto handle = start_audio(testing::fake_library(backend), std::nullopt, testing::init_patch_sound());
    ASSERT_TRUE(handle) << handle.error();
    EXPECT_EQ(handle->stream_device, "Speakers");
    EXPECT_EQ(handle->stream_rate, 44100u);
    EXPECT_EQ(handle->stream_channels, 6u);
    const MeterBuffers& m = *handle->meters;
    // No buffer is filled in this test, so the meters still hold their starting values. For
    // seq_steps that is a word with all 64 bits set, not zero.
    EXPECT_EQ(m.seq_steps.load(), ~std::uint64_t{0});
    EXPECT_EQ(m.scope_frames.load(), 0u);
    EXPECT_EQ(m.voice_meter_len.load(), 0u);
    EXPECT_FALSE(handle->stream_lost());
    EXPECT_EQ(**handle->meters->osc_meter.lock(), (std::array<float, osc_meter_size>{}));
    EXPECT_EQ(**handle->meters->voice_meter.lock(), (std::array<float, voice_meter_size>{}));
    EXPECT_EQ(**handle->meters->peak_pair.lock(), (std::pair<float, float>{}));
}

TEST(LiveOutput, AFailedStartAnswersTheThreadsTextAfterTheThreadEnded) {
    auto refused = one_fake_device();
    refused->open_error = "device busy";
    EXPECT_EQ(start_audio(testing::fake_library(refused), std::nullopt, testing::init_patch_sound()).error(),
              "could not open the output stream: device busy");
    // Read without waiting: start_audio may answer a failure only after its thread has ended.
    EXPECT_EQ(refused->libraries_alive, 0);  // the thread has let go of everything

    auto silent = one_fake_device();
    silent->start_error = "no clock";
    EXPECT_EQ(start_audio(testing::fake_library(silent), std::nullopt, testing::init_patch_sound()).error(),
              "could not start playback: no clock");
    // Here the open succeeded and only the start of playback failed, so there is a stream that has
    // to be closed, once, before the error is returned.
    EXPECT_EQ(silent->streams_closed, 1);
    EXPECT_EQ(silent->libraries_alive, 0);

    auto unsupported = one_fake_device({48000, 2, SampleFormat::i32});
    EXPECT_EQ(start_audio(testing::fake_library(unsupported), std::nullopt, testing::init_patch_sound()).error(),
              "unsupported output sample format: I32");
}

TEST(LiveOutput, ADeviceThatOpensTooLateIsGivenUpAndClosedWhenItOpens) {
    auto backend = one_fake_device();
    backend->hold_open = true;
    const auto began = std::chrono::steady_clock::now();
    const auto started = start_audio(testing::fake_library(backend), std::nullopt, testing::init_patch_sound());
    const auto waited = std::chrono::steady_clock::now() - began;
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "the audio device did not start in time");
    // The lower limit shows that the whole deadline was waited out. The extra second above it
    // allows for a slow machine.
    EXPECT_GE(waited, audio_start_deadline);
    EXPECT_LT(waited, audio_start_deadline + 1s);

    // The caller has its error and no handle by now. Once the open is let through, the output's
    // thread has to close the late stream and let go of the library by itself.
    backend->release_open();
    EXPECT_TRUE(backend->wait_until([&] {
        return backend->streams_opened == 1 && backend->streams_closed == 1 && backend->libraries_alive == 0;
    }));
}

// Wavetables whose release says which thread freed them, and in what order.
struct FreedTables {
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> freed;
    // The deleter keeps a pointer to this object, so a FreedTables must outlive the tables it
    // made. The test below declares it first, which destroys it last.
    engine::SharedWavetable make(int index) {
        return engine::SharedWavetable(new engine::LoadedWavetable(testing::sine_wavetable()),
                                       [this, index](const engine::LoadedWavetable* t) {
            // A Linux thread name has room for 15 characters and a terminator. "tamberline-audio"
            // has 16, which is why the expected name below ends in "audi".
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            // Releases run on the output's thread while the test reads the list, so both sides
            // take this mutex.
            std::lock_guard held(mutex);
            freed.emplace_back(index, name);
            delete t;
        });
    }
};

// Replaced configurations, and the tables the sounding voice held, are freed on "tamberline-audio".
TEST(LiveOutput, ReplacedConfigurationsAndTheirTablesAreFreedOnTheOutputThreadInOrder) {
    FreedTables tables;
    auto backend = one_fake_device({48000, 2});
    OutputSound sound{[&](float rate) { return testing::with_table(engine::testing::init_patch_config(rate), tables.make(0)); },
                      1.0f};
    auto handle = start_audio(testing::fake_library(backend), std::nullopt, sound);
    ASSERT_TRUE(handle) << handle.error();
    // The note starts with table 0, so the voice may still hold that table after its configuration
    // has been replaced.
    ASSERT_TRUE(handle->event_tx.send(NoteOn{69, 1.0f}));
    backend->fill<float>(512, 2);
    for (int i = 1; i <= 4; ++i) {
        auto config = testing::with_table(engine::testing::init_patch_config(48000.0f), tables.make(i));
        ASSERT_TRUE(handle->event_tx.send(SetConfig{std::make_unique<engine::EngineConfig>(std::move(config))}));
        // Filling a buffer after each send lets the callback take up one configuration before the
        // next arrives, which fixes the order in which they are replaced.
        backend->fill<float>(256, 2);
    }
    // The device goes on asking for buffers; wavetable lists go round as the thread frees them.
    ASSERT_TRUE(eventually([&] {
        // The fill comes before the lock because the deleter takes the same mutex: a table
        // released on this thread during the fill would otherwise lock it twice.
        backend->fill<float>(256, 2);
        std::lock_guard held(tables.mutex);
        // Five tables were made, 0 to 4. Table 4 belongs to the configuration still in use, so
        // only four can be freed while the stream is open.
        return tables.freed.size() == 4;
    }));
    // This lock is declared after the handle and so is given up before the handle is destroyed;
    // the deleter of table 4 needs the mutex then.
    std::lock_guard held(tables.mutex);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tables.freed[static_cast<std::size_t>(i)], (std::pair<int, std::string>{i, "tamberline-audi"}));
}

}  // namespace
}  // namespace tamberline::audio
