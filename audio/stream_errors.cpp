/*
 * Carries error texts from the stream's thread to stderr through a queue of fixed-size copies, so
 * that the callback side neither allocates nor prints.
 */
#include "audio/stream_errors.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tamberline::audio {

void on_stream_error(StreamErrors& errors, StreamErrorKind kind, std::string_view text) {
    if (errors.stream_lost->load(std::memory_order_acquire)) return;
    StreamErrorText copy;
    copy.length = std::min(text.size(), copy.text.size());
    std::copy_n(text.data(), copy.length, copy.text.data());
    errors.unprinted.try_push(copy);  // a full queue drops the text, never the flag
    // Raised after the push, so the text of the loss itself is offered before the check at the top
    // starts dropping texts.
    if (kind == StreamErrorKind::device_lost) errors.stream_lost->store(true, std::memory_order_release);
}

void print_stream_errors(StreamErrors& errors) {
    while (auto pending = errors.unprinted.try_pop()) {
        std::string line = "tamberline: audio stream error: ";
        line.append(pending->text.data(), pending->length);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

}  // namespace tamberline::audio
