/*
 * Builds, refreshes, retunes, releases and retires one synthesizer voice. A note start goes
 * through build_voice, which resolves the pitch, copies the settings into the voice, creates each
 * slot's source and envelope, and resets the playing state. A refresh takes the same settings
 * again through shared helpers but keeps phases, envelopes and sources of an unchanged kind
 * running. Both paths end by reading the modulators and planning the slot roles, once the settings
 * those steps work from are in place. Wavetable references that get replaced are handed to the
 * caller's RetiredTables.
 */
#include "engine/voice/voice.hpp"

#include <algorithm>
#include <cmath>

#include "engine/filters/control_clamp.hpp"
#include "engine/numeric/seed_counters.hpp"
#include "engine/voice/slot_sets.hpp"
#include "engine/voice/voice_modulation.hpp"
#include "engine/voice/voice_oscillators.hpp"

namespace tamberline::engine {

namespace {

// Scales a 32-bit draw to the range 0 to 1. Draws near the top round up to 2^32 as floats, so
// exactly 1 can occur.
constexpr float two_to_minus_32 = 1.0f / 4294967296.0f;

float wrap_unit(float phase) {
    const float r = std::fmod(phase, 1.0f);
    if (!std::isfinite(r)) return 0.0f;
    return r < 0.0f ? r + 1.0f : r;
}

StringSettings string_settings(const PatchOscillator& osc) {
    // The four parameters are passed by position, so their order here must stay in step with the
    // order in which StringSettings takes its values.
    const auto& p = osc.special_params;
    return StringSettings{p[0], p[1], p[2], p[3], osc.variant};
}

// Makes `source` the special source the settings ask for, at `frequency` Hz.
void make_special_source(SpecialSource& source, const PatchOscillator& settings, float frequency, float sample_rate) {
    source.kind = settings.kind;
    switch (settings.kind) {
    case source_kind_super_stack:
        make_super_stack(source.stack, settings, frequency, sample_rate);
        break;
    case source_kind_plucked_string:
        start_karplus_string(source.string, string_settings(settings), frequency, sample_rate);
        break;
    case source_kind_fm:
        make_fm_operators(source.fm, settings, sample_rate);
        break;
    default:
        // A kind without a case here is stored as a table source, so later switches on source.kind
        // see a kind they know.
        source.kind = source_kind_table;
        break;
    }
}

// A refresh keeps a source of the same kind running and only updates its settings.
void update_special_source(SpecialSource& source, const PatchOscillator& settings, float frequency, float sample_rate) {
    // The test is against the kind the source has now. Only a change of kind uses `frequency`; a
    // source that stays keeps its own running state.
    if (settings.kind != source.kind) {
        make_special_source(source, settings, frequency, sample_rate);
        return;
    }
    switch (source.kind) {
    case source_kind_super_stack:
        super_stack_apply_settings(source.stack, settings);
        break;
    case source_kind_plucked_string:
        configure_string(source.string, string_settings(settings));
        break;
    case source_kind_fm:
        fm_apply_settings(source.fm, settings);
        break;
    default:
        break;
    }
}

// Points the slot at the settings' wave; a replaced wavetable reference is retired.
void take_wave(OscillatorState& osc, const PatchOscillator& settings, RetiredTables& retired) {
    // The flag alone is not enough: a set flag with a null pointer counts as having no table.
    const bool has_table = settings.has_table && settings.table != nullptr;
    // Comparing pointers leaves the reference alone when a refresh brings the same table. A
    // replaced one is retired before the assignment, because overwriting it first would drop the
    // old reference here instead of handing it to `retired`.
    if (osc.table.get() != (has_table ? settings.table.get() : nullptr)) {
        retired.retire(osc.table);
        if (has_table) osc.table = settings.table;
    }
    osc.has_table = has_table;
    osc.shape = settings.basic_wave;
    osc.table_position = settings.table_position;
}

// The slot's settings that a refresh replaces too (everything but pitch, phase and source).
void take_slot_settings(OscillatorState& osc, const PatchOscillator& s) {
    osc.level = s.level;
    osc.pan = clamp_control(s.pan, -1.0f, 1.0f);
    // Constant-power panning: the squares of the two gains add up to 1. Centre gives about 0.707
    // on each side, and pan 1 gives 0 left and 1 right. The clamp above keeps both roots away from
    // negative numbers.
    osc.pan_left = std::sqrt((1.0f - osc.pan) / 2.0f);
    osc.pan_right = std::sqrt((1.0f + osc.pan) / 2.0f);
    osc.width = clamp_control(s.width, 0.02f, 0.98f);
    osc.feedback = clamp_control(s.feedback, 0.0f, 1.0f);
    osc.keytrack = clamp_control(s.keytrack, -2.0f, 2.0f);
    osc.initial_level = clamp_control(s.initial_level, 0.0f, 128.0f);
    osc.env_level = clamp_control(s.env_level, -128.0f, 128.0f);
    osc.velocity_amount = clamp_control(s.velocity, -64.0f, 64.0f);
    osc.polyat_amount = clamp_control(s.polyat, -64.0f, 64.0f);
    osc.on = s.on;
    osc.invert = s.invert;
    osc.pitch_mode = s.pitch_mode;
    osc.env_source = s.env_source;
    osc.mode = s.mode;
    osc.pitch_value = s.pitch;
}

// Returns cycles per sample, so 440 Hz at 44100 Hz gives about 0.00998. It reads the slot's own
// pitch mode, value and keytrack, which means take_slot_settings must have run first; callers
// multiply by the sample rate to get Hz back.
float slot_increment(const OscillatorState& osc, float pitch, float sample_rate) {
    return oscillator_frequency(osc.pitch_mode, osc.pitch_value, osc.keytrack, pitch) / sample_rate;
}

void take_routes(Voice& voice, std::span<const ModRoute> routes) {
    voice.routes.clear();
    for (const ModRoute& route : routes) {
        if (!voice.routes.push_back(route)) break;
        // route_sums runs parallel to routes, so the entry just pushed sits at size() - 1. A full
        // list ends the loop and the remaining routes are dropped.
        voice.route_sums[voice.routes.size() - 1] = mod_sum_slot(route);
    }
}

void take_lfo_routes(Voice& voice, const EngineConfig& config) {
    for (std::size_t k = 0; k < lfo_count; ++k) {
        const LfoSettings& lfo = config.lfos[k];
        voice.lfo_routes[k] = LfoRoute{lfo.dest, lfo.amount};
        voice.lfo_rates[k] = lfo.rate;
        voice.lfo_levels[k] = clamp_control(lfo.level, 0.0f, 1.0f);
    }
}

// The settings every voice copies at its start and takes again at a refresh.
void take_shared_settings(Voice& voice, const VoiceSnapshot& snap) {
    const EngineConfig& config = snap.config;
    voice.slot_on = carrier_slots(config.fm_algorithm);
    take_routes(voice, snap.routes);
    voice.noise_settings = config.noise;
    voice.dfilter_settings = config.digital_filter;
    take_lfo_routes(voice, config);
    voice.vca_settings = config.vca;
    voice.afilter_settings = config.analog_filter;
    voice.fm_depth = config.fm_index;
    voice.ring_depth = clamp_control(config.ring_amount, 0.0f, 1.0f);
    voice.scan_position = config.scan_position;
    voice.analog_amount = config.analog_amount;
    voice.pan = config.pan;
    voice.controllers = config.controllers;
}

}  // namespace

// Only slots whose kind is a plucked string get delay-line storage, sized for the highest rate. A
// default-built KarplusString has none and plays silence.
Voice::Voice(float max_sample_rate) {
    for (std::size_t i = 0; i < oscillator_count; ++i) {
        if (source_kind_for_slot(i) == source_kind_plucked_string) oscs[i].source.string = KarplusString(max_sample_rate);
    }
}

VoiceSnapshot voice_snapshot(const EngineConfig& config, const SharedBasicWaveTables& tables) {
    const std::size_t routes = std::min(config.routes.size(), max_route_count);
    // The span and the envelope pointers refer into `config` rather than copying it, so the config
    // must outlive the snapshot and keep its routes in place meanwhile.
    VoiceSnapshot snap{config, tables, std::span<const ModRoute>(config.routes.data(), routes), {}};
    for (std::size_t g = 0; g < noise_count; ++g) snap.envelopes[noise_envelope_index(g)] = &config.noise_envelopes[g];
    for (std::size_t k = 0; k < envelope_count; ++k) snap.envelopes[general_envelope_index(k)] = &config.envelopes[k];
    return snap;
}

float note_pitch(const EngineConfig& config, std::uint8_t note) {
    // Scale degree counted from the tuning root. Adding 12 keeps the unsigned subtraction from
    // wrapping below zero: note 0 with root 11 gives 1, and note 60 with root 2 gives 70 % 12 =
    // 10.
    const unsigned degree = (static_cast<unsigned>(note) + 12u - config.tuning_root % 12u) % 12u;
    const float cents = config.tuning_cents[degree];
    return (cents / 100.0f + static_cast<float>(note)) + config.global_pitch;
}

float oscillator_frequency(std::uint8_t pitch_mode, float pitch_value, float keytrack, float pitch) {
    const float t = clamp_control(keytrack, -2.0f, 2.0f);
    // Keytrack pivots on note 60: with keytrack 0 the played pitch drops out, and a slot with no
    // pitch offset stays at about 261.6 Hz.
    const float d = pitch - 60.0f;
    switch (pitch_mode) {
    case 1:
        // Here pitch_value is a ratio: pitch 69 with keytrack 1 and ratio 2 gives 880 Hz.
        return 440.0f * std::exp2((t * d + 60.0f - 69.0f) / 12.0f) * clamp_control(pitch_value, 0.01f, 64.0f);
    case 2:
        // A fixed frequency in Hz that ignores both the played pitch and keytrack.
        return clamp_control(pitch_value, 0.0f, 10000.0f);
    default:
        // Here pitch_value is an offset in semitones: pitch 69 with keytrack 1 and offset 12 gives
        // 880 Hz.
        return 440.0f * std::exp2((pitch_value + t * d + 60.0f - 69.0f) / 12.0f);
    }
}

void build_voice(Voice& voice, const EngineConfig& config, const SharedBasicWaveTables& tables, std::uint8_t note,
                 float velocity, std::uint8_t channel, std::optional<float> last_pitch, float step_mod,
                 RetiredTables& retired) {
    const VoiceSnapshot snap = voice_snapshot(config, tables);
    const float sr = config.sample_rate;
    const float pitch = note_pitch(config, note);

    for (std::size_t k = 0; k < lfo_count; ++k) {
        float offset = 0.0f;
        // Without this setting each LFO gets offset 0 and no seed is drawn. With it, one draw per
        // LFO comes before the oscillators' draws, and the unsigned sum is meant to wrap.
        if (config.seed_from_clock) {
            const std::uint32_t c = next_voice_seed();
            const std::uint32_t x = c * 0x9E3779B1u + static_cast<std::uint32_t>(note) * 256u + 20u + static_cast<std::uint32_t>(k);
            offset = static_cast<float>(x) * two_to_minus_32;
        }
        voice.lfos[k] = make_lfo(config.lfos[k], sr, offset);
        voice.lfo_depths[k] = 1.0f;
    }

    for (auto& filter : voice.dfilters) filter = make_digital_filter(config.digital_filter, sr);
    for (auto& filter : voice.afilters) filter = make_analog_filter(config.analog_filter, sr);

    take_shared_settings(voice, snap);
    voice.tables = tables;

    for (std::size_t i = 0; i < oscillator_count; ++i) {
        const PatchOscillator& s = config.oscillators[i];
        OscillatorState& osc = voice.oscs[i];
        take_slot_settings(osc, s);
        osc.phase_inc = slot_increment(osc, pitch, sr);
        make_special_source(osc.source, s, sr * osc.phase_inc, sr);
        // Drawn for each slot whatever its kind, so changing one slot's kind does not shift the
        // seeds of the slots after it.
        const std::uint32_t c = next_voice_seed();
        switch (osc.source.kind) {
        case source_kind_super_stack:
            seed_stack_phases(osc.source.stack, c, note, i);
            break;
        case source_kind_fm:
            reset_fm_operators(osc.source.fm);
            break;
        default:
            break;
        }
        take_wave(osc, s, retired);
        osc.env = make_envelope(s.envelope);
        envelope_start(osc.env, velocity);
        osc.mip_level = 0;
        osc.phase = osc.sync_phase = wrap_unit(s.phase);
        osc.prev_out = 0.0f;
        osc.mod_sign = 0.0f;
        osc.cached_freq = 0.0f;
        voice.base_pitch[i] = s.pitch;
    }
    next_voice_seed();  // two draws whose values are not used, kept so the phases repeat
    next_voice_seed();

    for (std::size_t e = 0; e < voice_envelope_count; ++e) {
        voice.envs[e] = make_envelope(*snap.envelopes[e]);
        envelope_start(voice.envs[e], velocity);
    }
    for (unsigned g = 0; g < noise_count; ++g) voice.noise_gens[g] = noise_generator_for_note(note, g);

    // Hashes the note number alone, so a given note gets the same value each time, between -1 and
    // 1. The XOR with a constant matters for note 0, which would otherwise stay 0 through the
    // later steps.
    std::uint32_t x = static_cast<std::uint32_t>(note) * 0x9E3779B9u;
    x ^= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    voice.note_random = 2.0f * (static_cast<float>(x) * two_to_minus_32) - 1.0f;

    voice.sample_count = 0;
    voice.meters = {};
    voice.pitch = voice.retune_pitch = pitch;
    voice.velocity = velocity;
    voice.sample_rate = sr;
    voice.analog_power_in = voice.analog_power_out = 0.0f;
    voice.poly_pressure = 0.0f;
    voice.ring_phase = 0.0f;
    voice.fade_gain = 1.0f;
    voice.fade_step = 0.0f;
    voice.mpe_bend = 0.0f;
    voice.mpe_timbre = 0.0f;
    voice.mpe_timbre_raw = 0.5f;
    voice.released = false;
    voice.note = note;
    // Keeps the low four bits, so the channel lies in 0 to 15 and 16 becomes 0.
    voice.channel = channel & 15u;

    voice.glide_offset = voice.glide_coef = 0.0f;
    if (last_pitch && config.glide > 0.0005f) {
        // The glide starts at the previous pitch: from 60 to 67 the offset is -7. Applied once per
        // sample, the coefficient leaves e^-3 of it, about 5 %, after `glide` seconds, here -0.35
        // semitones. The threshold also keeps the division away from zero.
        voice.glide_offset = *last_pitch - pitch;
        voice.glide_coef = std::exp(-3.0f / (config.glide * sr));
    }
    voice.step_mod = step_mod;
    read_modulators(voice);
    plan_slot_roles(voice);
}

void refresh_voice(Voice& voice, const VoiceSnapshot& snap, RetiredTables& retired) {
    const EngineConfig& config = snap.config;
    take_shared_settings(voice, snap);
    for (std::size_t e = 0; e < voice_envelope_count; ++e) envelope_apply_settings(voice.envs[e], *snap.envelopes[e]);
    for (std::size_t k = 0; k < lfo_count; ++k) lfo_apply_settings(voice.lfos[k], config.lfos[k]);
    for (auto& filter : voice.dfilters) dfilter_apply_settings(filter, config.digital_filter);
    for (auto& filter : voice.afilters) afilter_apply_settings(filter, config.analog_filter);

    for (std::size_t i = 0; i < oscillator_count; ++i) {
        const PatchOscillator& s = config.oscillators[i];
        OscillatorState& osc = voice.oscs[i];
        take_wave(osc, s, retired);
        take_slot_settings(osc, s);
        envelope_apply_settings(osc.env, s.envelope);
        voice.base_pitch[i] = s.pitch;
        // retune_pitch is what the last build or retune set, so a refresh after a retune keeps the
        // newer note. note_pitch is not called here, so changed tuning in the config leaves this
        // pitch as it is.
        osc.phase_inc = slot_increment(osc, voice.retune_pitch, voice.sample_rate);
        update_special_source(osc.source, s, voice.sample_rate * osc.phase_inc, voice.sample_rate);
    }
    read_modulators(voice);
    plan_slot_roles(voice);
}

void retune_voice(Voice& voice, std::uint8_t note, float pitch, float glide) {
    // Must be read before voice.pitch is overwritten. A voice at 60 with offset -2 sounds at 58;
    // retuned to 64 with glide it gets offset -6 and continues from 58 without a jump. Envelopes
    // are not restarted.
    const float sounding = voice.pitch + voice.glide_offset;
    voice.note = note;
    voice.pitch = voice.retune_pitch = pitch;
    for (OscillatorState& osc : voice.oscs) osc.phase_inc = slot_increment(osc, pitch, voice.sample_rate);
    if (glide > 0.0005f) {
        voice.glide_coef = std::exp(-3.0f / (glide * voice.sample_rate));
        voice.glide_offset = sounding - pitch;
    } else {
        voice.glide_offset = 0.0f;
    }
}

void release_voice(Voice& voice) {
    for (std::size_t k = 0; k < envelope_count; ++k) envelope_release(voice.envs[general_envelope_index(k)]);
    for (OscillatorState& osc : voice.oscs) {
        envelope_release(osc.env);
        // FM operators are released separately from the slot's envelope.
        if (osc.source.kind == source_kind_fm) release_fm_operators(osc.source.fm);
    }
    for (std::size_t g = 0; g < noise_count; ++g) envelope_release(voice.envs[noise_envelope_index(g)]);
    voice.released = true;
}

bool voice_finished(const Voice& voice) {
    // A fade ends the voice whether or not it was released; fade_step stays 0 until a fade is set
    // up. Otherwise the amplitude envelope counts only after release, so a held note is not ended
    // by its envelope.
    if (voice.fade_step > 0.0f && voice.fade_gain <= 0.0f) return true;
    return voice.released && envelope_finished(voice.envs[amplitude_envelope_index]);
}

}  // namespace tamberline::engine
