#pragma once
// The compact form in which factory sounds are written down: one record per sound that a sound
// designer can author by hand, far smaller than SynthParams. What each field does to the sound
// is decided by spec_to_params. The member defaults are the values a preset leaves unsaid, so a
// row names only what makes its sound.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tamberline::banks {

// Oscillator kinds; Super only in oscillators 4 to 6, Plucked only in 7, Fm only in 8.
struct Plain {
    bool operator==(const Plain&) const = default;
};
struct Super {
    float detune = 0.5f;
    float mix = 0.5f;
    bool operator==(const Super&) const = default;
};
struct Plucked {
    float damping = 0.4f;
    float brightness = 0.5f;
    float decay = 0.5f;
    float dispersion = 0.2f;
    std::string_view excite = "guitar";  // guitar, glass, piano, metal
    bool operator==(const Plucked&) const = default;
};
struct Fm {
    std::uint8_t algorithm = 0;  // six-operator algorithm, 0..31
    float feedback = 0.0f;
    float decay = 0.5f;
    std::array<float, 6> ratios{1, 1, 1, 1, 1, 1};
    std::array<float, 6> levels{0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f};
    bool operator==(const Fm&) const = default;
};
using OscKind = std::variant<Plain, Super, Plucked, Fm>;

struct OscSpec {
    OscKind kind = Plain{};
    std::string_view source = "sine";  // a basic shape or "wt:<catalog index>"
    std::string_view mode = "freq";    // freq, phase, sync
    std::int32_t octave = 0;
    float tune = 0.0f;   // cents
    float ratio = 0.0f;  // semitones under the default pitch mode
    float level = 0.0f;  // relative; normalised by spec_to_params
    float width = 64.0f;
    float pan = 0.5f;
    bool operator==(const OscSpec&) const = default;
};

struct NoiseSpec {
    std::string_view kind = "white";
    float level = 0.0f;
    float pan = 0.5f;
    bool operator==(const NoiseSpec&) const = default;
};

struct AdsrSpec {
    float attack = 0.01f;
    float decay = 0.3f;
    float sustain = 0.8f;
    float release = 0.3f;
    bool operator==(const AdsrSpec&) const = default;
};

struct FmBetween {
    std::uint8_t algorithm = 0;  // row of the carrier table, 0..143
    float index = 1.0f;
    bool operator==(const FmBetween&) const = default;
};

struct PitchEnvSpec {
    float amount = 0.0f;  // semitones
    float attack = 0.001f;
    float decay = 0.1f;
    float sustain = 0.0f;
    bool operator==(const PitchEnvSpec&) const = default;
};

struct PitchLfoSpec {
    std::string_view wave = "Sine";
    float rate = 5.0f;
    float amount = 0.0f;
    bool operator==(const PitchLfoSpec&) const = default;
};

struct LfoModSpec {
    std::string_view dest;
    float rate = 0.1f;
    float amount = 0.0f;
    bool operator==(const LfoModSpec&) const = default;
};

struct RouteSpec {
    std::string_view source;
    std::string_view dest;
    float amount = 0.0f;
    bool operator==(const RouteSpec&) const = default;
};

struct ParticleSpec {
    float mix = 0.0f;
    float size = 0.5f;
    float density = 0.5f;
    float spread = 0.5f;
    float pitch = 0.5f;
    bool operator==(const ParticleSpec&) const = default;
};

// The one modulation effect; what a, b and c mean depends on the kind.
enum class ModFxKind : std::uint8_t { None = 0, Chorus = 1, Rotary = 2, Tremolo = 3, Flanger = 4, Drive = 5, Phaser = 6 };

struct ModFx {
    ModFxKind kind = ModFxKind::None;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    bool operator==(const ModFx&) const = default;
};

