#pragma once
// What a running stream tells about its timing: the latency its server reports, the buffer it
// keeps, and the underruns it met. Written by the stream's library threads, read by the status.
#include <atomic>
#include <cstdint>

namespace tamberline::audio {

struct StreamTiming {
    std::atomic<std::uint32_t> latency_us{0};  // key to sound at the device; 0 until known
    std::atomic<std::uint32_t> buffer_us{0};   // the stream's own buffer as the server granted it
    std::atomic<std::uint64_t> underruns{0};
    std::atomic<std::uint32_t> buffer_raises{0};  // times the buffer grew after repeated underruns
};

}  // namespace tamberline::audio
