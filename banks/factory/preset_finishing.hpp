#pragma once
// The fixed passes that finish the authored list: arpeggio echoes, filter settings spread by a
// hash of each name with slow drift on sustained sounds, the voice rule, level trims and analog
// drift by category. Deterministic: the same names give the same result on every run.
#include <cstdint>
#include <string_view>
#include <vector>

#include "banks/factory/preset_spec.hpp"

namespace tamberline::banks {

// 32-bit FNV-1a of the name's bytes.
std::uint32_t name_hash(std::string_view name);
// A 32-bit integer mixer.
std::uint32_t mix32(std::uint32_t x);
// 0 to 0.9999 in steps of 0.0001, for k = 1..4.
float mixed_fraction(std::uint32_t hash, unsigned k);
// 0 to 0.999 in steps of 0.001, for k = 1..5; no mixing.
float rotated_fraction(std::uint32_t hash, unsigned k);

void finish_authored_specs(std::vector<PresetSpec>& specs);

}  // namespace tamberline::banks
