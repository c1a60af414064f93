#pragma once
// The one delay line of every delay-based effect: a ring of samples with a write index.
// Storage is reserved once for the longest length the line will ever take, so changing the
// length later (a new reverb room) never allocates.
#include <cstddef>
#include <vector>

#include "engine/numeric/safe_math.hpp"

namespace tamberline::engine {

class DelayLine {
public:
    DelayLine() : DelayLine(2) {}
    explicit DelayLine(std::size_t length) : DelayLine(length, length) {}
    // Room for `capacity` samples, `length` of them in use; both at least 2.
    DelayLine(std::size_t capacity, std::size_t length);

    std::size_t length() const noexcept { return length_; }
    std::size_t capacity() const noexcept { return samples_.size(); }
    std::size_t write_index() const noexcept { return write_; }

    // Silences the line and uses `length` samples of it (held to 2 .. capacity).
    void set_length(std::size_t length) noexcept;
    void clear() noexcept;

    // The sample `delay` writes behind the write index, linearly interpolated. The delay is
    // held to 1 .. length − 2 (NaN reads at 1), so a read never touches the slot being written.
    float read(float delay) const noexcept {
        const float d = clamp_delay(delay);
        // d ≥ 1 here, so truncation is the floor.
        const std::size_t back = static_cast<std::size_t>(d);
        const float fraction = d - static_cast<float>(back);
        const std::size_t newer = write_ >= back ? write_ - back : write_ + length_ - back;
        const std::size_t older = newer == 0 ? length_ - 1 : newer - 1;
        const float b = samples_[newer];
        // An integer delay returns the stored sample exactly.
        return b + (samples_[older] - b) * fraction;
    }

    // The stored sample `delay` whole samples behind the write index (held to 1 .. length − 2).
    float read_whole(std::size_t delay) const noexcept {
        const std::size_t top = length_ - 2;
        const std::size_t back = delay < 1 ? 1 : (delay > top ? top : delay);
        return samples_[write_ >= back ? write_ - back : write_ + length_ - back];
    }

    // Stores at the write index without moving it.
    void write(float x) noexcept { samples_[write_] = x; }
    void advance() noexcept {
        if (++write_ >= length_) write_ = 0;
    }
    void push(float x) noexcept {
        write(x);
        advance();
    }

private:
    float clamp_delay(float delay) const noexcept {
        const float top = static_cast<float>(length_ - 2);
        if (!(delay >= 1.0f)) return 1.0f;  // NaN too
        return delay > top ? top : delay;
    }

    std::vector<float> samples_;
    std::size_t length_ = 2;
    std::size_t write_ = 0;
};

// Line length for a duration: floor(scale × ms × rate / 1000) + extra samples, saturating.
std::size_t delay_length(float ms, float sample_rate, float scale, std::size_t extra) noexcept;

}  // namespace tamberline::engine
