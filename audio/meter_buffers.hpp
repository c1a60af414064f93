#pragma once
// What the device callback tells the rest of the program about what it plays: source and voice
// levels, output peaks, sequencer steps, an oscilloscope ring, a lost-device flag and the stream's
// timing. The callback only tries the locks, so a reader can never hold it up.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "audio/stream_timing.hpp"
#include "host/guarded.hpp"

namespace tamberline::audio {

inline constexpr std::size_t osc_meter_size = 10;
inline constexpr std::size_t voice_meter_size = 32;
inline constexpr std::size_t scope_ring_frames = 8192;
inline constexpr std::uint64_t no_sequencer_steps = ~std::uint64_t{0};  // every lane byte 255

struct MeterBuffers {
    host::Guarded<std::array<float, osc_meter_size>> osc_meter;
    host::Guarded<std::array<float, voice_meter_size>> voice_meter;
    std::atomic<std::size_t> voice_meter_len{0};
    host::Guarded<std::pair<float, float>> peak_pair;
    host::Guarded<std::vector<float>> scope_ring{std::vector<float>(2 * scope_ring_frames, 0.0f)};
    std::atomic<std::uint64_t> scope_frames{0};
    std::atomic<std::uint64_t> seq_steps{no_sequencer_steps};
    std::atomic<bool> stream_lost{false};
    StreamTiming stream_timing;
};

using SharedMeterBuffers = std::shared_ptr<MeterBuffers>;

// The last min(capacity, frames) frames of a block into the ring, oldest first; the caller holds
// the ring's lock. Returns how many frames were written (what scope_frames must grow by).
std::size_t write_scope_ring(std::span<float> ring, std::uint64_t frames_so_far, std::span<const float> left,
                             std::span<const float> right);

// The ring in time order: the oldest frame first, the newest last (zeros first until it is full).
std::vector<float> unroll_scope_ring(std::span<const float> ring, std::uint64_t counter);

}  // namespace tamberline::audio
