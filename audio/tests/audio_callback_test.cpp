/*
 * Drives the device callback without a device: a test queues events with send, renders a buffer
 * with run, then looks at the samples, the engine's state, the shared meters and the items
 * returned over the control channel. Sent events change nothing until the next run, because the
 * callback drains its queue at the start of a buffer, so all sends between two runs form one
 * batch.
 */
#include "audio/audio_callback.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "audio/sample_conversion.hpp"
#include "audio/tests/driven_callback.hpp"
#include "engine/core/layer.hpp"

namespace tamberline::audio {
namespace {

using testing::DrivenCallback;

float largest_magnitude(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

TEST(AudioCallback, AppliesEveryWaitingEventInOrderBeforeRendering) {
    DrivenCallback cb;
    cb.send(SetFinalGain{3.0f});
    cb.send(SetFinalGain{0.5f});
    cb.run(64);
    EXPECT_EQ(cb.state.engine.final_gain, 0.5f);
    cb.send(SetFinalGain{0.5f});
    cb.send(SetFinalGain{3.0f});
    cb.run(64);
    // The last event wins and its value is clamped: 3.0 ends as 2.0, and the -1.0 sent next ends
    // as 0.0.
    EXPECT_EQ(cb.state.engine.final_gain, 2.0f);
    cb.send(SetFinalGain{-1.0f});
    cb.run(0);  // an empty device buffer still takes the events
    EXPECT_EQ(cb.state.engine.final_gain, 0.0f);
    EXPECT_EQ(cb.meters->scope_frames.load(), 128u);

    // A note that starts and ends in one drain never sounds; one that starts does.
    cb.send(SetFinalGain{1.0f});
    cb.send(NoteOn{69, 1.0f});
    cb.send(AllNotesOff{});
    cb.run(256);
    EXPECT_EQ(largest_magnitude(cb.run(2048)), 0.0f);
    cb.send(NoteOn{69, 1.0f});
    cb.run(256);
    EXPECT_GT(largest_magnitude(cb.run(2048)), 0.1f);
}

TEST(AudioCallback, AControllerNumberPastTheBlockChangesNothing) {
    DrivenCallback cb;
    const auto& controllers = cb.state.engine.layers[0].config.controllers;
    cb.send(ControlChange{200, 127});  // 200 & 127 would be controller 72
    cb.run(16);
    // Compares the whole block, so a write to a wrong slot would show wherever it landed.
    EXPECT_EQ(controllers.cc, (std::array<float, 128>{}));
    cb.send(ControlChange{72, 127});
    cb.send(ControlChange{1, 64});
    cb.run(16);
    EXPECT_EQ(controllers.cc[72], 1.0f);
    // Values are scaled by 1/127, so 127 gives exactly 1.0 and 64 about 0.504. Controller 1 is
    // checked through its own field, mod_wheel.
    EXPECT_EQ(controllers.mod_wheel, 64.0f / 127.0f);
}

TEST(AudioCallback, SustainPedalDefersNoteOffsUntilItGoesUp) {
    DrivenCallback cb;
    const auto held = [&] {
        std::vector<int> notes;
        for (auto n : cb.state.engine.pedal_held_notes) notes.push_back(n);
        return notes;
    };
    // Also runs the callback, so it is what applies the events sent before it; held() is read
    // after it for that reason. The first 4096 frames, about 85 ms at 48 kHz, give a released note
    // time to fade before the next 1024 are measured.
    const auto sounding = [&] {
        cb.run(4096);
        return largest_magnitude(cb.run(1024)) > 0.01f;
    };

    // Twice the same note-off under the pedal: held once, released once.
    cb.send(NoteOn{60, 1.0f});
    cb.send(SustainPedal{true});
    cb.send(NoteOff{60});
    cb.send(NoteOff{60});
    EXPECT_TRUE(sounding());
    EXPECT_EQ(held(), std::vector<int>{60});
    cb.send(SustainPedal{false});
    EXPECT_FALSE(sounding());
    EXPECT_TRUE(held().empty());

    // A note pressed again under the pedal leaves the list and keeps sounding at pedal-up.
    cb.send(NoteOn{60, 1.0f});
    cb.send(SustainPedal{true});
    cb.send(ChannelNoteOff{60, 0, false});
    cb.send(ChannelNoteOn{60, 1.0f, 0, false});
    cb.send(SustainPedal{false});
    EXPECT_TRUE(sounding());

    // Deferred in arrival order; all-notes-off empties the list but keeps the pedal down.
    cb.send(SustainPedal{true});
    // Only note 60 has been started here, yet the note-offs for 64 and 67 are held as well: the
    // list does not ask whether a note is sounding.
    for (std::uint8_t n : {60, 64, 67}) cb.send(NoteOff{n});
    cb.run(16);
    EXPECT_EQ(held(), (std::vector<int>{60, 64, 67}));
    cb.send(AllNotesOff{});
    EXPECT_FALSE(sounding());
    EXPECT_TRUE(held().empty());
    cb.send(NoteOff{72});
    cb.run(16);
    EXPECT_EQ(held(), std::vector<int>{72});
}

TEST(AudioCallback, ReplacedConfigurationsGoBackToTheOutputThread) {
    DrivenCallback cb;
    for (const char* name : {"first", "second"}) {
        auto config = std::make_unique<engine::EngineConfig>(engine::testing::init_patch_config(48000.0f));
        config->name = name;
        cb.send(SetConfig{std::move(config)});
    }
    // Both configurations are applied in this one buffer, so two replaced ones must come back, not
    // just the one that was running before.
    cb.run(64);
    std::vector<std::string> returned;
    // std::get throws on any other kind of item, so the loop also checks that nothing but
    // configurations was returned.
    while (auto item = cb.control.receiver.try_receive())
        returned.push_back(std::get<std::unique_ptr<engine::EngineConfig>>(*item)->name);
    // The one the engine ran before, then the first of the two.
    EXPECT_EQ(returned, (std::vector<std::string>{"Engine", "first"}));

    // With the output's thread gone, the callback frees it itself.
    { ControlReceiver gone = std::move(cb.control.receiver); }
    cb.send(SetConfig{std::make_unique<engine::EngineConfig>(engine::testing::init_patch_config(48000.0f))});
    cb.run(64);
}

// The float stereo render is the reference: every format and channel layout is its conversion.
TEST(AudioCallback, EveryFormatAndChannelLayoutCarriesTheSameBlock) {
    const auto play = [](DrivenCallback& cb) {
        cb.send(NoteOn{69, 1.0f});
        cb.send(SetFinalGain{2.0f});
    };
    DrivenCallback reference;
    play(reference);
    const std::vector<float> stereo = reference.run(512);
    ASSERT_GT(largest_magnitude(stereo), 0.1f);

    for (std::size_t channels : {1u, 2u, 6u}) {
        // Each format gets a callback with its own engine, because a run moves the engine on.
        // Starting from the same state with the same events, all of them must render the
        // reference's block.
        DrivenCallback f32(channels), i16(channels), u16(channels);
        play(f32);
        play(i16);
        play(u16);
        const auto out_f32 = f32.run<float>(512);
        const auto out_i16 = i16.run<std::int16_t>(512);
        const auto out_u16 = u16.run<std::uint16_t>(512);
        for (std::size_t i = 0; i < 512; ++i) {
            // The reference can exceed full scale, so each side is clamped before the mono mix: l
            // = 1.4 and r = 0.2 must give (1.0 + 0.2) / 2 = 0.6, not 0.8.
            const float l = std::clamp(stereo[2 * i], -1.0f, 1.0f);
            const float r = std::clamp(stereo[2 * i + 1], -1.0f, 1.0f);
            for (std::size_t c = 0; c < channels; ++c) {
                // One channel gets the mean of both sides; otherwise the first two get left and
                // right and the rest stay silent, such as channels 2 to 5 of six.
                const float expected = channels == 1 ? (l + r) * 0.5f : c == 0 ? l : c == 1 ? r : 0.0f;
                const std::size_t at = i * channels + c;
                ASSERT_EQ(out_f32[at], expected) << channels << " channels, frame " << i;
                ASSERT_EQ(out_i16[at], to_device_sample_i16(expected));
                ASSERT_EQ(out_u16[at], to_device_sample_u16(expected));
            }
        }
    }
}

TEST(AudioCallback, ADeviceBufferPastTheScratchGrowsItAndFillsTheRingWithItsEnd) {
    DrivenCallback cb;
    cb.send(NoteOn{69, 1.0f});
    const auto device = cb.run(10000);
    EXPECT_EQ(cb.state.scratch_left.size(), 10000u);
    EXPECT_EQ(cb.state.scratch_right.size(), 10000u);
    // The counter counts the frames written to the ring, not those rendered: 8192 of the 10000.
    EXPECT_EQ(cb.meters->scope_frames.load(), 8192u);
    // The old scratch buffers are handed back instead of being freed in the callback, one for each
    // side, hence two.
    int outgrown = 0;
    while (auto item = cb.control.receiver.try_receive()) {
        EXPECT_EQ(std::get<std::vector<float>>(*item).size(), initial_scratch_frames);
        ++outgrown;
    }
    EXPECT_EQ(outgrown, 2);
    {
        auto ring = cb.meters->scope_ring.lock();
        const auto unrolled = unroll_scope_ring(**ring, cb.meters->scope_frames.load());
        // Frames 1808 to 9999 of the block, oldest first (the note is quiet enough not to clamp).
        ASSERT_LT(largest_magnitude(device), 1.0f);
        // The ring keeps the last 8192 frames, so the first one kept is 10000 - 8192 = 1808. A
        // stereo frame takes two samples in the device buffer, which puts the start at sample
        // 3616.
        EXPECT_TRUE(std::equal(unrolled.begin(), unrolled.end(), device.begin() + 2 * 1808));
    }
    // A smaller buffer later uses the front of the grown scratch.
    cb.run(441);
    EXPECT_EQ(cb.state.scratch_left.size(), 10000u);
    EXPECT_EQ(cb.meters->scope_frames.load(), 8192u + 441u);
}

TEST(AudioCallback, PublishesMetersAndSequencerSteps) {
    DrivenCallback cb;
    {
        // Fresh buffers: nothing shown yet.
        EXPECT_EQ(cb.meters->seq_steps.load(), no_sequencer_steps);
        EXPECT_EQ(cb.meters->voice_meter_len.load(), 0u);
        auto osc = cb.meters->osc_meter.lock();
        EXPECT_EQ(**osc, (std::array<float, osc_meter_size>{}));
    }
    cb.send(NoteOn{69, 1.0f});
    cb.run(1024);
    EXPECT_EQ(cb.meters->seq_steps.load(), no_sequencer_steps);  // the sequencer is off
    EXPECT_EQ(cb.meters->voice_meter_len.load(), 8u);            // the patch's polyphony
    {
        auto voices = cb.meters->voice_meter.lock();
        EXPECT_GT((**voices)[0], 0.0f);
        // A single note occupies the first voice, so every other slot must be exactly zero.
        EXPECT_TRUE(std::all_of((**voices).begin() + 1, (**voices).end(), [](float v) { return v == 0.0f; }));
        auto osc = cb.meters->osc_meter.lock();
        EXPECT_GT((**osc)[0], 0.0f);
        EXPECT_EQ((**osc)[1], 0.0f);
        auto peaks = cb.meters->peak_pair.lock();
        EXPECT_GT((**peaks).first, 0.0f);
        EXPECT_GT((**peaks).second, 0.0f);
    }
}

// A reader holding a buffer's lock makes the callback skip that buffer, never wait for it.
TEST(AudioCallback, SkipsABufferWhoseLockAReaderHolds) {
    enum Held { osc, voice, peak, ring };
    // One round for each buffer, with a fresh callback: the held buffer must keep its initial
    // value while the other three are published.
    for (Held held : {osc, voice, peak, ring}) {
        DrivenCallback cb;
        cb.send(NoteOn{69, 1.0f});
        std::atomic<bool> holding{false}, release{false};
        // The two flags fix the order: the lock is taken before the callback starts and is let go
        // only after the callback has returned. Without them the callback could run before the
        // reader had locked anything.
        std::thread reader([&] {
            auto hold = [&](auto& guarded) {
                auto lock = guarded.lock();
                holding = true;
                while (!release) std::this_thread::yield();
            };
            if (held == osc) hold(cb.meters->osc_meter);
            if (held == voice) hold(cb.meters->voice_meter);
            if (held == peak) hold(cb.meters->peak_pair);
            if (held == ring) hold(cb.meters->scope_ring);
        });
        while (!holding) std::this_thread::yield();
        cb.run(1024);  // returns although one lock is taken
        // The reader must let go before the checks below, which lock the same buffers and would
        // otherwise wait forever for the held one.
        release = true;
        reader.join();

        // Each check is an equality of two conditions, so it fails both when a free buffer was
        // skipped and when a held one was changed.
        EXPECT_EQ((*cb.meters->osc_meter.lock())->at(0) > 0.0f, held != osc);
        EXPECT_EQ((*cb.meters->voice_meter.lock())->at(0) > 0.0f, held != voice);
        EXPECT_EQ(cb.meters->voice_meter_len.load() == 8u, held != voice);
        EXPECT_EQ((*cb.meters->peak_pair.lock())->first > 0.0f, held != peak);
        // The frame counter stays at 0 when the ring is skipped, so it does not count frames the
        // ring never received.
        EXPECT_EQ(cb.meters->scope_frames.load() == 1024u, held != ring);
    }
}

TEST(AudioCallback, ALostDeviceGetsSilenceAndNoEventIsTaken) {
    DrivenCallback cb(2);
    cb.send(NoteOn{69, 1.0f});
    cb.run(1024);
    cb.meters->stream_lost = true;
    cb.send(SetFinalGain{0.25f});
    EXPECT_EQ(cb.run<float>(256), std::vector<float>(512, 0.0f));
    // Silence is the middle of the format's range: 0.0 for float, 32768 for unsigned 16-bit
    // samples.
    EXPECT_EQ(cb.run<std::uint16_t>(256), std::vector<std::uint16_t>(512, 32768));
    // Still the gain from before the loss, since the 0.25 was never taken from the queue.
    EXPECT_EQ(cb.state.engine.final_gain, 1.0f);
    // Only the buffer played before the loss was counted; the two silent ones did not reach the
    // scope.
    EXPECT_EQ(cb.meters->scope_frames.load(), 1024u);
}

}  // namespace
}  // namespace tamberline::audio
