#pragma once
// The sections of the configuration builder and the conversions they share.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/config.hpp"
#include "params/synth_params.hpp"

namespace tamberline::host::config_parts {

// Clamped into lo..hi; a value that is not a number takes lo, so nothing undefined reaches the engine.
float clamp_value(float x, float lo, float hi);
// "+12" or "12": the decimal value, or nothing (empty, sign alone, other characters, overflow).
bool parse_unsigned(std::string_view text, std::uint64_t& out);
// Trimmed of white space and ASCII capitals turned small.
std::string trimmed_lower(std::string_view text);

engine::EnvelopeSettings envelope_settings(const params::EnvDto& env, float sample_rate);
engine::EnvelopeSettings source_envelope_settings(const params::EnvDto& env, float sample_rate);
engine::LfoSettings lfo_settings(const params::LfoDto& lfo);
std::uint8_t lfo_wave_code(std::string_view text);
std::uint8_t envelope_loop_count(std::string_view text);

engine::PatchOscillator patch_oscillator(const params::OscDto& osc, std::size_t slot,
                                         const engine::WavetableMap& wavetables, float sample_rate);
engine::NoiseSettings noise_settings(const params::NoiseDto& noise);
std::uint8_t oscillator_mode_code(std::string_view text);

std::vector<engine::ModRoute> mod_routes(const std::vector<params::ModDto>& mods);

engine::DigitalFilterSettings digital_filter_settings(const params::DFilterDto& f);
engine::AnalogFilterSettings analog_filter_settings(const params::AFilterDto& f);
engine::VcaSettings vca_settings(const params::VcaDto& v);
engine::EffectSettings effect_settings(const params::FxDto& fx);
engine::ParticleSettings particle_settings(const params::ParticleDto& p);
engine::ArpSettings arp_settings(const params::ArpDto& arp);
engine::SequencerSettings sequencer_settings(const params::SeqDto& seq);

}  // namespace tamberline::host::config_parts
