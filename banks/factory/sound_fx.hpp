#pragma once
// Sound effects are recipes rather than literal presets: each kind turns a variation from 0 to 1
// into settings, a higher variation giving longer envelopes, deeper sweeps, a more open filter,
// more drive or a longer reverb.
#include <array>
#include <cstdint>
#include <string_view>

#include "banks/factory/preset_spec.hpp"

namespace tamberline::banks {

enum class SoundFxKind : std::uint8_t {
    Explosion, DistantBlast, Gunshot, Shotgun, MachineGun, Blaster, LaserBeam, RayGun, Riser, Downlifter,
    FallingWhistle, CartoonFall, Jump, Coin, PowerUp, PowerDown, Hit, Punch, Siren, Alarm, Teleport, Zap,
    Engine, Clang, Glass, Whoosh, Thunder, Bubble,
};

inline constexpr std::size_t sound_fx_kind_count = 28;

struct SoundFxText {
    std::string_view name;
    std::string_view mood;
    std::string_view description;
};

// Name, mood and description of a kind; every sound effect is filed under "SoundFX".
const SoundFxText& sound_fx_text(SoundFxKind kind);

// The settings of `kind` at `variation`, brought into 0..1 first.
PresetSettings sound_fx_spec(SoundFxKind kind, float variation);

}  // namespace tamberline::banks
