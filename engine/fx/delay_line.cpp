/*
 * Sizes and resets the delay ring and turns durations into sample counts. Only construction
 * allocates; later length changes reuse that storage and restart from silence.
 */
#include "engine/fx/delay_line.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tamberline::engine {

DelayLine::DelayLine(std::size_t capacity, std::size_t length)
    : samples_(std::max<std::size_t>({capacity, length, 2}), 0.0f),
      length_(std::clamp<std::size_t>(length, 2, samples_.size())) {}

void DelayLine::set_length(std::size_t length) noexcept {
    length_ = std::clamp<std::size_t>(length, 2, samples_.size());
    clear();
}

void DelayLine::clear() noexcept {
    // Only the part in use is zeroed, so set_length must store the new length first.
    std::fill(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(length_), 0.0f);
    write_ = 0;
}

std::size_t delay_length(float ms, float sample_rate, float scale, std::size_t extra) noexcept {
    const double samples = std::floor(static_cast<double>(scale) * static_cast<double>(ms) *
                                      static_cast<double>(sample_rate) / 1000.0);
    const std::size_t whole = saturating_cast<std::size_t>(samples);
    // Compares before adding, because the unsigned sum would otherwise wrap to a tiny length.
    return whole > SIZE_MAX - extra ? SIZE_MAX : whole + extra;
}

}  // namespace tamberline::engine
