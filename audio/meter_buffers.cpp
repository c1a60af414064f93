/*
 * Keeps stereo frames as left/right pairs in a ring where frame number f sits in slot f %
 * capacity. The writer's running frame count is therefore also the reader's starting point,
 * provided it grows by what each write returned.
 */
#include "audio/meter_buffers.hpp"

#include <algorithm>

namespace tamberline::audio {

std::size_t write_scope_ring(std::span<float> ring, std::uint64_t frames_so_far, std::span<const float> left,
                             std::span<const float> right) {
    const std::size_t capacity = ring.size() / 2;
    if (capacity == 0) return 0;
    const std::size_t frames = std::min(left.size(), right.size());
    // A block longer than the ring keeps its tail. With capacity 4, a count of 5 and 6 frames,
    // frames 2 to 5 land in slots 1, 2, 3, 0.
    const std::size_t n = std::min(capacity, frames);
    const std::size_t start = static_cast<std::size_t>(frames_so_far % capacity);
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t at = (start + j) % capacity;
        ring[2 * at] = left[frames - n + j];
        ring[2 * at + 1] = right[frames - n + j];
    }
    return n;
}

std::vector<float> unroll_scope_ring(std::span<const float> ring, std::uint64_t counter) {
    std::vector<float> out;
    if (ring.size() < 2) return out;
    const std::size_t capacity = ring.size() / 2;
    const std::size_t start = static_cast<std::size_t>(counter % capacity);
    out.reserve(2 * capacity);
    for (std::size_t j = 0; j < capacity; ++j) {
        const std::size_t at = (start + j) % capacity;
        out.push_back(ring[2 * at]);
        out.push_back(ring[2 * at + 1]);
    }
    return out;
}

}  // namespace tamberline::audio
