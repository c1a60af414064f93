/*
 * Takes one snapshot for the front end's poll. The MIDI status is copied and its lock let go
 * before the live output's lock is taken. Without an output the other fields keep their defaults;
 * with one, the handle is read under its lock while the meters may go on changing, so the figures
 * need not belong to the same device buffer.
 */
#include "audio/audio_status.hpp"

#include <cmath>

namespace tamberline::audio {

namespace {

// An empty ring gives 0, and NaN samples are passed over.
float ring_peak(std::span<const float> ring) {
    float peak = 0.0f;
    for (float v : ring)
        if (!std::isnan(v)) peak = std::max(peak, std::fabs(v));
    return peak;
}

}  // namespace

AudioStatus read_audio_status(host::Guarded<MidiStatus>& midi_status, host::Guarded<std::optional<AudioHandle>>& live_audio) {
    AudioStatus status;
    if (auto midi = midi_status.lock()) status.midi = **midi;

    auto live = live_audio.lock();
    if (!live || !**live || !(**live)->meters) return status;
    const AudioHandle& handle = ***live;
    status.frames = handle.meters->scope_frames.load(std::memory_order_relaxed);
    if (auto ring = handle.meters->scope_ring.lock()) status.peak = ring_peak(**ring);
    status.running = true;
    status.device = handle.stream_device;
    status.sampleRate = handle.stream_rate;
    status.channels = handle.stream_channels;
    const StreamTiming& timing = handle.meters->stream_timing;
    // Kept in microseconds: 5,333 reads as 5.333 ms.
    status.latencyMs = static_cast<float>(timing.latency_us.load(std::memory_order_relaxed)) / 1000.0f;
    status.bufferMs = static_cast<float>(timing.buffer_us.load(std::memory_order_relaxed)) / 1000.0f;
    status.underruns = timing.underruns.load(std::memory_order_relaxed);
    status.bufferRaises = timing.buffer_raises.load(std::memory_order_relaxed);
    return status;
}

}  // namespace tamberline::audio
