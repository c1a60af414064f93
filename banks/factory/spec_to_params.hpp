#pragma once
// The factory bank's sound-design rules: a compact preset becomes a complete parameter record
// with normalised oscillator levels, a stereo spread, level makeup for closed filters and wet
// effects, and the modulation routes every factory patch shares.
#include <cstdint>
#include <string>
#include <vector>

#include "banks/factory/preset_spec.hpp"
#include "host/wavetable_catalog.hpp"
#include "params/synth_params.hpp"

namespace tamberline::banks {

// Wavetable names come from the process's catalog (built on first use).
params::SynthParams spec_to_params(const PresetSettings& settings);
// The same against a given catalog.
params::SynthParams spec_to_params(const PresetSettings& settings, const host::WavetableCatalog& catalog);

// "wt:0", "wt:1", ... one per entry of the process's catalog, at least one. Built once.
const std::vector<std::string>& wavetable_ref_names();
// The list for a catalog of `catalog_size` entries.
std::vector<std::string> wavetable_ref_names_for(std::uint64_t catalog_size);

}  // namespace tamberline::banks
