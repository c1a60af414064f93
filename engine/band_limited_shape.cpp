/*
 * Reads one sample of a basic wave at a wrapped phase, choosing a band-limited level for triangle,
 * saw and square and the sine table for other codes.
 */
#include "engine/band_limited_shape.hpp"

#include <algorithm>
#include <span>

#include "engine/mip_levels.hpp"
#include "engine/safe_math.hpp"
#include "engine/sine_table.hpp"
#include "engine/table_sample.hpp"

namespace tamberline::engine {

namespace {

const MipLevel* level_of(const std::vector<MipLevel>& levels, std::uint64_t level) {
    if (levels.empty()) return nullptr;
    return &levels[std::min<std::uint64_t>(level, levels.size() - 1)];
}

}  // namespace

float band_limited_shape(const BasicWaveTables* tables, std::uint8_t shape, std::uint64_t level, float phase, float width) {
    const float x = phase_fraction(phase);
    switch (shape) {
    case basic_wave_triangle:
    case basic_wave_saw: {
        if (tables == nullptr) return 0.0f;
        const MipLevel* lv = level_of(shape == basic_wave_saw ? tables->saw : tables->triangle, level);
        return lv ? level_sample(*lv, x) : 0.0f;
    }
    case basic_wave_square: {
        const MipLevel* saw = tables ? level_of(tables->saw, level) : nullptr;
        if (saw == nullptr) return 0.0f;
        const float shifted = phase_fraction(phase + width);
        // Subtracting a shifted saw cancels the ramps and leaves a two-level pulse. The division
        // brings the larger level to full scale: with saws spanning −1 to 1 and width 0.25, the
        // magnitudes 0.75 and 0.25 become 1 and 1/3.
        return (level_sample(*saw, x) - level_sample(*saw, shifted)) * 0.5f / std::max(width, 1.0f - width);
    }
    default:
        return sine_lookup(x);
    }
}

}  // namespace tamberline::engine
