/*
 * Delays both channels by a few milliseconds while the gain already reacts to the frames going in,
 * so the level can drop before a loud peak is heard. new_master_limiter sizes the buffers;
 * process_limiter then works frame by frame and asks window_peak for the loudest recent input. The
 * delay lines, peak ring and gain live in MasterLimiter, so they carry over from one block to the
 * next.
 */
#include "engine/core/master_limiter.hpp"

#include <algorithm>
#include <cmath>

namespace tamberline::engine {

MasterLimiter new_master_limiter(float sample_rate) {
    MasterLimiter l;
    const float rounded = std::round(0.003f * sample_rate);
    // About 3 ms of frames, 144 at 48000 Hz. The range test guards the cast, because converting
    // NaN or an oversized float to an integer is undefined; those cases fall back to 4.
    l.lookahead = std::max<std::size_t>(4, rounded > 0.0f && rounded < 1e7f ? static_cast<std::size_t>(rounded) : 0);
    l.delay_left.assign(l.lookahead, 0.0f);
    l.delay_right.assign(l.lookahead, 0.0f);
    l.peak_frames.assign(l.lookahead, 0);
    l.peak_values.assign(l.lookahead, 0.0f);
    l.release_coeff = 1.0f - std::exp(-1.0f / (0.08f * sample_rate));
    return l;
}

namespace {

// Adds the frame just written to the window and returns the window's largest magnitude. NaN
// never compares greater, so it is skipped; the silence the window starts with counts as 0.
float window_peak(MasterLimiter& l, float left, float right) {
    float v = std::fabs(left) > 0.0f ? std::fabs(left) : 0.0f;
    v = std::fabs(right) > v ? std::fabs(right) : v;
    const std::uint64_t frame = l.frames_seen++;
    const std::size_t size = l.lookahead;
    // Frame numbers in the ring are distinct and ascending, so at most one entry expires per call:
    // with 144 slots, frame 0 leaves when frame 144 arrives.
    if (l.peak_count > 0 && l.peak_frames[l.peak_front] + size <= frame) {
        l.peak_front = l.peak_front + 1 == size ? 0 : l.peak_front + 1;
        --l.peak_count;
    }
    // Frames that this one matches can no longer be the maximum before they leave.
    while (l.peak_count > 0) {
        const std::size_t back = (l.peak_front + l.peak_count - 1) % size;
        // Equal peaks are dropped too, since the newer one stays longer: 0.9, 0.5, 0.3 followed by
        // 0.5 becomes 0.9, 0.5.
        if (l.peak_values[back] > v) break;
        --l.peak_count;
    }
    const std::size_t slot = (l.peak_front + l.peak_count) % size;
    l.peak_frames[slot] = frame;
    l.peak_values[slot] = v;
    ++l.peak_count;
    return l.peak_values[l.peak_front];
}

}  // namespace

std::pair<float, float> process_limiter(MasterLimiter& l, std::span<float> left, std::span<float> right,
                                        float input_gain) {
    const std::size_t m = std::min(left.size(), right.size());
    float peak_left = 0.0f;
    float peak_right = 0.0f;
    for (std::size_t i = 0; i < m; ++i) {
        // Read before the slot is overwritten, which makes the delay exactly lookahead frames.
        const float dl = l.delay_left[l.write_pos];
        const float dr = l.delay_right[l.write_pos];
        l.delay_left[l.write_pos] = left[i] * input_gain;
        l.delay_right[l.write_pos] = right[i] * input_gain;
        const float p = window_peak(l, l.delay_left[l.write_pos], l.delay_right[l.write_pos]);
        // A window peak of 2.0 asks for a gain of about 0.446.
        const float target = p > limiter_ceiling ? limiter_ceiling / p : 1.0f;
        if (target < l.current_gain) l.current_gain = target;
        else l.current_gain = l.current_gain + (target - l.current_gain) * l.release_coeff;
        left[i] = dl * l.current_gain;
        right[i] = dr * l.current_gain;
        if (++l.write_pos == l.lookahead) l.write_pos = 0;
        if (std::fabs(left[i]) > peak_left) peak_left = std::fabs(left[i]);
        if (std::fabs(right[i]) > peak_right) peak_right = std::fabs(right[i]);
    }
    return {peak_left, peak_right};
}

}  // namespace tamberline::engine
