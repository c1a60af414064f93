/*
 * Turns separate left and right float blocks into interleaved device frames. The three public
 * overloads differ only in the encoder they hand to one shared template, which does the clamping,
 * mono mixing and channel layout. The encoders clamp again, so they also hold when called on their
 * own.
 */
#include "audio/sample_conversion.hpp"

#include <algorithm>
#include <cmath>

namespace tamberline::audio {

namespace {

// -1..1, and 0 for anything that is not finite (a NaN would otherwise pass every comparison).
float clamp_unit(float s) { return std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f; }

template <class Sample, class Encode>
void write_frames(std::span<Sample> device, std::size_t channel_count, std::span<const float> left,
                  std::span<const float> right, Encode encode) {
    // Must come before the division below, which would otherwise divide by zero.
    if (channel_count == 0) return;
    // Rounds down to whole frames: 7 samples at 2 channels give 3 frames.
    const std::size_t frames = std::min({device.size() / channel_count, left.size(), right.size()});
    const Sample silence = silent_sample<Sample>();
    for (std::size_t i = 0; i < frames; ++i) {
        Sample* frame = device.data() + i * channel_count;
        const float l = clamp_unit(left[i]);
        const float r = clamp_unit(right[i]);
        if (channel_count == 1) {
            // Both sides are already clamped, so 3.0 and 0.0 mix to 0.5, not 1.0.
            frame[0] = encode((l + r) * 0.5f);
            continue;
        }
        frame[0] = encode(l);
        frame[1] = encode(r);
        for (std::size_t c = 2; c < channel_count; ++c) frame[c] = silence;
    }
}

}  // namespace

float to_device_sample_f32(float s) { return clamp_unit(s); }

std::int16_t to_device_sample_i16(float s) {
    // Full scale 1.0 gives 32768, one above the largest int16, and casting that would be
    // undefined; it becomes 32767.
    const float scaled = std::clamp(clamp_unit(s) * 32768.0f, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>(scaled);  // the cast truncates toward zero
}

std::uint16_t to_device_sample_u16(float s) {
    // Works on the bit pattern: -32768 becomes 0, and 32767 becomes 65535.
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(to_device_sample_i16(s)) ^ 0x8000u);
}

void write_device_frames(std::span<float> device, std::size_t channel_count, std::span<const float> left,
                         std::span<const float> right) {
    write_frames(device, channel_count, left, right, to_device_sample_f32);
}

void write_device_frames(std::span<std::int16_t> device, std::size_t channel_count, std::span<const float> left,
                         std::span<const float> right) {
    write_frames(device, channel_count, left, right, to_device_sample_i16);
}

void write_device_frames(std::span<std::uint16_t> device, std::size_t channel_count, std::span<const float> left,
                         std::span<const float> right) {
    write_frames(device, channel_count, left, right, to_device_sample_u16);
}

}  // namespace tamberline::audio
