#pragma once
// Mono granular pitch shifter: eight Hann-windowed grains read the recent input at `ratio`
// times its speed, each restarting at a jittered delay; the oldest grain is restarted every
// third of a grain so the grains stay spread out.
#include <array>
#include <cstdint>
#include <vector>

namespace tamberline::engine {

inline constexpr std::size_t pitch_shifter_grains = 8;

struct PitchShifter {
    std::vector<float> buffer;  // 5 N + 8 samples of input
    std::vector<float> window;  // N-point periodic Hann
    std::array<float, pitch_shifter_grains> grain_position{};
    std::array<std::int32_t, pitch_shifter_grains> grain_life{};
    std::array<std::uint64_t, pitch_shifter_grains> grain_delay{};
    std::uint64_t write_index = 0;
    std::uint64_t spawn_counter = 0;
    std::uint64_t grain_length = 0;
    std::uint64_t grain_count = pitch_shifter_grains;
    std::uint64_t spawn_interval = 0;
    std::uint64_t base_delay = 0;
    std::int32_t jitter = 0;
    float target_ratio = 1.0f;
    float ratio = 1.0f;
    std::uint32_t rng_state = 12648430;
};

// N = max(32, round(grain_ms × r / 1000)); grains at position 0, life 0, delay N.
PitchShifter new_pitch_shifter(float sample_rate, float grain_ms);

// Silences the input and restarts every grain; the generator and the ratios are kept.
void reset_pitch_shifter(PitchShifter& shifter) noexcept;

float pitch_shift(PitchShifter& shifter, float x) noexcept;

}  // namespace tamberline::engine
