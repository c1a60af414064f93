#pragma once
// Stereo lookahead peak limiter with a fixed ceiling just below full scale: the last stage of
// every block. One gain for both channels, instant attack, 80 ms recovery.
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace tamberline::engine {

inline constexpr float limiter_ceiling = 0.89125097f;  // about −1 dBFS

struct MasterLimiter {
    std::vector<float> delay_left;
    std::vector<float> delay_right;
    std::size_t write_pos = 0;
    std::size_t lookahead = 4;
    float current_gain = 1.0f;
    float release_coeff = 0.0f;
};

// Sized once for the engine's rate; never resized afterwards.
MasterLimiter new_master_limiter(float sample_rate);

// Applies input_gain, limits in place, and returns the output peaks (left, right).
std::pair<float, float> process_limiter(MasterLimiter& limiter, std::span<float> left, std::span<float> right,
                                        float input_gain);

}  // namespace tamberline::engine
