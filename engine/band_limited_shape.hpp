#pragma once
// One sample of a basic shape from a layer's band-limited levels, as the oscillators and the
// super stack read them.
#include <cstdint>

#include "engine/basic_wave_tables.hpp"

namespace tamberline::engine {

// Triangle and saw from their levels (level beyond the last reads the last), square as a pulse
// of `width` built from two saws, any other code the sine table. Without tables (or levels) the
// band-limited shapes give 0.
float band_limited_shape(const BasicWaveTables* tables, std::uint8_t shape, std::uint64_t level, float phase, float width);

}  // namespace tamberline::engine
