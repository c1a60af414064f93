#pragma once
// Stereo lookahead peak limiter with a fixed ceiling just below full scale: the last stage of
// every block. One gain for both channels, instant attack, 80 ms recovery.
#include <cstddef>
#include <cstdint>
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
    // The window's maximum without rescanning it: a ring of the frames (number, peak of both
    // channels) that no later frame in the window has matched, oldest first, so the front holds
    // the window's largest magnitude.
    std::vector<std::uint64_t> peak_frames;
    std::vector<float> peak_values;
    std::size_t peak_front = 0;
    std::size_t peak_count = 0;
    std::uint64_t frames_seen = 0;
};

// Sized once for the engine's rate; never resized afterwards.
MasterLimiter new_master_limiter(float sample_rate);

// Applies input_gain, limits in place, and returns the output peaks (left, right).
std::pair<float, float> process_limiter(MasterLimiter& limiter, std::span<float> left, std::span<float> right,
                                        float input_gain);

}  // namespace tamberline::engine
