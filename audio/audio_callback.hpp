#pragma once
// The device callback: once per device buffer it applies the waiting engine events, renders one
// stereo block, publishes meters and the scope ring, and writes the block into the device buffer.
// It never waits, locks, logs or throws, and it frees and allocates nothing, except that a device
// buffer longer than any before it grows the scratch blocks (the old ones go back for freeing).
// Wavetables the engine's voices let go of leave the same way as replaced configurations.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "audio/control_channel.hpp"
#include "audio/event_channel.hpp"
#include "audio/meter_buffers.hpp"
#include "engine/core/engine.hpp"

namespace tamberline::audio {

inline constexpr std::size_t initial_scratch_frames = 8192;

// Owned by the stream for its whole life and touched only on the stream's thread. The sustain
// pedal's deferred note-offs are kept by the engine itself.
struct AudioCallbackState {
    EventReceiver event_rx;
    CallbackControlSender control_tx;
    SharedMeterBuffers meters;
    engine::Engine engine;
    std::vector<float> scratch_left = std::vector<float>(initial_scratch_frames, 0.0f);
    std::vector<float> scratch_right = std::vector<float>(initial_scratch_frames, 0.0f);
    std::size_t channel_count = 2;
    std::optional<engine::RetiredTables> spare_tables;  // traded for the engine's full list
};

// One device buffer of interleaved samples in each of the three sample formats.
void audio_output_callback(AudioCallbackState& state, std::span<float> device);
void audio_output_callback(AudioCallbackState& state, std::span<std::int16_t> device);
void audio_output_callback(AudioCallbackState& state, std::span<std::uint16_t> device);

}  // namespace tamberline::audio
