#pragma once
// One modulation route as the configuration stores it: names already resolved to codes.
#include <cstdint>

namespace tamberline::engine {

struct ModRoute {
    std::uint64_t dest_code = 27;     // destination code 0..31 (27 = level)
    std::uint64_t dest_index = 0;     // 0-based oscillator, noise source or LFO of an indexed destination
    std::uint8_t source_kind = 0;     // source kind 0..20 (0 = envelope)
    std::uint8_t source_cc = 0;       // MIDI controller number for source kind 19
    std::uint64_t source_index = 0;   // 0-based envelope, LFO or oscillator envelope of an indexed source
    float amount = 1.0f;              // unscaled, not clamped

    friend bool operator==(const ModRoute&, const ModRoute&) = default;
};

// The route every configuration starts with: envelope 1 drives the amplifier level.
inline constexpr ModRoute builtin_level_route() { return ModRoute{}; }

}  // namespace tamberline::engine
