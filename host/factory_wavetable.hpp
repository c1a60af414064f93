#pragma once
// The 323 factory wavetables are computed, not stored: sixteen formulas serve the 50 families.
// A table's place in its family sets the formula's shape, the frame sweeps its morph.
#include <array>
#include <cstdint>

#include "host/wavetable_families.hpp"
#include "host/wavetable_frames.hpp"

namespace tamberline::host {

// The formula each family uses, by family number.
extern const std::array<std::uint8_t, WAVETABLE_FAMILY_COUNT> FACTORY_FAMILY_ALGORITHMS;

// 256 frames of table `table` of family `family`, each normalised to a peak of 0.98.
// `family` must be below 50 (the catalog never gives another); the process stops otherwise.
WavetableFrames generate_factory_table(std::size_t family, std::uint8_t table);

}  // namespace tamberline::host
