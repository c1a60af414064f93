#pragma once
// A band-limited catalog wavetable: one level per octave of the 44.1 kHz reference ladder.
// Immutable once built and shared by reference count between the cache, configurations and voices.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace tamberline::engine {

struct MipLevel {
    std::vector<float> samples;   // frame_count × table_length values, frame after frame
    std::uint64_t harmonics = 0;  // harmonics 1..h kept in this level
    std::uint64_t table_length = 0;  // samples per frame, a power of two from 16 to 2048
    float top_ratio = 0.0f;       // top fundamental of the level / 44100
};

struct LoadedWavetable {
    std::vector<MipLevel> levels;  // increasing top_ratio; level 0 has the most harmonics
    std::uint64_t frame_count = 0; // at least 1
};

using SharedWavetable = std::shared_ptr<const LoadedWavetable>;

// Catalog index → shared table. Copies share the tables, never their data.
using WavetableMap = std::map<std::uint64_t, SharedWavetable>;

}  // namespace tamberline::engine
