// Stream errors: noted on the stream's thread without printing, printed later by the output's
// thread, and only a lost device raises the flag.
#include "audio/stream_errors.hpp"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/alloc_counter.hpp"

namespace tamberline::audio {
namespace {

TEST(StreamErrors, OnlyALostDeviceRaisesTheFlagAndEachTextIsPrintedOnce) {
    StreamErrors errors(std::make_shared<std::atomic<bool>>(false));
    {
        testsupport::CountAllocations counting;
        on_stream_error(errors, StreamErrorKind::other, "underrun");
        EXPECT_EQ(counting.allocations(), 0u);
    }
    EXPECT_FALSE(errors.stream_lost->load());

    ::testing::internal::CaptureStderr();
    print_stream_errors(errors);
    print_stream_errors(errors);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tamberline: audio stream error: underrun\n");

    // A dead stream repeats its error at every call: one line, and the flag.
    on_stream_error(errors, StreamErrorKind::device_lost, "audio write error, Entity killed.");
    for (int i = 0; i < 100; ++i) on_stream_error(errors, StreamErrorKind::device_lost, "audio write error, Entity killed.");
    EXPECT_TRUE(errors.stream_lost->load());
    ::testing::internal::CaptureStderr();
    print_stream_errors(errors);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tamberline: audio stream error: audio write error, Entity killed.\n");
}

TEST(StreamErrors, ALongTextIsCutAndAFullQueueDropsTextsButNotTheFlag) {
    StreamErrors errors(std::make_shared<std::atomic<bool>>(false));
    on_stream_error(errors, StreamErrorKind::other, std::string(1000, 'x'));
    for (int i = 0; i < 100; ++i) on_stream_error(errors, StreamErrorKind::other, "again");
    on_stream_error(errors, StreamErrorKind::device_lost, "gone");
    EXPECT_TRUE(errors.stream_lost->load());
    ::testing::internal::CaptureStderr();
    print_stream_errors(errors);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(printed.starts_with("tamberline: audio stream error: " + std::string(256, 'x') + "\n")) << printed.substr(0, 300);
}

}  // namespace
}  // namespace tamberline::audio
