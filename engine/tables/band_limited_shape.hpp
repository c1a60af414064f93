#pragma once
// One sample of a basic shape from a layer's band-limited levels, as the oscillators and the
// super stack read them.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/tables/basic_wave_tables.hpp"
#include "engine/tables/mip_levels.hpp"
#include "engine/numeric/safe_math.hpp"
#include "engine/tables/sine_table.hpp"
#include "engine/tables/table_sample.hpp"

namespace tamberline::engine {

// Triangle and saw from their levels (level beyond the last reads the last), square as a pulse
// of `width` built from two saws, any other code the sine table. Without tables (or levels) the
// band-limited shapes give 0.
// One shape at one level, resolved once for many reads (the copies of a stack): the level's
// samples, or none when the shape needs tables that are missing.
struct BandLimitedReader {
    std::uint8_t shape = basic_wave_sine;
    bool has_level = false;
    const float* samples = nullptr;
    std::uint64_t length = 0;  // 0: the level holds no samples
};

inline BandLimitedReader band_limited_reader(const BasicWaveTables* tables, std::uint8_t shape, std::uint64_t level) {
    BandLimitedReader r;
    r.shape = shape;
    if (shape != basic_wave_triangle && shape != basic_wave_saw && shape != basic_wave_square) return r;
    if (tables == nullptr) return r;
    const std::vector<MipLevel>& levels = shape == basic_wave_triangle ? tables->triangle : tables->saw;
    if (levels.empty()) return r;
    const MipLevel& lv = levels[std::min<std::uint64_t>(level, levels.size() - 1)];
    r.has_level = true;
    r.samples = lv.samples.data();
    r.length = std::min<std::uint64_t>(lv.table_length, lv.samples.size());
    return r;
}

inline float reader_level_sample(const BandLimitedReader& r, float phase) {
    if (r.length == 0) return 0.0f;
    return frame_sample(r.samples, r.length, phase_fraction(phase));
}

// The reads of one shape, for loops that resolve the shape once; `r` must have a level.
inline float triangle_or_saw_read(const BandLimitedReader& r, float phase) {
    return reader_level_sample(r, phase_fraction(phase));
}

inline float square_read(const BandLimitedReader& r, float phase, float width) {
    const float x = phase_fraction(phase);
    const float shifted = phase_fraction(phase + width);
    return (reader_level_sample(r, x) - reader_level_sample(r, shifted)) * 0.5f / std::max(width, 1.0f - width);
}

inline float band_limited_read(const BandLimitedReader& r, float phase, float width) {
    switch (r.shape) {
    case basic_wave_triangle:
    case basic_wave_saw:
        return r.has_level ? triangle_or_saw_read(r, phase) : 0.0f;
    case basic_wave_square:
        return r.has_level ? square_read(r, phase, width) : 0.0f;
    default:
        return sine_lookup(phase_fraction(phase));
    }
}

inline float band_limited_shape(const BasicWaveTables* tables, std::uint8_t shape, std::uint64_t level, float phase,
                                float width) {
    return band_limited_read(band_limited_reader(tables, shape, level), phase, width);
}

}  // namespace tamberline::engine
