#pragma once
// One sample of an oscillator's wave: a frame-interpolated level of a shared wavetable, or one
// of the four plain (not band-limited) basic shapes. Pure; safe on the render path.
#include <cstdint>

#include "engine/tables/loaded_wavetable.hpp"
#include "engine/voice/source_settings.hpp"

namespace tamberline::engine {

inline constexpr std::uint8_t basic_wave_sine = 0;
inline constexpr std::uint8_t basic_wave_triangle = 1;
inline constexpr std::uint8_t basic_wave_saw = 2;
inline constexpr std::uint8_t basic_wave_square = 3;

// What an oscillator plays. The table pointer does not own: whoever builds the reference keeps
// the shared table alive (an oscillator slot, a voice, a special source).
struct WaveReference {
    bool has_table = false;
    std::uint8_t basic_shape = basic_wave_sine;
    float table_position = 127.5f;
    const LoadedWavetable* table = nullptr;
};

inline WaveReference wave_reference(const PatchOscillator& osc) {
    return {osc.has_table, osc.basic_wave, osc.table_position, osc.table.get()};
}

// The wavetable when has_table and a table is present, else the basic shape. `level` beyond the
// last level reads the last; `position` is held to the frames (NaN reads frame 0).
float table_sample(const WaveReference& wave, float phase, float position, std::uint64_t level);

// One sample of level min(level, L − 1), frames a = floor(p) and a + 1 blended, p = position held
// to 0..F−1. A table without levels or samples gives 0.
float wavetable_sample(const LoadedWavetable& table, float phase, float position, std::uint64_t level);

// One level of a wavetable at one frame position, resolved once for many reads (the copies of a
// stack). An empty reader reads 0.
struct WavetableReader {
    const float* frame_a = nullptr;  // null: nothing to read
    const float* frame_b = nullptr;
    std::uint64_t length = 0;
    float blend = 0.0f;
};

WavetableReader wavetable_reader(const LoadedWavetable& table, float position, std::uint64_t level);

// wavetable_sample through a reader made for its table, position and level.
float wavetable_read(const WavetableReader& reader, float phase);

// Plain shapes at the cycle position of `phase`: 0 sine (table), 1 triangle, 2 saw, 3 square;
// any other code plays the sine. A non-finite phase reads the start of the cycle.
float basic_shape_sample(std::uint8_t shape, float phase);

}  // namespace tamberline::engine
