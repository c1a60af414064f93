/*
 * Fills in and varies authored presets by rule, so that the sound of each depends on its name,
 * category and mood. Five passes change the specs in place: arpeggio and delay defaults, filter
 * settings and movement, voices, level trims and analog amount. Variation comes from fractions of
 * a hash of the name, so renaming a preset changes its filter, while reordering the list changes
 * nothing.
 */
#include "banks/factory/preset_finishing.hpp"

#include <array>
#include <bit>
#include <cmath>

namespace tamberline::banks {
namespace {

struct LevelTrim {
    std::string_view name;
    float trim_db;
};

// Presets whose own makeup leaves them too loud or too quiet beside the rest of the bank.
constexpr std::array<LevelTrim, 17> level_trims{{
    {"Ring Koto", 12}, {"Music Box", 12}, {"Glass Pluck", 11}, {"Ring Sparks", 11}, {"Coin", 9},
    {"Zap", 8}, {"Clang", 8}, {"Bubble", 8}, {"Reed Lead", 7}, {"Clav", 6}, {"Plucked Bass", 6},
    {"Ice Hit", 5}, {"Sub Drop", -10}, {"Bell Choir", -9}, {"Kick Thump", -8}, {"Tuned Tom", -6},
    {"Alarm", -6},
}};

struct CategoryAnalog {
    std::string_view category;
    float amount;
};

constexpr std::array<CategoryAnalog, 16> analog_amounts{{
    {"Bass", 0.4f}, {"Lead", 0.35f}, {"SoundFX", 0.35f}, {"Perc", 0.3f}, {"Brass", 0.3f}, {"Organ", 0.25f},
    {"Drone", 0.25f}, {"Arp", 0.2f}, {"Cinematic", 0.2f}, {"Pluck", 0.15f}, {"Pad", 0.1f}, {"Strings", 0.1f},
    {"Vocal", 0.1f}, {"Evolving", 0.1f}, {"Ambient", 0.08f}, {"Bells", 0.05f},
}};
constexpr float other_analog = 0.15f;

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> words) {
    for (const auto word : words)
        if (text == word) return true;
    return false;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

struct CutoffRange {
    float low;
    float high;
};

// The category is tested before the mood, so a bright Bass gets 18 to 90 and not the 56 to 128 of
// other bright presets.
CutoffRange cutoff_range(std::string_view category, std::string_view mood) {
    if (category == "Bass") {
        if (is_one_of(mood, {"Bright", "Aggressive"})) return {18, 90};
        return {4, 60};
    }
    if (is_one_of(mood, {"Dark", "Soft"})) return {4, 50};
    if (is_one_of(mood, {"Warm", "Dreamy", "Organic"})) return {18, 84};
    if (mood == "Cold") return {30, 116};
    if (mood == "Bright") return {56, 128};
    if (is_one_of(mood, {"Evolving", "Cinematic"})) return {12, 100};
    if (mood == "Aggressive") return {16, 128};
    return {10, 120};
}

float resonance_scale(std::string_view category) {
    if (is_one_of(category, {"Lead", "Bass", "Arp", "Pluck"})) return 118.0f;
    if (is_one_of(category, {"Pad", "Strings", "Ambient", "Evolving"})) return 80.0f;
    return 100.0f;
}

void arpeggio_defaults(PresetSpec& spec) {
    PresetSettings& s = spec.settings;
    if (spec.category != "Arp" || !s.arp) return;
    // Counts below 2 rise to 2 and larger ones stay. The delay values below are set only when
    // there is no delay time, but the minimum of three taps also applies to an authored delay.
    if (s.arp_octaves < 3) s.arp_octaves = 2;
    if (s.delay_time <= 0.0f) {
        s.delay_time = 0.375f;
        s.delay_mix = 28.0f;
        s.delay_feedback = 40.0f;
    }
    s.delay_taps = std::max(s.delay_taps, 3.0f);
}

void filter_variation(PresetSpec& spec) {
    if (is_one_of(spec.category, {"Perc", "Organ", "Bells", "Vocal", "SoundFX"})) return;
    PresetSettings& s = spec.settings;
    const std::uint32_t h = name_hash(spec.name);
    if (starts_with(s.filter_kind, "lp") || starts_with(s.filter_kind, "sem")) {
        const CutoffRange range = cutoff_range(spec.category, spec.mood);
        // Replaces the authored cutoff for these filter kinds. A dark Pad with a fraction of 0.5
        // gets 4 + 46 * 0.5 = 27.
        s.cutoff = range.low + (range.high - range.low) * mixed_fraction(h, 1);
        // Two fractions are multiplied, which favours low values: 0.25 under the root and 0.5 with
        // a scale of 80 give 0.5 * 40 = 20.
        s.resonance = std::sqrt(mixed_fraction(h, 3)) * (mixed_fraction(h, 2) * resonance_scale(spec.category));
        // A nearly closed filter needs an envelope to open it, so a low amount is raised to
        // between 24 and 64.
        if (s.cutoff < 26.0f && s.env_amount < 24.0f) s.env_amount = 24.0f + 40.0f * mixed_fraction(h, 4);
    }
    // Short sounds and the Evolving category get no added movement, but the cutoff and resonance
    // set above stay.
    if (spec.category == "Evolving" || s.amp_env.sustain < 0.3f) return;
    if (s.filter_lfo <= 0.0f) {
        s.filter_lfo = is_one_of(spec.mood, {"Dark", "Soft"}) ? 6.0f + 6.0f * rotated_fraction(h, 1)
                                                               : 10.0f + 12.0f * rotated_fraction(h, 1);
        s.filter_lfo_rate = 0.05f + 0.3f * rotated_fraction(h, 2);
    }
    if (!s.lfo4_mod) {
        // Scales with the rate it modulates: a rate of 0.2 gives 0.12. A rate of zero takes the
        // fixed amount.
        const float amount = s.filter_lfo_rate > 0.0f ? 0.6f * s.filter_lfo_rate : 0.042f;
        s.lfo4_mod = LfoModSpec{"lfo2Rate", 0.01f + 0.03f * rotated_fraction(h, 3), amount};
    }
    if (!s.lfo5_mod)
        s.lfo5_mod = LfoModSpec{"dReso", 0.02f + 0.08f * rotated_fraction(h, 4), 6.0f + 8.0f * rotated_fraction(h, 5)};
}

void voice_rule(PresetSpec& spec) {
    PresetSettings& s = spec.settings;
    // Leaves presets alone that are mono, arpeggiated, already above three voices, or too short in
    // sustain for held notes to matter.
    if (s.mono || s.arp || !(s.amp_env.sustain > 0.2f) || s.voices > 3) return;
    if (spec.category == "Bass") s.mono = true;
    else s.voices = 6;
}

void level_trim(PresetSpec& spec) {
    for (const auto& trim : level_trims)
        if (spec.name == trim.name) spec.settings.trim_db = trim.trim_db;
}

void analog_amount(PresetSpec& spec) {
    // Zero counts as not set, so an authored amount must be above zero to survive.
    if (spec.settings.analog > 0.0f) return;
    float amount = other_analog;
    for (const auto& entry : analog_amounts)
        if (spec.category == entry.category) amount = entry.amount;
    spec.settings.analog = amount;
}

}  // namespace

// The hash feeds the filter values, so changing a constant here would alter the varied presets.
std::uint32_t name_hash(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (const char c : name) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 16777619u;
    }
    return h;
}

