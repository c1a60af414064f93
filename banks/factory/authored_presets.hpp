#pragma once
// The ordered list of 176 authored presets the factory bank grows from. Positions matter: the
// bank generator picks presets by index and walks the list in order.
#include <vector>

#include "banks/factory/preset_spec.hpp"

namespace tamberline::banks {

inline constexpr std::size_t authored_preset_count = 176;

// The hand-written rows, the sound effects at variation 0.5, the extra presets, all finished.
// Every call builds the same list anew.
std::vector<PresetSpec> authored_preset_specs();

}  // namespace tamberline::banks
