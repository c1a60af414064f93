#pragma once
// The shared 4096-point sine table that every per-sample sine in the engine reads.
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/numeric/safe_math.hpp"

namespace tamberline::engine {

inline constexpr std::size_t sine_table_size = 4096;

using SineTable = std::array<float, sine_table_size + 1>;

// Entry i = sin(2π i / 4096) for i = 0..4096; the last entry repeats the start of the period so
// interpolation needs no wrap. Built on first call (thread-safe), read-only afterwards.
// Inline so that per-sample loops pay neither a call nor more than the initialisation check.
SineTable make_sine_table();
inline const SineTable& sine_table() {
    static const SineTable table = make_sine_table();
    return table;
}

// sine_lookup in a table the caller holds: for loops that read many sines per sample, always
// inlined, as a call costs as much as the lookup.
[[gnu::always_inline]] inline float sine_interpolate(const SineTable& sine, float d) {
    const float x = d * static_cast<float>(sine_table_size);
    const std::uint64_t i = floor_index(x, sine_table_size - 1);
    float t = x - index_as<float>(i);
    if (!(t >= 0.0f)) t = 0.0f;  // NaN or below the table
    if (t > 1.0f) t = 1.0f;
    return sine[i] + (sine[i + 1] - sine[i]) * t;
}

// sin(2π d) for d in 0..1 by linear interpolation in the table (d = 1 reads the last entry).
// Values outside 0..1 or NaN are held to the table's ends.
inline float sine_lookup(float d) { return sine_interpolate(sine_table(), d); }

}  // namespace tamberline::engine
