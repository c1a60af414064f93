#pragma once
// The shared 4096-point sine table that every per-sample sine in the engine reads.
#include <array>
#include <cstddef>

namespace tamberline::engine {

inline constexpr std::size_t sine_table_size = 4096;

// Entry i = sin(2π i / 4096) for i = 0..4096; the last entry repeats the start of the period so
// interpolation needs no wrap. Built on first call (thread-safe), read-only afterwards.
const std::array<float, sine_table_size + 1>& sine_table();

// sin(2π d) for d in 0..1 by linear interpolation in the table (d = 1 reads the last entry).
// Values outside 0..1 or NaN are held to the table's ends.
float sine_lookup(float d);

}  // namespace tamberline::engine
