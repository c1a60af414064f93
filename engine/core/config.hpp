#pragma once
// The engine's configuration: one sound at one sample rate, every name resolved to a code and
// every number clamped. The host builds it; the engine only reads it. A default-constructed
// record is the builder's starting point at 44,100 Hz: the default oscillator and noise records
// in every slot, the section defaults of the empty envelope and LFO slots, the init sound's
// global, filter, amplifier, effect, particle, arpeggiator and sequencer values, and only the
// built-in modulation route.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/controller_block.hpp"
#include "engine/fx/effect_settings.hpp"
#include "engine/modulators/envelope_settings.hpp"
#include "engine/filters/filter_settings.hpp"
#include "engine/modulators/lfo_settings.hpp"
#include "engine/tables/loaded_wavetable.hpp"
#include "engine/voice/mod_route.hpp"
#include "engine/patterns/pattern_settings.hpp"
#include "engine/voice/source_settings.hpp"

namespace tamberline::engine {

inline constexpr std::size_t oscillator_count = 8;
inline constexpr std::size_t noise_count = 2;
inline constexpr std::size_t envelope_count = 5;
inline constexpr std::size_t lfo_count = 5;
inline constexpr std::size_t max_route_count = 32;

struct VcaSettings {
    float oscs_level = 128.0f;    // 0..128
    float vca_level = 128.0f;     // 0..128
    float initial_level = 0.0f;   // 0..128
    float lfo3_amount = 0.0f;     // −64..64
    float velocity_env = 64.0f;   // −64..64
    float polyat = 0.0f;          // −64..64
};

struct ParticleSettings {
    float mix = 0.0f;      // 0..1
    float size = 0.5f;     // 0..1
    float density = 0.5f;  // 0..1
    float spread = 0.5f;   // 0..1
    float pitch = 0.5f;    // 0..1
    bool on = true;
};

inline std::array<PatchOscillator, oscillator_count> default_patch_oscillators() {
    std::array<PatchOscillator, oscillator_count> oscs;
    for (std::size_t i = 0; i < oscillator_count; ++i) oscs[i] = default_patch_oscillator(i);
    return oscs;
}

inline constexpr std::array<EnvelopeSettings, envelope_count> default_general_envelopes() {
    std::array<EnvelopeSettings, envelope_count> envs{};
    for (unsigned i = 0; i < envelope_count; ++i) envs[i] = default_general_envelope(i);
    return envs;
}

struct EngineConfig {
    std::string name = "Engine";
    std::vector<ModRoute> routes{builtin_level_route()};  // the built-in route first
    std::array<PatchOscillator, oscillator_count> oscillators = default_patch_oscillators();
    ParticleSettings particle;
    std::array<NoiseSettings, noise_count> noise{};
    DigitalFilterSettings digital_filter;
    ArpSettings arp;
    std::array<EnvelopeSettings, noise_count> noise_envelopes{default_source_envelope(), default_source_envelope()};
    std::array<EnvelopeSettings, envelope_count> envelopes = default_general_envelopes();
    SequencerSettings sequencer;
    std::uint64_t polyphony = 8;      // 1..16
    VcaSettings vca;
    AnalogFilterSettings analog_filter;
    std::array<LfoSettings, lfo_count> lfos{};
    EffectSettings effects;
    float fm_index = 1.0f;            // 0 when FM between oscillators is off
    float ring_amount = 0.0f;         // 0..1, 0 when ring modulation is off
    float master_level = 1.0f;        // ≥ 0, 1 = unity
    float pan = 0.5f;
    float transpose = 0.0f;           // semitones added to every note
    float global_pitch = 0.0f;        // semitones, −24..24
    float scan_position = 127.5f;     // base wavetable frame position
    float sample_rate = 44100.0f;     // Hz
    float analog_amount = 0.0f;       // 0..1
    ControllerBlock controllers;
    float bend_range = 2.0f;          // semitones, 0..24
    std::array<float, 12> tuning_cents{};  // cents per degree counted from tuning_root
    std::uint8_t tuning_root = 0;     // 0..11
    float glide = 0.0f;               // seconds, 0..5
    bool seed_from_clock = true;      // random effect and LFO start phases
    bool clock_in_start_phases = true;  // off: the phases follow the seed counters alone, so a render repeats
    bool mono = false;
    std::uint8_t fm_algorithm = 1;
};

// Sets the rate of the record and of every envelope it carries; they must agree.
inline void set_sample_rate(EngineConfig& config, float sample_rate) {
    config.sample_rate = sample_rate;
    for (auto& osc : config.oscillators) osc.envelope.sample_rate = sample_rate;
    for (auto& env : config.noise_envelopes) env.sample_rate = sample_rate;
    for (auto& env : config.envelopes) env.sample_rate = sample_rate;
}

}  // namespace tamberline::engine
