#pragma once
// One sample of a basic shape from a layer's band-limited levels, as the oscillators and the
// super stack read them.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/basic_wave_tables.hpp"
#include "engine/mip_levels.hpp"
#include "engine/safe_math.hpp"
#include "engine/sine_table.hpp"
#include "engine/table_sample.hpp"

namespace tamberline::engine {

// Triangle and saw from their levels (level beyond the last reads the last), square as a pulse
// of `width` built from two saws, any other code the sine table. Without tables (or levels) the
// band-limited shapes give 0.
// Inline: the oscillators and every copy of a stack read it once a sample.
inline const MipLevel* band_limited_level(const std::vector<MipLevel>& levels, std::uint64_t level) {
    if (levels.empty()) return nullptr;
    return &levels[std::min<std::uint64_t>(level, levels.size() - 1)];
}

inline float band_limited_shape(const BasicWaveTables* tables, std::uint8_t shape, std::uint64_t level, float phase,
                                float width) {
    const float x = phase_fraction(phase);
    switch (shape) {
    case basic_wave_triangle:
    case basic_wave_saw: {
        if (tables == nullptr) return 0.0f;
        const MipLevel* lv = band_limited_level(shape == basic_wave_saw ? tables->saw : tables->triangle, level);
        return lv ? level_sample(*lv, x) : 0.0f;
    }
    case basic_wave_square: {
        const MipLevel* saw = tables ? band_limited_level(tables->saw, level) : nullptr;
        if (saw == nullptr) return 0.0f;
        const float shifted = phase_fraction(phase + width);
        return (level_sample(*saw, x) - level_sample(*saw, shifted)) * 0.5f / std::max(width, 1.0f - width);
    }
    default:
        return sine_lookup(x);
    }
}

}  // namespace tamberline::engine
