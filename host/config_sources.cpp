/*
 * Builds the engine settings of the oscillators and noise sources from their parameter records.
 * patch_oscillator starts from the default for its slot, attaches the wave, converts tuning,
 * levels and modulation to the engine's units, and ends with the values that belong to one kind of
 * source. The slot number decides that kind, so it has to be set before special_settings reads it.
 * Unknown words lead to a fixed code.
 */
#include <cmath>

#include "engine/core/names.hpp"
#include "engine/numeric/safe_math.hpp"
#include "host/config_builder_parts.hpp"
#include "host/wavetable_source.hpp"

namespace tamberline::host::config_parts {

namespace {

std::uint8_t or_zero(std::uint8_t code) { return code == engine::unknown_code ? 0 : code; }

// Case and surrounding white space are ignored, and text outside the three words gives 0.
std::uint8_t string_excitation_code(std::string_view text) {
    const std::string t = trimmed_lower(text);
    if (t == "piano") return 1;
    if (t == "metal") return 2;
    if (t == "glass") return 3;
    return 0;
}

// has_table and table are cleared first, so has_table is true exactly when a loaded table was
// found. A "wt:" text that can't be parsed, an index missing from the map and an empty map entry
// all end as the saw.
void attach_wave(engine::PatchOscillator& o, const std::string& source, const engine::WavetableMap& wavetables) {
    o.has_table = false;
    o.table.reset();
    if (source.starts_with("wt:")) {
        o.basic_wave = 2;  // a table that is not (yet) loaded plays a saw
        if (const auto index = parse_wavetable_source(source)) {
            if (auto it = wavetables.find(*index); it != wavetables.end() && it->second) {
                o.has_table = true;
                o.table = it->second;
            }
        }
        return;
    }
    // These names are compared as written, so "Saw" isn't recognised and gets 0 like other unknown
    // text.
    o.basic_wave = source == "triangle" ? 1 : source == "saw" ? 2 : source == "square" ? 3 : 0;
}

// Fills special_params, whose meaning depends on o.kind, and for strings and FM also variant. The
// caller must have set kind and reset variant, because the other kinds leave variant as it is.
void special_settings(engine::PatchOscillator& o, const params::OscDto& osc) {
    o.special_params.fill(0.0f);
    switch (o.kind) {
        case engine::source_kind_super_stack:
            o.special_params[0] = clamp_value(osc.superDetune, 0.0f, 1.0f);
            o.special_params[1] = clamp_value(osc.superMix, 0.0f, 1.0f);
            break;
        case engine::source_kind_plucked_string:
            o.variant = string_excitation_code(osc.ksExcite);
            o.special_params[0] = clamp_value(osc.ksDamping, 0.0f, 1.0f);
            o.special_params[1] = clamp_value(osc.ksBrightness, 0.0f, 1.0f);
            o.special_params[2] = clamp_value(osc.ksDispersion, 0.0f, 1.0f);
            o.special_params[3] = clamp_value(osc.ksDecay, 0.0f, 1.0f);
            break;
        case engine::source_kind_fm: {
            o.variant = engine::saturating_cast<std::uint8_t>(clamp_value(osc.dx7Algorithm, 0.0f, 31.0f));
            o.special_params[0] = clamp_value(osc.dx7Feedback, 0.0f, 1.0f);
            // Maps 0 to 1 onto 0.05 to 1.55; a setting of 0.5 gives 0.8.
            const float decay = 0.05f + 1.5f * clamp_value(osc.dx7Decay, 0.0f, 1.0f);
            for (std::size_t k = 0; k < engine::fm_operator_count; ++k) {
                // Operators missing from the patch get ratio 1 and level 0.8, so short lists are
                // accepted.
                const float ratio = k < osc.dx7Ratios.size() ? osc.dx7Ratios[k] : 1.0f;
                const float level = k < osc.dx7Levels.size() ? osc.dx7Levels[k] : 0.8f;
                // The order of these values is the per-operator layout that fm_operator_param
                // indexes, so the two must change together. The same decay goes into two places.
                const float op[engine::fm_floats_per_operator] = {
                    clamp_value(ratio, 0.5f, 15.0f), 0.0f, clamp_value(level, 0.0f, 1.0f), 0.002f, decay, 0.5f, decay};
                for (std::size_t f = 0; f < engine::fm_floats_per_operator; ++f)
                    o.special_params[engine::fm_operator_param(k, f)] = op[f];
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace

// No listed word yields 1; it is the result for empty or unknown text.
std::uint8_t oscillator_mode_code(std::string_view text) {
    const std::string t = trimmed_lower(text);
    if (t == "phase") return 0;
    if (t == "ring") return 2;
    if (t == "pw") return 3;
    if (t == "sync") return 4;
    if (t == "pdsq") return 5;
    if (t == "pdsaw") return 6;
    if (t == "pdpulse") return 7;
    return 1;
}

engine::PatchOscillator patch_oscillator(const params::OscDto& osc, std::size_t slot,
                                         const engine::WavetableMap& wavetables, float sample_rate) {
    engine::PatchOscillator o = engine::default_patch_oscillator(slot);
    attach_wave(o, osc.source, wavetables);
    o.table_position = 127.5f;
    // The sum is in semitones, with tune in hundredths: octave -1, ratio 7 and tune 50 give -12 +
    // 7 + 0.5 = -4.5.
    o.pitch = static_cast<float>(osc.octave) * 12.0f + osc.ratio + osc.tune / 100.0f;
    o.level = osc.level;
    o.on = osc.on;
    // Moves 0 to 1 onto -1 to 1, so 0.5 is the centre. noise_settings keeps its pan at 0 to 1.
    o.pan = clamp_value(osc.pan, 0.0f, 1.0f) * 2.0f - 1.0f;
    o.mode = oscillator_mode_code(osc.mode);
    // The middle value 64 becomes 0.5. The outer clamp holds both ends off 0 and 1, so 0 gives
    // 0.02 and 128 gives 0.98.
    o.width = clamp_value(clamp_value(osc.width, 0.0f, 128.0f) / 128.0f, 0.02f, 0.98f);
    o.pitch_mode = or_zero(engine::parse_pitch_mode(osc.pitchMode));
    o.invert = osc.invert;
    o.feedback = clamp_value(osc.feedback, 0.0f, 100.0f) / 100.0f;
    o.keytrack = clamp_value(osc.keytrack, -200.0f, 200.0f) / 100.0f;
    o.env_source = or_zero(engine::parse_env_source(osc.envSource));
    const float turns = clamp_value(osc.phase, 0.0f, 360.0f) / 360.0f;
    // Subtracting the whole turns keeps the phase below 1: 90 degrees gives 0.25, and 360 wraps to
    // 0.
    o.phase = turns - std::floor(turns);
    o.initial_level = clamp_value(osc.initialLevel, 0.0f, 128.0f);
    o.env_level = clamp_value(osc.envLevel, -128.0f, 128.0f);
    o.velocity = clamp_value(osc.velocity, -64.0f, 64.0f);
    o.polyat = clamp_value(osc.polyat, -64.0f, 64.0f);
    o.envelope = source_envelope_settings(osc.env, sample_rate);
    o.kind = engine::source_kind_for_slot(slot);
    o.variant = 0;
    special_settings(o, osc);
    return o;
}

// The record's envelope isn't handled here; build_engine_config converts it separately into
// noise_envelopes.
engine::NoiseSettings noise_settings(const params::NoiseDto& n) {
    engine::NoiseSettings s{};
    s.level = clamp_value(n.level, 0.0f, 1.0f);
    s.pan = clamp_value(n.pan, 0.0f, 1.0f);
    s.initial_level = clamp_value(n.initialLevel, 0.0f, 128.0f);
    s.env_level = clamp_value(n.envLevel, -128.0f, 128.0f);
    s.velocity = clamp_value(n.velocity, -64.0f, 64.0f);
    s.polyat = clamp_value(n.polyat, -64.0f, 64.0f);
    s.kind = or_zero(engine::parse_noise_kind(n.kind));
    s.env_source = or_zero(engine::parse_env_source(n.envSource));
    s.on = n.on;
    s.invert = n.invert;
    return s;
}

}  // namespace tamberline::host::config_parts