inline constexpr ModFx no_mod_fx() { return {}; }
inline constexpr ModFx chorus(float rate, float depth, float mix) { return {ModFxKind::Chorus, rate, depth, mix}; }
inline constexpr ModFx rotary(float speed, float depth, float mix) { return {ModFxKind::Rotary, speed, depth, mix}; }
inline constexpr ModFx tremolo(float rate, float depth) { return {ModFxKind::Tremolo, rate, depth, 0.0f}; }
inline constexpr ModFx flanger(float rate, float depth, float mix) { return {ModFxKind::Flanger, rate, depth, mix}; }
inline constexpr ModFx drive(float amount, float mix) { return {ModFxKind::Drive, amount, mix, 0.0f}; }
inline constexpr ModFx phaser() { return {ModFxKind::Phaser, 0.0f, 0.0f, 0.0f}; }

// Everything that shapes the sound, in signal-path order.
struct PresetSettings {
    // Oscillators and noise. Entry i plays oscillator i+1; an absent entry leaves it off.
    std::vector<std::optional<OscSpec>> oscs{};
    std::array<std::optional<NoiseSpec>, 2> noise{};
    std::array<float, 2> noise_decay{0.0f, 0.0f};  // > 0: a percussive envelope of this decay
    std::optional<float> stereo_spread{};            // absent: full spread
    std::optional<FmBetween> fm{};
    float ring = 0.0f;

    // Filters.
    std::string_view filter_kind = "lpStn12";
    float cutoff = 128.0f;
    float resonance = 0.0f;
    float env_amount = 0.0f;
    float morph = 0.0f;
    bool filter_bypass = false;
    std::optional<std::string_view> analog_model{};  // mini, arp, acid, sem
    float analog_cutoff = 100.0f;
    float analog_reso = 0.0f;

    // Envelopes.
    AdsrSpec amp_env{};
    std::optional<AdsrSpec> filter_env{};
    std::optional<PitchEnvSpec> pitch_env{};
    float velocity_env = 40.0f;

    // Modulation shortcuts.
    float vibrato = 0.0f;
    std::optional<PitchLfoSpec> pitch_lfo{};
    float filter_lfo = 0.0f;
    float filter_lfo_rate = 0.0f;
    float auto_pan = 0.0f;
    float auto_pan_rate = 0.0f;
    std::optional<LfoModSpec> lfo4_mod{};
    std::optional<LfoModSpec> lfo5_mod{};
    std::array<std::optional<RouteSpec>, 3> routes{};
    float lfo_delay = 0.0f;

    // Effects.
    ModFx mod_fx{};
    std::string_view reverb_type = "room";
    float reverb_time = 1.0f;
    float reverb_mix = 0.0f;
    bool dry = false;
    float delay_time = 0.0f;
    float delay_mix = 0.0f;
    float delay_feedback = 0.0f;
    float delay_taps = 1.0f;
    std::optional<ParticleSpec> particle{};

    // Performance.
    bool arp = false;
    std::string_view arp_mode = "up";
    std::uint64_t arp_division = 9;
    std::uint8_t arp_octaves = 1;
    std::optional<std::string_view> seq_pattern{};
    bool mono = false;
    float glide = 0.0f;
    std::uint8_t voices = 8;
    bool invert_env = false;

    // Levels.
    float level = 64.0f;
    float trim_db = 0.0f;
    float analog = 0.0f;

    bool operator==(const PresetSettings&) const = default;
};

// One authored sound. The texts are the program's own constants.
struct PresetSpec {
    std::string_view name;
    std::string_view category;
    std::string_view mood;
    std::string_view description;
    PresetSettings settings{};

    bool operator==(const PresetSpec&) const = default;
};

// One generated factory patch, owning its texts.
struct BankEntry {
    std::string name;
    std::string category;
    std::string mood;
    std::string description;
    PresetSettings settings{};

    bool operator==(const BankEntry&) const = default;
};

BankEntry bank_entry_from_spec(const PresetSpec& spec);

}  // namespace tamberline::banks
