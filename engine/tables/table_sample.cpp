/*
 * Reads one sample of an oscillator's wave, from a wavetable when one is present and otherwise
 * from a plain shape. Wavetable reads have two stages: a reader fixes the level, the two
 * neighbouring frames and their blend, then each phase is read in both frames and mixed. A reader
 * borrows pointers into the table, so the table must outlive it.
 */
#include "engine/tables/table_sample.hpp"

#include <algorithm>
#include <cmath>

#include "engine/tables/mip_levels.hpp"
#include "engine/numeric/safe_math.hpp"
#include "engine/tables/sine_table.hpp"

namespace tamberline::engine {

WavetableReader wavetable_reader(const LoadedWavetable& table, float position, std::uint64_t level) {
    if (table.levels.empty()) return {};
    const MipLevel& lv = table.levels[std::min<std::uint64_t>(level, table.levels.size() - 1)];
    const std::uint64_t length = lv.table_length;
    if (length == 0) return {};
    // A level shorter than its frame count promises reads only the frames it holds.
    const std::uint64_t frames = std::min<std::uint64_t>(table.frame_count, lv.samples.size() / length);
    if (frames == 0) return {};

    const float last_frame = index_as<float>(frames - 1);
    const float p = (position > 0.0f) ? std::min(position, last_frame) : 0.0f;  // NaN reads frame 0
    const std::uint64_t a = floor_index(p, frames - 1);
    // On the last frame b equals a and the blend is 0, so nothing past the data is read.
    const std::uint64_t b = std::min<std::uint64_t>(a + 1, frames - 1);
    const float* base = lv.samples.data();
    // With four frames, position 1.25 gives frames 1 and 2 and a blend of 0.25.
    return {base + a * length, base + b * length, length, p - index_as<float>(a)};
}

float wavetable_read(const WavetableReader& reader, float phase) {
    if (reader.frame_a == nullptr) return 0.0f;
    const float d = phase_fraction(phase);
    const float va = frame_sample(reader.frame_a, reader.length, d);
    const float vb = frame_sample(reader.frame_b, reader.length, d);
    return va + (vb - va) * reader.blend;
}

float wavetable_sample(const LoadedWavetable& table, float phase, float position, std::uint64_t level) {
    return wavetable_read(wavetable_reader(table, position, level), phase);
}

float basic_shape_sample(std::uint8_t shape, float phase) {
    const float d = phase_fraction(phase);
    switch (shape) {
    case basic_wave_triangle:
        // Rises from −1 at d = 0 to 1 at d = 0.5 and falls back.
        return 1.0f - 4.0f * std::fabs(d - 0.5f);
    case basic_wave_saw:
        return 2.0f * d - 1.0f;
    case basic_wave_square:
        return d < 0.5f ? 1.0f : -1.0f;
    default:
        return sine_lookup(d);
    }
}

float table_sample(const WaveReference& wave, float phase, float position, std::uint64_t level) {
    // A wave marked as having a table but holding a null pointer falls back to its basic shape,
    // which ignores position and level.
    if (wave.has_table && wave.table != nullptr) return wavetable_sample(*wave.table, phase, position, level);
    return basic_shape_sample(wave.basic_shape, phase);
}

}  // namespace tamberline::engine
