#pragma once
// A hand-filled configuration close to the init sound, for engine tests: oscillator 1 a sine at
// full level, every other source off, both filters open and bypassed, a quick amplitude
// envelope, no effects, no particle cloud, no FM or ring modulation, and fixed start phases so
// that renders repeat (with reset_seed_counters_for_testing()).
#include "engine/core/config.hpp"

namespace tamberline::engine::testing {

inline EngineConfig init_patch_config(float sample_rate = 44100.0f) {
    EngineConfig config;
    for (std::size_t i = 0; i < oscillator_count; ++i) {
        config.oscillators[i].on = false;
        config.oscillators[i].level = 0.0f;
    }
    PatchOscillator& sine = config.oscillators[0];
    sine.on = true;
    sine.level = 1.0f;
    sine.basic_wave = 0;
    sine.envelope = envelope_timing(0.001f, 0.05f, 1.0f, 0.05f);
    for (auto& noise : config.noise) noise.on = false;

    config.digital_filter.cutoff = 128.0f;
    config.digital_filter.bypass = true;
    config.analog_filter.cutoff = 128.0f;
    config.analog_filter.bypass = true;

    config.envelopes[0] = envelope_timing(0.001f, 0.05f, 1.0f, 0.05f);
    config.effects = EffectSettings{};  // every effect off
    config.particle.on = false;
    config.particle.mix = 0.0f;

    config.fm_index = 0.0f;
    config.ring_amount = 0.0f;
    config.fm_algorithm = 0;  // every slot a carrier
    config.seed_from_clock = false;
    set_sample_rate(config, sample_rate);
    return config;
}

}  // namespace tamberline::engine::testing
