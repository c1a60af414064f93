/*
 * Checks the audio status against sources that are missing, idle, filled by hand or poisoned. Each
 * test prepares the guarded values, reads the status and compares its fields; a source that cannot
 * be read must leave its part empty or zero instead of making the call fail.
 */
#include "audio/audio_status.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "audio/tests/fake_output_library.hpp"
#include "audio/tests/test_sound.hpp"

namespace tamberline::audio {
namespace {

// Throws while the lock is held, so that unwinding releases it. The tests rely on Guarded then
// treating the value as unusable.
template <class T>
void poison(host::Guarded<T>& guarded) {
    try {
        auto held = guarded.lock();
        throw std::runtime_error("a task failed");
    } catch (const std::runtime_error&) {
    }
}

// Starts an output on a fake mono device at 44100 Hz. Its stream has no thread, so the scope ring
// holds only what a test writes.
AudioHandle fake_output() {
    auto backend = std::make_shared<testing::FakeBackend>();
    backend->devices = {{"Speakers", {44100, 1}}};
    backend->default_device = 0;
    auto handle = start_audio(testing::fake_library(backend), std::nullopt, testing::init_patch_sound());
    EXPECT_TRUE(handle) << handle.error();
    return std::move(*handle);
}

TEST(AudioStatus, WithoutAnOutputEverythingIsZeroButTheMidiPart) {
    host::Guarded<MidiStatus> midi(MidiStatus{std::nullopt, {"Keys"}});
    host::Guarded<std::optional<AudioHandle>> live;
    const AudioStatus status = read_audio_status(midi, live);
    EXPECT_FALSE(status.running);
    EXPECT_EQ(status.device, std::nullopt);
    EXPECT_EQ(status.sampleRate, 0u);
    EXPECT_EQ(status.channels, 0u);
    EXPECT_EQ(status.frames, 0u);
    EXPECT_EQ(status.peak, 0.0f);
    EXPECT_EQ(status.midi.inputs, std::vector<std::string>{"Keys"});

    poison(midi);
    EXPECT_TRUE(read_audio_status(midi, live).midi.inputs.empty());
}

TEST(AudioStatus, ThePeakIsTheLargestNumberInTheRingUnclamped) {
    host::Guarded<MidiStatus> midi;
    host::Guarded<std::optional<AudioHandle>> live(fake_output());
    AudioStatus status = read_audio_status(midi, live);
    EXPECT_TRUE(status.running);
    EXPECT_EQ(status.device, "Speakers");
    EXPECT_EQ(status.sampleRate, 44100u);
    EXPECT_EQ(status.channels, 1u);
    EXPECT_EQ(status.frames, 0u);  // nothing played yet
    EXPECT_EQ(status.peak, 0.0f);

    MeterBuffers& meters = *(**live.lock())->meters;
    {
        auto ring = meters.scope_ring.lock();
        (**ring)[3] = std::numeric_limits<float>::quiet_NaN();
        (**ring)[10] = -1.5f;
        (**ring)[11] = 0.75f;
    }
    // The NaN is ignored and the sign dropped: of NaN, -1.5 and 0.75 the peak is 1.5, although
    // that is above full scale.
    EXPECT_EQ(read_audio_status(midi, live).peak, 1.5f);

    poison(meters.scope_ring);
    status = read_audio_status(midi, live);
    EXPECT_TRUE(status.running);
    // A poisoned ring costs only the peak; a poisoned handle, as below, makes the output count as
    // not running.
    EXPECT_EQ(status.peak, 0.0f);

    poison(live);
    EXPECT_FALSE(read_audio_status(midi, live).running);
}

}  // namespace
}  // namespace tamberline::audio
