#pragma once
// Nineteen further authored presets, most built around one of the engine's less common features:
// ring modulation, FM between oscillators, the particle cloud, the analog circuits, wavetables,
// the vowel and morphing filters, the phaser and the rotary speaker.
#include <vector>

#include "banks/factory/preset_spec.hpp"

namespace tamberline::banks {

std::vector<PresetSpec> extra_preset_specs();

}  // namespace tamberline::banks
