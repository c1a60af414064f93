/*
 * Checks the stereo scope ring and the event queue that several threads send into. The ring tests
 * store left and right blocks as interleaved frames with write_scope_ring, which returns how many
 * frames it kept, and pass the running frame count to unroll_scope_ring to get them back in order
 * of time. The channel test joins its senders before it drains the queue, so an empty answer means
 * the end, and then destroys the receiver to see that sending fails.
 */
#include "audio/event_channel.hpp"
#include "audio/meter_buffers.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tamberline::audio {
namespace {

TEST(ScopeRing, UnrollsOldestFirst) {
    std::vector<float> ring(2 * scope_ring_frames, 0.0f);
    EXPECT_EQ(unroll_scope_ring(ring, 0), ring);

    std::vector<float> left(100), right(100);
    for (int i = 0; i < 100; ++i) {
        left[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
        right[static_cast<std::size_t>(i)] = -static_cast<float>(i + 1);
    }
    EXPECT_EQ(write_scope_ring(ring, 0, left, right), 100u);
    const auto unrolled = unroll_scope_ring(ring, 100);
    ASSERT_EQ(unrolled.size(), 2 * scope_ring_frames);
    EXPECT_EQ(unrolled[0], 0.0f);                            // not yet written frames first
    EXPECT_EQ(unrolled[2 * (scope_ring_frames - 100)], 1.0f);  // then the oldest written one
    EXPECT_EQ(unrolled[2 * scope_ring_frames - 2], 100.0f);    // the newest last
    EXPECT_EQ(unrolled[2 * scope_ring_frames - 1], -100.0f);

    // With the counter at 3 × 8192 + 5 unrolling starts at ring frame 5.
    for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<float>(i / 2);
    // The samples hold their frame numbers, so the first value tells where unrolling began.
    EXPECT_EQ(unroll_scope_ring(ring, 3 * scope_ring_frames + 5)[0], 5.0f);
    // One sample is less than a stereo frame, so the result is empty.
    EXPECT_TRUE(unroll_scope_ring(std::vector<float>(1), 0).empty());
}

TEST(ScopeRing, ABlockLongerThanTheRingKeepsItsNewestFrames) {
    std::vector<float> ring(8, 0.0f);  // four frames
    std::vector<float> left = {1, 2, 3, 4, 5, 6}, right = {1, 2, 3, 4, 5, 6};
    // Of six frames the last four are kept. They are stored from frame 2 on and wrap, giving 5, 6,
    // 3, 4; the count becomes 2 + 4 = 6, and 6 mod 4 starts the reading at the 3.
    EXPECT_EQ(write_scope_ring(ring, 2, left, right), 4u);
    EXPECT_EQ(unroll_scope_ring(ring, 6), (std::vector<float>{3, 3, 4, 4, 5, 5, 6, 6}));
}

TEST(EventChannel, KeepsOrderAcrossSendersAndStopsWhenTheReceiverGoes) {
    auto channel = EventChannel::make();
    std::vector<std::thread> senders;
    for (int s = 0; s < 4; ++s)
        senders.emplace_back([&, s] {
            for (int i = 0; i < 1000; ++i)
                ASSERT_TRUE(channel.sender.send(ControlChange{static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(i % 128)}));
        });
    for (auto& t : senders) t.join();
    int last[4] = {-1, -1, -1, -1};  // the value before 0, mod 128
    int count = 0;
    while (auto e = channel.receiver.try_receive()) {
        const auto& cc = std::get<ControlChange>(*e);
        // Each sender's values arrive in the order it sent them.
        EXPECT_EQ(cc.value, (last[cc.controller] + 1) % 128);
        last[cc.controller] = cc.value;
        ++count;
    }
    EXPECT_EQ(count, 4000);
    // 999 = 7 × 128 + 103, so 103 is the last value of each sender.
    for (int v : last) EXPECT_EQ(v, 999 % 128);

    auto config = std::make_unique<engine::EngineConfig>();
    // This configuration is not received, so it is still queued when the receiver goes.
    EXPECT_TRUE(channel.sender.send(SetConfig{std::move(config)}));
    { EventReceiver gone = std::move(channel.receiver); }
    EXPECT_FALSE(channel.sender.send(NoteOn{60, 1.0f}));
    EXPECT_FALSE(channel.sender.connected());
}

}  // namespace
}  // namespace tamberline::audio
