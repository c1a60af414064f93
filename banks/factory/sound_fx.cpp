/*
 * Builds sound-effect presets from a table holding one recipe per kind. The kind picks the row,
 * and a variation from 0 to 1 slides that row's ranged values together, so a single number gives a
 * family of related sounds. The recipe types are a compact form of PresetSettings in which a value
 * that should vary is a range and the rest are plain. sound_fx_spec clamps the variation,
 * evaluates the ranges and fills a fresh PresetSettings. Nothing is random and no state changes,
 * so equal arguments give equal settings.
 */
#include "banks/factory/sound_fx.hpp"

#include <algorithm>
#include <optional>

namespace tamberline::banks {
namespace {

// A value that moves from `from` at variation 0 to `to` at variation 1; a plain number stays.
struct Ranged {
    float from;
    float to;
    // Left implicit on purpose of use: a bare number in a recipe becomes a range with equal ends,
    // so the step is 0 and the value ignores the variation.
    constexpr Ranged(float value) : from(value), to(value) {}  // NOLINT: a constant of the kind
    // The ends need not ascend. A falling pitch is written {-12, -24}, which deepens the fall as
    // the variation grows.
    constexpr Ranged(float a, float b) : from(a), to(b) {}
    // Linear interpolation without a clamp, so the caller must keep x within 0 to 1. The range
    // {36, 50} at 0.5 has a difference of 14 and a step of 7, giving 43.
    float at(float x) const {
        const float d = to - from;
        const float step = d * x;
        return from + step;
    }
};

// Rows fill this by position, and the order differs from OscSpec: level comes before tune. In
// {"saw", 0, 0.4f, 8} the 0.4 is the level and the 8 is the detuning in cents. No member is a
// Ranged, so oscillators stay the same across variations.
struct FxOsc {
    std::string_view source;
    std::int32_t octave;
    float level;
    float tune = 0.0f;
    float width = 64.0f;
    // When absent, the oscillator keeps the Plain kind. Super belongs only in oscillators 4 to 6
    // and a recipe has four slots, so a stack has to sit in the last one.
    std::optional<Super> stack{};
};

// Holds no decay, because that varies and is kept in the recipe's noise_decay under the same
// position.
struct FxNoise {
    std::string_view kind;
    float level;
};

// The recipes use this in two shapes. With sustain 0 and a 1 ms attack the pitch jumps away and
// returns to the key, as in a blast. With sustain 1 the attack is the sweep itself and the pitch
// stays at its target, so decay has no distance left to cover.
struct FxPitchEnv {
    // In semitones from the played key; negative values sweep downwards.
    Ranged amount;
    Ranged attack;
    Ranged decay;
    Ranged sustain;
};

// Rate and amount move together with the variation, while the waveform is passed on unchanged.
struct FxPitchLfo {
    std::string_view wave;
    Ranged rate;
    Ranged amount;
};

// The ranged counterpart of ModFx. The meaning of a, b and c depends on the kind, so rows go
// through the builder functions below instead of filling the slots by hand.
struct FxEffect {
    ModFxKind kind = ModFxKind::None;
    Ranged a = 0.0f;
    Ranged b = 0.0f;
    Ranged c = 0.0f;
};

// Only the time can vary. It has no default and Ranged has no default constructor, so a row that
// leaves it out does not compile.
struct FxReverb {
    std::string_view type;
    Ranged time;
    float mix;
};

// Rows without an echo write {}, which leaves the three values at 0. The values are plain floats,
// so an echo does not change with the variation.
struct FxDelay {
    float time = 0.0f;
    float mix = 0.0f;
    float feedback = 0.0f;
};

// Rows use designated initializers, which C++ requires in declaration order, so moving a member
// here breaks the rows that name it out of turn. A new member should carry a default, as the last
// four do, so that existing rows keep their sound.
struct FxRecipe {
    SoundFxText text;
    // Sources.
    std::array<std::optional<FxOsc>, 4> oscs{};
    // The number of leading slots to emit, silent ones included. It must not exceed 4, the size of
    // oscs, as the loop in sound_fx_spec does not check. If a row omits it, it is 0 and the sound
    // has no oscillators.
    std::size_t osc_count;
    std::optional<FxNoise> noise1{};
    std::optional<FxNoise> noise2{};
    // Both entries have to be written even where a noise is absent. Zero means no percussive
    // envelope: {0.0f, 1.0f} lets the first noise follow the amplitude envelope alone while the
    // second dies away on a decay of 1.
    std::array<Ranged, 2> noise_decay;
    // Envelopes and pitch.
    std::array<Ranged, 4> amp_env;  // attack, decay, sustain, release
    // Absent here means absent in the finished settings too, and likewise for the pitch LFO.
    std::optional<FxPitchEnv> pitch_env{};
    std::optional<FxPitchLfo> pitch_lfo{};
    bool mono;
    // Filter and effects.
    std::string_view filter_kind;
    Ranged cutoff;
    float resonance;
    // Only the depth of the filter movement is set by a recipe; sound_fx_spec leaves the optional
    // filter_env unset.
    Ranged env_amount;
    float ring;
    FxEffect effect;
    FxReverb reverb;
    FxDelay delay;
    // The few settings only some kinds change.
    float trim_db = 0.0f;
    // Matches the default in PresetSettings, so a row that says nothing gets the same level as an
    // authored preset that says nothing.
    float level = 64.0f;
    float auto_pan = 0.0f;
    float auto_pan_rate = 0.0f;
};

// A silent slot that still takes up a position. Riser writes two of them after its first saw so
// that the super saw lands in oscillator 4.
constexpr std::optional<FxOsc> none = std::nullopt;
// Its ranges run from 0 to 0, so the kind is None and the three values are 0 at any variation.
constexpr FxEffect no_effect{};
// Takes ranges where drive() takes plain floats. drive_fx({20, 34}, 40) at variation 0.5 ends up
// as a = 27, b = 40 and c = 0.
constexpr FxEffect drive_fx(Ranged amount, Ranged mix) { return {ModFxKind::Drive, amount, mix, 0.0f}; }
// Leaves c at 0, as tremolo() does. tremolo_fx({9, 15}, 128) at variation 0.5 has a rate of 12 and
// a depth of 128.
constexpr FxEffect tremolo_fx(Ranged rate, Ranged depth) { return {ModFxKind::Tremolo, rate, depth, 0.0f}; }
// The one builder here that fills all three slots; the order must match flanger(), which is rate,
// depth, mix.
constexpr FxEffect flanger_fx(Ranged rate, Ranged depth, Ranged mix) { return {ModFxKind::Flanger, rate, depth, mix}; }

// clang-format off
const std::array<FxRecipe, sound_fx_kind_count> recipes{{
    {.text = {"Explosion", "Dark", "A sub boom that drops in pitch under a brown-noise blast and a white-noise crack, driven and in a hall. Low keys are bigger."},
     .oscs = {FxOsc{"sine", -2, 0.55f}, FxOsc{"triangle", -1, 0.25f}}, .osc_count = 2,
     .noise1 = FxNoise{"brown", 0.95f}, .noise2 = FxNoise{"white", 0.5f}, .noise_decay = {{{1.2f, 3.0f}, {0.15f, 0.4f}}},
     .amp_env = {{0.001f, {1.5f, 3.5f}, 0.0f, {1.0f, 2.5f}}},
     .pitch_env = FxPitchEnv{{12, 24}, 0.001f, {0.3f, 0.8f}, 0.0f}, .pitch_lfo = std::nullopt, .mono = false,
     .filter_kind = "lpLdr24", .cutoff = {36, 50}, .resonance = 8, .env_amount = {55, 75}, .ring = 0,
     .effect = drive_fx({20, 34}, 40), .reverb = {"hall", {2.5f, 5.0f}, 24}, .delay = {}},
    {.text = {"Distant Blast", "Dark", "An explosion heard from far off: no crack, just the low thud and a long hall."},
     .oscs = {FxOsc{"sine", -2, 0.7f}}, .osc_count = 1,
     .noise1 = FxNoise{"brown", 1.0f}, .noise2 = std::nullopt, .noise_decay = {{{2.0f, 3.5f}, 0.0f}},
     .amp_env = {{{0.005f, 0.03f}, {2.5f, 4.0f}, 0.0f, 2.0f}},
     .pitch_env = FxPitchEnv{{7, 12}, 0.001f, 0.6f, 0.0f}, .pitch_lfo = std::nullopt, .mono = false,
     .filter_kind = "lpLdr24", .cutoff = {28, 36}, .resonance = 6, .env_amount = {35, 45}, .ring = 0,
     .effect = no_effect, .reverb = {"hall", {5.0f, 8.0f}, 40}, .delay = {}},
    {.text = {"Gunshot", "Bright", "A white-noise crack on a 0.1 s envelope over a pitch-dropping body, driven, in a small room."},
     .oscs = {FxOsc{"square", 0, 0.4f}, FxOsc{"sine", -1, 0.4f}}, .osc_count = 2,
     .noise1 = FxNoise{"white", 0.9f}, .noise2 = FxNoise{"pink", 0.6f}, .noise_decay = {{{0.06f, 0.14f}, {0.2f, 0.45f}}},
     .amp_env = {{0.001f, {0.25f, 0.5f}, 0.0f, {0.25f, 0.6f}}},
     .pitch_env = FxPitchEnv{{24, 36}, 0.001f, {0.03f, 0.07f}, 0.0f}, .pitch_lfo = std::nullopt, .mono = false,
     .filter_kind = "lpLdr24", .cutoff = {60, 76}, .resonance = 12, .env_amount = 50, .ring = 0,
     .effect = drive_fx(30, 50), .reverb = {"room", {0.8f, 2.0f}, 22}, .delay = {}},
    {.text = {"Shotgun", "Dark", "A wider, longer blast than the gunshot: pink and white noise, a heavy body, a short hall."},
     .oscs = {FxOsc{"sine", -1, 0.6f}, FxOsc{"square", -1, 0.3f}}, .osc_count = 2,
     .noise1 = FxNoise{"pink", 1.0f}, .noise2 = FxNoise{"white", 0.7f}, .noise_decay = {{{0.4f, 0.8f}, {0.12f, 0.25f}}},
     .amp_env = {{0.001f, {0.5f, 0.9f}, 0.0f, 0.8f}},
     .pitch_env = FxPitchEnv{24, 0.001f, {0.08f, 0.14f}, 0.0f}, .pitch_lfo = std::nullopt, .mono = false,
     .filter_kind = "lpLdr24", .cutoff = {52, 62}, .resonance = 10, .env_amount = 55, .ring = 0,
     .effect = drive_fx(34, 55), .reverb = {"hall", {1.5f, 2.5f}, 22}, .delay = {}},
    {.text = {"Machine Gun", "Bright", "Hold the key to fire: the tremolo chops a noise burst into rounds."},
     .oscs = {FxOsc{"square", 0, 0.4f}, FxOsc{"sine", -1, 0.4f}}, .osc_count = 2,
     .noise1 = FxNoise{"white", 0.9f}, .noise2 = FxNoise{"pink", 0.5f}, .noise_decay = {{0.0f, 0.0f}},
     .amp_env = {{0.001f, 0.1f, 1.0f, 0.25f}},
     .pitch_env = std::nullopt, .pitch_lfo = std::nullopt, .mono = true,
     .filter_kind = "lpLdr24", .cutoff = {62, 74}, .resonance = 12, .env_amount = 20, .ring = 0,
     .effect = tremolo_fx({9, 15}, 128), .reverb = {"room", 1.2f, 18}, .delay = {}},
    {.text = {"Blaster", "Bright", "The classic pew: a pulse that starts three octaves up and falls in a fifth of a second."},
     .oscs = {FxOsc{"square", 1, 0.6f}, FxOsc{"saw", 0, 0.4f, 8}}, .osc_count = 2,
     .noise1 = std::nullopt, .noise2 = std::nullopt, .noise_decay = {{0.0f, 0.0f}},
     .amp_env = {{0.001f, {0.15f, 0.3f}, 0.0f, 0.1f}},
     .pitch_env = FxPitchEnv{{20, 36}, 0.001f, {0.12f, 0.25f}, 0.0f}, .pitch_lfo = std::nullopt, .mono = false,
     .filter_kind = "lpLdr24", .cutoff = 96, .resonance = 30, .env_amount = 20, .ring = 0,
     .effect = no_effect, .reverb = {"room", 1.0f, 14}, .delay = {0.11f, 18, 24}},
    {.text = {"Laser Beam", "Cold", "A held beam: ring-modulated buzz with a fast warble and a flanger."},
     .oscs = {FxOsc{"saw", 1, 0.6f}, FxOsc{"square", 0, 0.4f, 14}}, .osc_count = 2,
     .noise1 = std::nullopt, .noise2 = std::nullopt, .noise_decay = {{0.0f, 0.0f}},
     .amp_env = {{0.02f, 0.1f, 0.9f, 0.3f}},
     .pitch_env = std::nullopt, .pitch_lfo = FxPitchLfo{"sine", {14, 28}, 0.8f}, .mono = true,
     .filter_kind = "lpStn12", .cutoff = 90, .resonance = 40, .env_amount = 0, .ring = 0.5f,
     .effect = flanger_fx(0.6f, 60, 40), .reverb = {"plate", 2.0f, 18}, .delay = {}},
    {.text = {"Ray Gun", "Bright", "A sci-fi warble \u2014 a triangle LFO swinging the pitch while it sinks an octave."},
     .oscs = {FxOsc{"sine", 1, 0.6f}, FxOsc{"square", 0, 0.3f}}, .osc_count = 2,
     .noise1 = std::nullopt, .noise2 = std::nullopt, .noise_decay = {{0.0f, 0.0f}},
     .amp_env = {{0.001f, {0.5f, 0.9f}, 0.0f, 0.15f}},
     .pitch_env = FxPitchEnv{-12, {0.4f, 0.8f}, 1.0f, 1.0f}, .pitch_lfo = FxPitchLfo{"triangle", {7, 14}, {5, 9}}, .mono = false,
     .filter_kind = "lpLdr12", .cutoff = 100, .resonance = 20, .env_amount = 0, .ring = 0,
     .effect = no_effect, .reverb = {"room", 1.2f, 16}, .delay = {0.14f, 22, 30}},
    {.text = {"Riser", "Evolving", "Tension: noise and a super saw climbing two octaves while the filter opens."},
     .oscs = {FxOsc{"saw", 0, 0.4f}, none, none, FxOsc{"saw", 0, 0.8f, 0, 64, Super{0.8f, 0.6f}}}, .osc_count = 4,
     .noise1 = FxNoise{"white", 0.5f}, .noise2 = std::nullopt, .noise_decay = {{0.0f, 0.0f}},
     .amp_env = {{{3.0f, 6.0f}, 1.0f, 0.9f, 1.5f}},
     .pitch_env = FxPitchEnv{{12, 24}, {3.0f, 6.0f}, 1.0f, 1.0f}, .pitch_lfo = std::nullopt, .mono = true,
     .filter_kind = "lpLdr24", .cutoff = 30, .resonance = 40, .env_amount = 78, .ring = 0,
     .effect = no_effect, .reverb = {"shimmer", 8.0f, 40}, .delay = {}},
    {.text = {"Downlifter", "Dark", "The reverse of the riser: it starts bright and falls, darkening, into the next scene."},
     .oscs = {FxOsc{"saw", 0, 0.5f}, FxOsc{"square", 0, 0.4f, 9}}, .osc_count = 2,
     .noise1 = FxNoise{"white", 0.7f}, .noise2 = std::nullopt, .noise_decay = {{0.0f, 0.0f}},
     .amp_env = {{0.005f, {2.5f, 4.5f}, 0.0f, 1.0f}},
     .pitch_env = FxPitchEnv{{-12, -24}, {2.0f, 4.0f}, 1.0f, 1.0f}, .pitch_lfo = std::nullopt, .mono = true,
     .filter_kind = "lpLdr24", .cutoff = 40, .resonance = 30, .env_amount = 70, .ring = 0,
     .effect = no_effect, .reverb = {"hall", 6.0f, 36}, .delay = {}},
    {.text = {"Falling Whistle", "Cold", "A bomb dropping: a high whistle sliding down for two seconds."},
     .oscs = {FxOsc{"sine", 2, 0.8f}, FxOsc{"triangle", 2, 0.3f, 6}}, .osc_count = 2,
     .noise1 = FxNoise{"white", 0.15f}, .noise2 = std::nullopt, .noise_decay = {{0.0f, 0.0f}},
     .amp_env = {{0.2f, 0.1f, 1.0f, 0.3f}},
     .pitch_env = FxPitchEnv{{-12, -24}, {1.5f, 3.0f}, 1.0f, 1.0f}, .pitch_lfo = std::nullopt, .mono = true,
     .filter_kind = "lpStn12", .cutoff = 110, .resonance = 10, .env_amount = 0, .ring = 0,
     .effect = no_effect, .reverb = {"hall", 2.5f, 20}, .delay = {}},
    {.text = {"Cartoon Fall", "Bright", "Something falls off a cliff: a pulse sliding down three octaves with a wobble."},
     .oscs = {FxOsc{"square", 1, 0.6f}, FxOsc{"triangle", 0, 0.4f}}, .osc_count = 2,
     .noise1 = std::nullopt, .noise2 = std::nullopt, .noise_decay = {{0.0f, 0.0f}},
     .amp_env = {{0.001f, {0.7f, 1.3f}, 0.0f, 0.1f}},
     .pitch_env = FxPitchEnv{{-24, -36}, {0.6f, 1.2f}, 1.0f, 1.0f}, .pitch_lfo = FxPitchLfo{"sine", 6, 0.6f}, .mono = true,
     .filter_kind = "lpLdr12", .cutoff = 96, .resonance = 16, .env_amount = 0, .ring = 0,
     .effect = no_effect, .reverb = {"room", 1.0f, 12}, .delay = {}},
    {.text = {"Jump", "Bright", "A platform-game jump: a short pulse that leaps up an octave."},
     .oscs = {FxOsc{"square", 0, 0.7f, 0, 40}}, .osc_count = 1,
     .noise1 = std::nullopt, .noise2 = std::nullopt, .noise_decay = {{0.0f, 0.0f}},
     .amp_env = {{0.001f, {0.15f, 0.3f}, 0.0f, 0.05f}},
     .pitch_env = FxPitchEnv{12, {0.08f, 0.16f}, 1.0f, 1.0f}, .pitch_lfo = std::nullopt, .mono = true,
     .filter_kind = "lpLdr12", .cutoff = 110, .resonance = 10, .env_amount = 0, .ring = 0,
     .effect = no_effect, .reverb = {"room", 0.6f, 8}, .delay = {}},
    {.text = {"Coin", "Bright", "A pick-up: a bright pulse that jumps up an octave and rings out with a short echo."},
     .oscs = {FxOsc{"square", 1, 0.6f, 0, 32}, FxOsc{"triangle", 1, 0.3f}}, .osc_count = 2,
     .noise1 = std::nullopt, .noise2 = std::nullopt, .noise_decay = {{0.0f, 0.0f}},
     .amp_env = {{0.001f, {0.3f, 0.6f}, 0.0f, 0.2f}},
     .pitch_env = FxPitchEnv{12, 0.06f, 1.0f, 1.0f}, .pitch_lfo = std::nullopt, .mono = false,
     .filter_kind = "lpLdr12", .cutoff = 112, .resonance = 8, .env_amount = 0, .ring = 0,
     .effect = no_effect, .reverb = {"room", 1.0f, 12}, .delay = {0.09f, 20, 30}},
    {.text = {"Power Up", "Bright", "A rising trill: up two octaves, the square LFO flicking the pitch as it goes."},
     .oscs = {FxOsc{"square", 0, 0.5f}, FxOsc{"triangle", 1, 0.4f}}, .osc_count = 2,
     .noise1 = std::nullopt, .noise2 = std::nullopt, .noise_decay = {{0.0f, 0.0f}},
     .amp_env = {{0.001f, {0.8f, 1.4f}, 0.0f, 0.2f}},
     .pitch_env = FxPitchEnv{{12, 24}, {0.6f, 1.2f}, 1.0f, 1.0f}, .pitch_lfo = FxPitchLfo{"square", {12, 20}, 1.0f}, .mono = true,
     .filter_kind = "lpLdr12", .cutoff = 104, .resonance = 12, .env_amount = 0, .ring = 0,
     .effect = no_effect, .reverb = {"room", 1.2f, 14}, .delay = {}},
    {.text = {"Power Down", "Dark", "A machine winding down: the pitch falls two octaves as the filter closes."},
     .oscs = {FxOsc{"square", 0, 0.5f}, FxOsc{"saw", 0, 0.4f, 7}}, .osc_count = 2,
     .noise1 = std::nullopt, .noise2 = std::nullopt, .noise_decay = {{0.0f, 0.0f}},
     .amp_env = {{0.001f, {1.0f, 1.6f}, 0.0f, 0.2f}},
     .pitch_env = FxPitchEnv{{-12, -24}, {0.8f, 1.4f}, 1.0f, 1.0f}, .pitch_lfo = FxPitchLfo{"triangle", 9, 0.8f}, .mono = true,
     .filter_kind = "lpLdr24", .cutoff = 70, .resonance = 18, .env_amount = 34, .ring = 0,
     .effect = no_effect, .reverb = {"room", 1.4f, 16}, .delay = {}},
    {.text = {"Hit", "Dark", "Taking damage: a noise slap and a buzz that drops."},
     .oscs = {FxOsc{"square", -1, 0.6f}, FxOsc{"saw", 0, 0.3f}}, .osc_count = 2,
     .noise1 = FxNoise{"white", 0.6f}, .noise2 = std::nullopt, .noise_decay = {{0.06f, 0.0f}},
     .amp_env = {{0.001f, {0.2f, 0.35f}, 0.0f, 0.08f}},
     .pitch_env = FxPitchEnv{-12, {0.1f, 0.2f}, 1.0f, 1.0f}, .pitch_lfo = std::nullopt, .mono = false,
     .filter_kind = "lpLdr24", .cutoff = 72, .resonance = 14, .env_amount = 30, .ring = 0,
     .effect = drive_fx(24, 40), .reverb = {"room", 0.8f, 12}, .delay = {}},
    {.text = {"Punch", "Dark", "A body blow: a sine thump that drops an octave in 60 ms, with a brown-noise slap."},
     .oscs = {FxOsc{"sine", -1, 0.8f}}, .osc_count = 1,
     .noise1 = FxNoise{"brown", 0.7f}, .noise2 = FxNoise{"white", 0.3f}, .noise_decay = {{0.08f, 0.02f}},
     .amp_env = {{0.001f, {0.18f, 0.3f}, 0.0f, 0.15f}},
     .pitch_env = FxPitchEnv{12, 0.001f, {0.05f, 0.08f}, 0.0f}, .pitch_lfo = std::nullopt, .mono = false,
     .filter_kind = "lpLdr24", .cutoff = 60, .resonance = 8, .env_amount = 40, .ring = 0,
     .effect = drive_fx(18, 30), .reverb = {"room", 0.6f, 10}, .delay = {}},
    {.text = {"Siren", "Cold", "A police siren: a slow triangle LFO swinging the pitch up and down."},
     .oscs = {FxOsc{"saw", 0, 0.5f}, FxOsc{"square", 0, 0.4f, 6}}, .osc_count = 2,
     .noise1 = std::nullopt, .noise2 = std::nullopt, .noise_decay = {{0.0f, 0.0f}},
     .amp_env = {{0.1f, 0.1f, 1.0f, 0.6f}},
     .pitch_env = std::nullopt, .pitch_lfo = FxPitchLfo{"triangle", {0.3f, 0.8f}, {5, 7}}, .mono = true,
     .filter_kind = "lpStn12", .cutoff = 92, .resonance = 20, .env_amount = 0, .ring = 0,
     .effect = no_effect, .reverb = {"hall", 2.5f, 20}, .delay = {}},
    {.text = {"Alarm", "Cold", "A two-tone alarm: a square LFO flipping between two pitches."},
     .oscs = {FxOsc{"square", 0, 0.7f}}, .osc_count = 1,
     .noise1 = std::nullopt, .noise2 = std::nullopt, .noise_decay = {{0.0f, 0.0f}},
     .amp_env = {{0.005f, 0.1f, 1.0f, 0.1f}},
     .pitch_env = std::nullopt, .pitch_lfo = FxPitchLfo{"square", {1.5f, 4.0f}, {3, 6}}, .mono = true,
     .filter_kind = "lpStn12", .cutoff = 96, .resonance = 12, .env_amount = 0, .ring = 0,
     .effect = no_effect, .reverb = {"room", 1.0f, 12}, .delay = {}, .trim_db = -6},
    {.text = {"Teleport", "Evolving", "Rising, shimmering, gone: a three-octave sweep with a fast warble into a shimmer."},
     .oscs = {FxOsc{"saw", 0, 0.5f}, FxOsc{"sine", 1, 0.4f}}, .osc_count = 2,
     .noise1 = std::nullopt, .noise2 = std::nullopt, .noise_decay = {{0.0f, 0.0f}},
     .amp_env = {{0.01f, {0.8f, 1.3f}, 0.0f, 1.2f}},
     .pitch_env = FxPitchEnv{{24, 36}, {0.5f, 0.9f}, 1.0f, 1.0f}, .pitch_lfo = FxPitchLfo{"sine", 24, 1.5f}, .mono = false,
     .filter_kind = "lpLdr12", .cutoff = 96, .resonance = 24, .env_amount = 0, .ring = 0,
     .effect = flanger_fx(1.2f, 80, 50), .reverb = {"shimmer", 6.0f, 40}, .delay = {}},
    {.text = {"Zap", "Cold", "Electricity: ring-modulated buzz jumping at random through sample-and-hold."},
     .oscs = {FxOsc{"square", 0, 0.6f}, FxOsc{"saw", 1, 0.3f}}, .osc_count = 2,
     .noise1 = FxNoise{"white", 0.5f}, .noise2 = std::nullopt, .noise_decay = {{0.2f, 0.0f}},
     .amp_env = {{0.001f, {0.25f, 0.5f}, 0.0f, 0.1f}},
     .pitch_env = std::nullopt, .pitch_lfo = FxPitchLfo{"s&h", {30, 60}, {8, 14}}, .mono = false,
     .filter_kind = "lpLdr24", .cutoff = 96, .resonance = 30, .env_amount = 0, .ring = 0.8f,
     .effect = drive_fx(22, 36), .reverb = {"room", 1.0f, 14}, .delay = {}},
    {.text = {"Engine", "Dark", "A motor: low saw and brown noise chopped by a fast tremolo. Higher keys rev it."},
     .oscs = {FxOsc{"saw", -2, 0.6f}, FxOsc{"square", -1, 0.4f, 12}}, .osc_count = 2,
     .noise1 = FxNoise{"brown", 0.6f}, .noise2 = std::nullopt, .noise_decay = {{0.0f, 0.0f}},
     .amp_env = {{0.2f, 0.2f, 1.0f, 0.6f}},
     .pitch_env = std::nullopt, .pitch_lfo = std::nullopt, .mono = true,
     .filter_kind = "lpLdr24", .cutoff = {50, 62}, .resonance = 30, .env_amount = 0, .ring = 0,
     .effect = tremolo_fx({14, 26}, 90), .reverb = {"room", 1.0f, 10}, .delay = {}},
    {.text = {"Clang", "Cold", "Metal on metal: a ring-modulated strike still ringing in a plate."},
     .oscs = {FxOsc{"square", 0, 0.6f}, FxOsc{"sine", 3, 0.25f}}, .osc_count = 2,
     .noise1 = FxNoise{"white", 0.3f}, .noise2 = std::nullopt, .noise_decay = {{0.03f, 0.0f}},
     .amp_env = {{0.001f, {0.5f, 1.0f}, 0.0f, 0.9f}},
     .pitch_env = std::nullopt, .pitch_lfo = std::nullopt, .mono = true,
     .filter_kind = "lpStn12", .cutoff = 90, .resonance = 40, .env_amount = 0, .ring = 0.85f,
     .effect = no_effect, .reverb = {"plate", 6.0f, 44}, .delay = {}},
    {.text = {"Glass", "Cold", "Breaking glass: a shower of bright noise and inharmonic ringing."},
     .oscs = {FxOsc{"triangle", 3, 0.5f}, FxOsc{"sine", 2, 0.4f, 30}}, .osc_count = 2,
     .noise1 = FxNoise{"white", 0.6f}, .noise2 = FxNoise{"blue", 0.4f}, .noise_decay = {{{0.2f, 0.5f}, 0.1f}},
     .amp_env = {{0.001f, 0.6f, 0.0f, 0.6f}},
     .pitch_env = std::nullopt, .pitch_lfo = std::nullopt, .mono = false,
     .filter_kind = "hpStn12", .cutoff = 80, .resonance = 20, .env_amount = 0, .ring = 0.6f,
     .effect = no_effect, .reverb = {"plate", 2.5f, 24}, .delay = {}, .level = 96},
    {.text = {"Whoosh", "Cold", "Something passing fast: band-passed noise swelling and falling while it pans."},
     .oscs = {FxOsc{"saw", 0, 0.15f}}, .osc_count = 1,
     .noise1 = FxNoise{"pink", 0.9f}, .noise2 = FxNoise{"white", 0.4f}, .noise_decay = {{0.0f, 0.0f}},
     .amp_env = {{{0.15f, 0.4f}, {0.4f, 0.8f}, 0.0f, 0.3f}},
     .pitch_env = std::nullopt, .pitch_lfo = std::nullopt, .mono = false,
     .filter_kind = "bpStn12", .cutoff = 46, .resonance = 40, .env_amount = {50, 70}, .ring = 0,
     .effect = no_effect, .reverb = {"hall", 1.5f, 20}, .delay = {}, .trim_db = 7, .auto_pan = 0.8f, .auto_pan_rate = 1.5f},
    {.text = {"Thunder", "Dark", "A long rumble: brown noise that rolls, through a slow tremolo, into a big hall."},
     .oscs = {FxOsc{"sine", -2, 0.3f}}, .osc_count = 1,
     .noise1 = FxNoise{"brown", 1.0f}, .noise2 = FxNoise{"pink", 0.5f}, .noise_decay = {{0.0f, 1.0f}},
     .amp_env = {{0.02f, {3.0f, 5.0f}, 0.0f, 3.0f}},
     .pitch_env = std::nullopt, .pitch_lfo = std::nullopt, .mono = false,
     .filter_kind = "lpLdr24", .cutoff = 32, .resonance = 6, .env_amount = 60, .ring = 0,
     .effect = tremolo_fx(5, 50), .reverb = {"hall", 6.0f, 40}, .delay = {}},
    {.text = {"Bubble", "Bright", "A bubble popping: a sine that leaps up in 50 ms."},
     .oscs = {FxOsc{"sine", 1, 0.8f}}, .osc_count = 1,
     .noise1 = std::nullopt, .noise2 = std::nullopt, .noise_decay = {{0.0f, 0.0f}},
     .amp_env = {{0.001f, 0.12f, 0.0f, 0.05f}},
     .pitch_env = FxPitchEnv{{12, 24}, {0.03f, 0.08f}, 1.0f, 1.0f}, .pitch_lfo = std::nullopt, .mono = false,
     .filter_kind = "lpStn12", .cutoff = 110, .resonance = 8, .env_amount = 0, .ring = 0,
     .effect = no_effect, .reverb = {"room", 0.8f, 14}, .delay = {}},
}};
// clang-format on

std::optional<NoiseSpec> noise_of(const std::optional<FxNoise>& noise) {
    // Passes absence through, so that noise slot stays off in the settings.
    if (!noise) return std::nullopt;
    // Recipes have no pan for noise, so it is fixed at 0.5, the NoiseSpec default.
    return NoiseSpec{.kind = noise->kind, .level = noise->level, .pan = 0.5f};
}

}  // namespace

// The enumerator's value is the row number, unchecked, so the order of recipes must follow
// SoundFxKind. Swapping two rows would swap both the texts and the sounds of their kinds. The
// reference points into the static table and stays valid for the whole run.
const SoundFxText& sound_fx_text(SoundFxKind kind) { return recipes[static_cast<std::size_t>(kind)].text; }

// Works through the recipe in one pass and applies the same x to each range, so the values that
// vary stay in step: a Riser that climbs further also takes longer.
PresetSettings sound_fx_spec(SoundFxKind kind, float variation) {
    // Out-of-range input is pulled to the nearest end, so -0.2 becomes 0 and 1.4 becomes 1. With 0
    // as the first argument of max, a NaN fails the comparison and also becomes 0.
    const float x = std::min(1.0f, std::max(0.0f, variation));
    const FxRecipe& r = recipes[static_cast<std::size_t>(kind)];
    // Starts from the PresetSettings defaults. What a recipe cannot express, such as velocity_env,
    // voices or the arpeggio, keeps its default value.
    PresetSettings s;
    s.oscs.reserve(r.osc_count);
    // Position decides which oscillator plays, so slots are emitted strictly in order and the
    // vector ends with exactly osc_count entries.
    for (std::size_t i = 0; i < r.osc_count; ++i) {
        if (!r.oscs[i]) {
            // Adds an empty optional instead of skipping. Without it Riser's super saw would move
            // from oscillator 4 to oscillator 2, where Super is not allowed.
            s.oscs.emplace_back();
            continue;
        }
        const FxOsc& o = *r.oscs[i];
        // Mode, ratio and pan are not named, so they keep the OscSpec defaults, and kind begins as
        // Plain. The source is a view of a string literal, which outlives the returned settings.
        OscSpec osc{.source = o.source, .octave = o.octave, .tune = o.tune, .level = o.level, .width = o.width};
        // Replaces the Plain kind with the recipe's Super values; the source and level set above
        // still apply.
        if (o.stack) osc.kind = *o.stack;
        s.oscs.emplace_back(osc);
    }
    s.noise = {noise_of(r.noise1), noise_of(r.noise2)};
    // For Explosion at variation 0.25, the first noise gets 1.2 + 0.25 * 1.8 = 1.65 and the second
    // 0.15 + 0.25 * 0.25 = 0.2125.
    s.noise_decay = {r.noise_decay[0].at(x), r.noise_decay[1].at(x)};
    s.ring = r.ring;
    s.filter_kind = r.filter_kind;
    // Gunshot's {60, 76} at variation 0.25 gives 64, while a recipe with a single number gives
    // that number at any variation.
    s.cutoff = r.cutoff.at(x);
    s.resonance = r.resonance;
    s.env_amount = r.env_amount.at(x);
    // Filled by position, so the recipe's order of attack, decay, sustain, release has to match
    // the members of AdsrSpec.
    s.amp_env = {r.amp_env[0].at(x), r.amp_env[1].at(x), r.amp_env[2].at(x), r.amp_env[3].at(x)};
    // The optional must be tested before its ranges are read. Riser at variation 0.5 gives an
    // amount of 18 semitones and an attack of 4.5, with decay and sustain both 1.
    if (r.pitch_env)
        s.pitch_env = PitchEnvSpec{r.pitch_env->amount.at(x), r.pitch_env->attack.at(x), r.pitch_env->decay.at(x),
                                   r.pitch_env->sustain.at(x)};
    // Zap at variation 0 has rate 30 and amount 8; at 1 it has rate 60 and amount 14, so its jumps
    // become both faster and wider.
    if (r.pitch_lfo) s.pitch_lfo = PitchLfoSpec{r.pitch_lfo->wave, r.pitch_lfo->rate.at(x), r.pitch_lfo->amount.at(x)};
    s.auto_pan = r.auto_pan;
    s.auto_pan_rate = r.auto_pan_rate;
    // The kind is fixed per recipe and only its three values are evaluated, so varying a sound
    // never switches its effect.
    s.mod_fx = ModFx{r.effect.kind, r.effect.a.at(x), r.effect.b.at(x), r.effect.c.at(x)};
    s.reverb_type = r.reverb.type;
    // Of the reverb settings only the time follows the variation: Distant Blast goes from 5 to 8
    // while its mix stays at 40.
    s.reverb_time = r.reverb.time.at(x);
    s.reverb_mix = r.reverb.mix;
    // The number of taps is not part of a recipe and stays at its default of 1.
    s.delay_time = r.delay.time;
    s.delay_mix = r.delay.mix;
    s.delay_feedback = r.delay.feedback;
    // Sets only the flag; the voice count keeps its default of 8 for mono sounds as well.
    s.mono = r.mono;
    s.level = r.level;
    // Passed on as written, in decibels, separately from level; recipes that do not name it leave
    // it at 0.
    s.trim_db = r.trim_db;
    return s;
}

}  // namespace tamberline::banks
