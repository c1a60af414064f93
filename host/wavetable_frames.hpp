#pragma once
// Source frames of a wavetable before band-limiting: whole 2048-sample cycles, one after another.
#include <cstdint>
#include <span>
#include <vector>

namespace tamberline::host {

inline constexpr std::size_t WAVETABLE_FRAME_SIZE = 2048;
inline constexpr std::size_t GENERATED_FRAME_COUNT = 256;
inline constexpr float GENERATED_PEAK = 0.98f;

struct WavetableFrames {
    std::vector<float> samples;  // frame_count × WAVETABLE_FRAME_SIZE values
    std::uint64_t frame_count = 0;
};

// Scales `frame` so that its largest absolute value (NaNs ignored) becomes 0.98; a silent frame
// stays silent.
void normalize_to_generated_peak(std::span<float> frame);

}  // namespace tamberline::host
