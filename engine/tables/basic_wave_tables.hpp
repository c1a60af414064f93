#pragma once
// Band-limited saw and triangle levels per sample rate, shared by every layer at that rate.
//
// Building a set takes about 40 inverse FFTs and allocates, so it must never happen on the
// render thread. The host calls prepare_basic_tables() for the output rate whenever it builds
// a configuration or a layer, before handing it to the engine; from then on
// basic_tables_for_rate() for that rate is a lock-free lookup that neither waits nor allocates.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/tables/loaded_wavetable.hpp"

namespace tamberline::engine {

struct BasicWaveTables {
    std::vector<MipLevel> saw;       // one 2048-sample frame per level; top_ratio relative to the build rate
    std::vector<MipLevel> triangle;
};

using SharedBasicWaveTables = std::shared_ptr<const BasicWaveTables>;

// The cache key of a rate: rounded half away from zero, at least 1, saturated to 32 bits.
std::uint32_t basic_table_key(float sample_rate);

// The saw's sine amplitudes −2/(kπ) and the triangle's cosine amplitudes −8/(k²π²) (odd k only),
// 496 harmonics each.
std::vector<float> saw_sine_amplitudes();
std::vector<float> triangle_cosine_amplitudes();

// Builds the set for the rate's key unless the process already has it. Call off the render
// thread (configuration or layer building); idempotent and thread-safe.
void prepare_basic_tables(float sample_rate);

// The set for the rate's key. Lock-free and allocation-free once prepare_basic_tables() ran for
// that key; otherwise it builds the set under the cache's lock (as a first offline render may).
SharedBasicWaveTables basic_tables_for_rate(float sample_rate);

// The prepared set for the rate's key, or null; never builds, never locks.
SharedBasicWaveTables find_basic_tables(float sample_rate);

}  // namespace tamberline::engine
