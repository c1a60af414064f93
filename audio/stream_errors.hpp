#pragma once
// What a stream's error callback owns: the output's lost-device flag, and room for error texts
// that it must not print on the stream's thread. The output's own thread prints them. The
// stream's timing figures travel beside them.
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>

#include "audio/lock_free_queue.hpp"
#include "audio/stream_timing.hpp"

namespace tamberline::audio {

enum class StreamErrorKind {
    device_lost,  // the device is gone: the stream will never play again
    other,
};

struct StreamErrorText {
    std::array<char, 256> text{};  // longer texts are cut
    std::size_t length = 0;
};

struct StreamErrors {
    explicit StreamErrors(std::shared_ptr<std::atomic<bool>> lost,
                          std::shared_ptr<StreamTiming> timing_shared = std::make_shared<StreamTiming>())
        : stream_lost(std::move(lost)), timing(std::move(timing_shared)) {}
    std::shared_ptr<std::atomic<bool>> stream_lost;
    std::shared_ptr<StreamTiming> timing;
    LockFreeQueue<StreamErrorText> unprinted{32};
};

// On the stream's thread: raises the lost flag for a lost device and keeps the text for printing.
// Once the device is lost, further texts are dropped (a dead stream repeats its error every call).
// Never allocates, locks or waits.
void on_stream_error(StreamErrors& errors, StreamErrorKind kind, std::string_view text);

// On the output's thread: one line "tamberline: audio stream error: {}" per waiting text.
void print_stream_errors(StreamErrors& errors);

}  // namespace tamberline::audio
