#pragma once
// 16-bit stereo PCM WAV images: the fixed 44-byte header and interleaved samples.
#include <cstdint>
#include <span>
#include <vector>

namespace tamberline::host {

// Clamped to ±1, scaled by 32767 and truncated; NaN is 0. Full scale gives ±32767, never −32768.
std::int16_t pcm16_from_float(float sample);

// The whole file image; left and right must be of equal length.
std::vector<char> pcm16_stereo_wav(std::span<const float> left, std::span<const float> right, std::uint32_t rate);

}  // namespace tamberline::host
