/*
 * Changes pitch by reading recent input through eight overlapping grains and averaging them by
 * window weight. Each call stores one sample, advances every grain and then moves the write index.
 * A grain whose life has run out restarts at the next call, and a periodic step ends one early.
 * new_pitch_shifter must come first, as the indexing needs its buffer and window sizes.
 */
#include "engine/fx/pitch_shifter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/numeric/safe_math.hpp"
#include "engine/numeric/xorshift32.hpp"

namespace tamberline::engine {

namespace {

void restart_grain(PitchShifter& s, std::size_t j) noexcept {
    const auto n = static_cast<std::int64_t>(s.grain_length);
    std::int64_t offset = 0;
    if (s.jitter >= 1) {
        s.rng_state = xorshift32(s.rng_state);
        const auto span = 2 * static_cast<std::uint64_t>(s.jitter) + 1;
        // At 48000 Hz the jitter is 240, the span 481 and the offset −240..240.
        offset = static_cast<std::int64_t>(s.rng_state % span) - s.jitter;
    }
    s.grain_life[j] = static_cast<std::int32_t>(std::min<std::uint64_t>(s.grain_length, std::numeric_limits<std::int32_t>::max()));
    s.grain_position[j] = 0.0f;
    // The jitter can exceed a short grain, so the delay is held to at least one sample.
    s.grain_delay[j] = static_cast<std::uint64_t>(std::max<std::int64_t>(1, n + offset));
}

}  // namespace

PitchShifter new_pitch_shifter(float sample_rate, float grain_ms) {
    PitchShifter s;
    // The minimum of 32 also keeps the spawn interval above zero.
    const auto n = std::max<std::uint64_t>(32, saturating_cast<std::uint64_t>(std::round(grain_ms * sample_rate / 1000.0f)));
    s.grain_length = n;
    s.buffer.assign(5 * n + 8, 0.0f);
    s.window.resize(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        s.window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * 3.141592653589793 * static_cast<double>(i) /
                                                               static_cast<double>(n)));
    }
    s.spawn_interval = n / 3;
    s.base_delay = n;
    s.jitter = saturating_cast<std::int32_t>(std::round(0.005f * sample_rate));
    // Comes last because the reset copies grain_length into the delays and clears the buffer at
    // its final size.
    reset_pitch_shifter(s);
    return s;
}

void reset_pitch_shifter(PitchShifter& s) noexcept {
    std::fill(s.buffer.begin(), s.buffer.end(), 0.0f);
    s.write_index = 0;
    s.spawn_counter = 0;
    s.grain_position.fill(0.0f);
    s.grain_life.fill(0);
    s.grain_delay.fill(s.grain_length);
}

float pitch_shift(PitchShifter& s, float x) noexcept {
    const std::uint64_t size = s.buffer.size();
    const std::uint64_t n = s.grain_length;
    const float nf = static_cast<float>(n);
    // Closes 0.5% of the remaining gap per sample, so a new target glides in: from 1 towards 2 the
    // first step gives 1.005.
    s.ratio = 0.995f * s.ratio + 0.005f * s.target_ratio;
    s.buffer[s.write_index] = x;
    float acc = 0.0f;
    float wsum = 0.0f;
    for (std::size_t j = 0; j < pitch_shifter_grains; ++j) {
        if (s.grain_life[j] < 1) restart_grain(s, j);
        const float position = s.grain_position[j];
        const std::uint64_t k = floor_index(position, n - 1);
        const float weight = s.window[k];
        // The read point starts `delay` behind the write index and moves through the input at
        // `ratio` (write − delay − elapsed + position); when the window wraps it steps back by
        // one grain, where the window is silent.
        const std::uint64_t elapsed = n - static_cast<std::uint64_t>(std::max<std::int32_t>(0, s.grain_life[j]));
        // With the upper bound, the unsigned subtraction below cannot wrap, since `size` is added
        // first.
        const std::uint64_t behind = std::clamp<std::uint64_t>(s.grain_delay[j] + elapsed, 1, size - 2);
        const float fraction = position - static_cast<float>(k);
        const std::uint64_t at = (s.write_index + size - behind + k) % size;
        const float a = s.buffer[at];
        const float b = s.buffer[(at + 1) % size];
        const float sample = a + (b - a) * fraction;
        float next = position + s.ratio;
        // One subtraction is enough while the ratio lies between 0 and N.
        if (next >= nf) next -= nf;
        s.grain_position[j] = next;
        --s.grain_life[j];
        acc += sample * weight;
        wsum += weight;
    }
    s.write_index = (s.write_index + 1) % size;
    if (++s.spawn_counter >= s.spawn_interval) {
        s.spawn_counter = 0;
        // The least remaining life marks the oldest grain; on a tie the lowest index goes. Zero
        // makes it restart at the next call.
        const auto oldest = std::min_element(s.grain_life.begin(), s.grain_life.end());
        *oldest = 0;
    }
    // Dividing by the weight sum keeps the level steady as the overlap changes. On the first call
    // after a reset every grain sits at position 0, where the window is 0, so the output is 0.
    return wsum > 0.001f ? acc / wsum : 0.0f;
}

}  // namespace tamberline::engine