std::uint32_t mix32(std::uint32_t x) {
    x ^= x >> 15;
    x *= 739982445u;
    x ^= x >> 12;
    return x;
}

float mixed_fraction(std::uint32_t hash, unsigned k) {
    // Each k rotates and mixes the hash differently, so one name yields several unlike fractions,
    // from 0 to 0.9999.
    const std::uint32_t x = mix32(std::rotl(hash, static_cast<int>(5 * k)) ^ static_cast<std::uint32_t>(k * 2654435769u));
    return static_cast<float>(x % 10000u) / 10000.0f;
}

float rotated_fraction(std::uint32_t hash, unsigned k) {
    // No mixing here, only a rotation by 7 bits per k, with results from 0 to 0.999.
    return static_cast<float>(std::rotl(hash, static_cast<int>((7 * k) % 32)) % 1000u) / 1000.0f;
}

// Each rule reads and changes one spec at a time, so no preset depends on its neighbours. A second
// run would change nothing, because the hashes repeat and the defaults are already filled.
void finish_authored_specs(std::vector<PresetSpec>& specs) {
    for (auto& spec : specs) arpeggio_defaults(spec);
    for (auto& spec : specs) filter_variation(spec);
    for (auto& spec : specs) voice_rule(spec);
    for (auto& spec : specs) level_trim(spec);
    for (auto& spec : specs) analog_amount(spec);
}

}  // namespace tamberline::banks
