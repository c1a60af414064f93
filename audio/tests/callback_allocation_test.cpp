// The device callback across many buffers with every kind of event, while a reader keeps taking
// the meter locks: it never allocates, frees or waits for a lock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "audio/tests/blocking_lock_probe.hpp"
#include "audio/tests/driven_callback.hpp"
#include "audio/tests/test_sound.hpp"
#include "testsupport/alloc_counter.hpp"

namespace tamberline::audio {
namespace {

std::vector<EngineEvent> every_event_kind(int call, std::unique_ptr<engine::EngineConfig> config) {
    const auto note = static_cast<std::uint8_t>(48 + call % 24);
    const auto channel = static_cast<std::uint8_t>(call % 16);
    std::vector<EngineEvent> events;
    events.emplace_back(NoteOn{note, 0.8f});
    events.emplace_back(ChannelNoteOn{static_cast<std::uint8_t>(note + 1), 0.5f, channel, call % 2 == 0});
    events.emplace_back(ChannelExpression{0.3f, std::nullopt, channel});
    events.emplace_back(ChannelExpression{std::nullopt, 0.7f, channel});
    events.emplace_back(PolyPressure{note, 0.4f});
    events.emplace_back(ControlChange{static_cast<std::uint8_t>(call % 128), static_cast<std::uint8_t>(call % 128)});
    events.emplace_back(PitchWheel{call % 3 == 0 ? -0.5f : 0.25f});
    events.emplace_back(ChannelPressure{0.6f});
    events.emplace_back(SustainPedal{call % 4 < 2});
    events.emplace_back(NoteOff{static_cast<std::uint8_t>(note - 3)});
    events.emplace_back(ChannelNoteOff{static_cast<std::uint8_t>(note - 2), channel, call % 2 == 0});
    if (call % 50 == 0) events.emplace_back(AllNotesOff{});
    events.emplace_back(SeqTransport{call % 100 < 50});
    events.emplace_back(SetFinalGain{1.0f + 0.1f * static_cast<float>(call % 5)});
    if (config) events.emplace_back(SetConfig{std::move(config)});
    return events;
}

// Takes each meter lock in turn, as the meter and scope commands do, until stopped.
void read_meters_until_stopped(MeterBuffers& meters, std::stop_token stop) {
    const auto hold = [](auto& guarded) {
        const auto held = guarded.lock();
        for (int spin = 0; spin < 200; ++spin) std::atomic_signal_fence(std::memory_order_seq_cst);
    };
    while (!stop.stop_requested()) {
        hold(meters.osc_meter);
        hold(meters.voice_meter);
        hold(meters.peak_pair);
        hold(meters.scope_ring);
    }
}

TEST(CallbackAllocation, NoneAcrossTenThousandBuffersWithEveryEventKind) {
    {
        // The probe sees a waiting lock, and not a try.
        std::mutex mutex;
        testing::CountBlockingLocks locking;
        { const std::lock_guard held(mutex); }
        { const std::unique_lock tried(mutex, std::try_to_lock); }
        ASSERT_EQ(locking.locks(), 1u);
    }
    testing::DrivenCallback cb;
    // Voices playing a wavetable, and sounds that swap it, so that voices retire references.
    const auto init = engine::testing::init_patch_config(48000.0f);
    const engine::EngineConfig sounds[] = {
        testing::with_table(init, std::make_shared<const engine::LoadedWavetable>(testing::sine_wavetable())),
        testing::with_table(init, std::make_shared<const engine::LoadedWavetable>(testing::sine_wavetable()))};
    cb.send(SetConfig{std::make_unique<engine::EngineConfig>(sounds[0])});
    std::size_t allocations = 0, frees = 0, blocking_locks = 0, configs = 0, table_lists = 0;
    std::jthread reader([&](std::stop_token stop) { read_meters_until_stopped(*cb.meters, stop); });
    for (int call = 0; call < 10000; ++call) {
        // Built, sent and freed outside the counted stretch, as commands and the output thread do.
        auto config = call % 7 == 0 ? std::make_unique<engine::EngineConfig>(sounds[call / 7 % 2]) : nullptr;
        for (auto& event : every_event_kind(call, std::move(config))) cb.send(std::move(event));
        std::vector<float> device(64 * 2);
        {
            testsupport::CountAllocations counting;
            testing::CountBlockingLocks locking;
            audio_output_callback(cb.state, std::span<float>(device));
            allocations += counting.allocations();
            frees += counting.frees();
            blocking_locks += locking.locks();
        }
        // The output thread's part.
        while (auto item = cb.control.receiver.try_receive()) {
            if (auto* tables = std::get_if<engine::RetiredTables>(&*item)) {
                ++table_lists;
                cb.control.receiver.recycle(std::move(*tables));
            } else {
                ++configs;
            }
        }
    }
    reader.request_stop();
    reader.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_EQ(blocking_locks, 0u);
    EXPECT_EQ(configs, 10000u / 7 + 1 + 1);  // every replaced configuration came back
    EXPECT_GT(table_lists, 0u);
}

}  // namespace
}  // namespace tamberline::audio
