/*
 * Assembles the complete engine configuration by passing the patch's records to the section
 * functions and limiting the top-level numbers itself. The loops run over the places the
 * configuration has: missing envelopes and LFOs keep their initial values, while missing noise
 * sources and oscillators are built from default records.
 */
#include "host/engine_config_builder.hpp"

#include <algorithm>

#include "engine/tables/basic_wave_tables.hpp"
#include "engine/core/names.hpp"
#include "host/config_builder_parts.hpp"

namespace tamberline::host {

using namespace config_parts;

namespace {

std::array<float, 12> tuning_table(const params::SynthParams& p) {
    // A recognised tuning name wins, and the patch's own offsets are then ignored.
    if (auto builtin = engine::parse_tuning(p.tuning)) return *builtin;
    std::array<float, 12> cents{};  // "custom" and every unknown word: the patch's own offsets
    for (std::size_t i = 0; i < cents.size() && i < p.tuningCents.size(); ++i)
        cents[i] = clamp_value(p.tuningCents[i], -100.0f, 100.0f);
    return cents;
}

}  // namespace

engine::EngineConfig build_engine_config(const params::SynthParams& p, float sample_rate,
                                         const engine::WavetableMap& wavetables) {
    engine::EngineConfig c;
    c.name = "Engine";
    engine::set_sample_rate(c, sample_rate);

    // Voices are held to 1 to 16, so 0 becomes 1 and 40 becomes 16.
    c.polyphony = p.voices == 0 ? 1 : std::min<std::uint64_t>(p.voices, 16);
    c.mono = p.mono;
    c.glide = clamp_value(p.glide, 0.0f, 5.0f);
    c.bend_range = clamp_value(p.bendRange, 0.0f, 24.0f);
    c.global_pitch = clamp_value(p.globalPitch, -24.0f, 24.0f);
    c.seed_from_clock = true;
    c.tuning_cents = tuning_table(p);
    c.tuning_root = std::min<std::uint8_t>(p.tuningRoot, 11);
    // A level of 64 is unity gain and 128 doubles it. Negative levels become 0.
    c.master_level = std::max(p.level / 64.0f, 0.0f);
    // std::max returns its first argument when the comparison is false, so a NaN passes through
    // the line above. The negated test catches it, since comparisons with NaN are false.
    if (!(c.master_level >= 0.0f)) c.master_level = 0.0f;  // not a number
    c.pan = p.pan;
    // Switching the feature off is expressed as an amount of 0, as it is for fm_index and
    // ring_amount below.
    c.analog_amount = p.analogOn ? clamp_value(p.analog, 0.0f, 1.0f) : 0.0f;

    c.digital_filter = digital_filter_settings(p.dfilter);
    c.analog_filter = analog_filter_settings(p.afilter);

    for (std::size_t i = 0; i < c.envelopes.size() && i < p.envs.size(); ++i)
        c.envelopes[i] = envelope_settings(p.envs[i], sample_rate);
    for (std::size_t i = 0; i < c.lfos.size() && i < p.lfos.size(); ++i) c.lfos[i] = lfo_settings(p.lfos[i]);

    c.vca = vca_settings(p.vca);
    c.effects = effect_settings(p.fx);
    c.particle = particle_settings(p.particle);
    c.arp = arp_settings(p.arp);
    c.sequencer = sequencer_settings(p.seq);

    for (std::size_t j = 0; j < c.noise.size(); ++j) {
        // The record is kept in a local because it feeds two results, the settings and the
        // envelope.
        const params::NoiseDto noise = j < p.noise.size() ? params::clone_noise_dto(p.noise[j]) : params::default_noise_osc();
        c.noise[j] = noise_settings(noise);
        c.noise_envelopes[j] = source_envelope_settings(noise.env, sample_rate);
    }

    c.fm_algorithm = p.algorithm;
    c.fm_index = p.fmOn ? p.modIndex : 0.0f;
    c.ring_amount = p.ringOn ? clamp_value(p.ringAmount, 0.0f, 1.0f) : 0.0f;

    for (std::size_t i = 0; i < c.oscillators.size(); ++i) {
        const params::OscDto osc = i < p.oscs.size() ? params::clone_osc_dto(p.oscs[i]) : params::default_osc();
        // The slot number goes along because it decides the kind of source.
        c.oscillators[i] = patch_oscillator(osc, i, wavetables, sample_rate);
    }

    c.routes = mod_routes(p.mods);
    engine::prepare_basic_tables(sample_rate);
    return c;
}

}  // namespace tamberline::host
