#pragma once
// One rendered stereo block into an interleaved device buffer, in the device's sample format.
// Samples are clamped to -1..1 here and only here; anything that is not a number reaches the
// device as silence.
#include <cstddef>
#include <cstdint>
#include <span>

namespace tamberline::audio {

float to_device_sample_f32(float s);
// s × 32768, limited to -32768..32767, truncated toward zero.
std::int16_t to_device_sample_i16(float s);
// The signed value with its top bit flipped: silence is 32768.
std::uint16_t to_device_sample_u16(float s);

template <class Sample>
Sample silent_sample();
template <>
inline float silent_sample<float>() { return 0.0f; }
template <>
inline std::int16_t silent_sample<std::int16_t>() { return 0; }
template <>
inline std::uint16_t silent_sample<std::uint16_t>() { return 32768; }

// Frame i of `device` gets left[i] and right[i] on channels 0 and 1 (their mean on a mono
// device) and silence on every further channel. Stops at the shorter of the block and the
// buffer; a trailing partial frame is left as it was. A channel count of 0 writes nothing.
void write_device_frames(std::span<float> device, std::size_t channel_count, std::span<const float> left,
                         std::span<const float> right);
void write_device_frames(std::span<std::int16_t> device, std::size_t channel_count, std::span<const float> left,
                         std::span<const float> right);
void write_device_frames(std::span<std::uint16_t> device, std::size_t channel_count, std::span<const float> left,
                         std::span<const float> right);

}  // namespace tamberline::audio
