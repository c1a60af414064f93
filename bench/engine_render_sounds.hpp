#pragma once
// The sounds the engine render benchmarks play, as a ready engine that renders block after block.
// The same code builds them on the engine before the voice speed-up (bench/reference/), so its
// enumeration lives outside the engine's namespace.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "bench/engine_bench_sounds.hpp"
#include "bench/render_sound_codes.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/layer.hpp"
#include "engine/core/tests/config_fixture.hpp"
#include "engine/numeric/seed_counters.hpp"
#include "engine/tables/basic_wave_tables.hpp"
#include "host/engine_config_builder.hpp"
#include "params/synth_params.hpp"

namespace tamberline::engine::bench {

inline constexpr float render_rate = 48000.0f;
inline constexpr std::size_t render_block_frames = 256;

inline EngineConfig sixteen_voices_all_slots() {
    EngineConfig c = testing::init_patch_config(render_rate);
    c.polyphony = 16;
    switch_on_all_slots(c);
    c.envelopes[0] = held_envelope();
    set_sample_rate(c, render_rate);
    return c;
}

inline EngineConfig with_every_effect_and_the_cloud() {
    EngineConfig c = sixteen_voices_all_slots();
    EffectSettings& fx = c.effects;
    fx.chorusOn = fx.flangerOn = fx.phaserOn = fx.distOn = fx.lofiOn = fx.delayOn = fx.reverbOn = true;
    fx.rotaryOn = fx.tremoloOn = fx.vibratoOn = fx.eqOn = fx.wahOn = true;
    c.particle = {.mix = 0.4f, .size = 0.3f, .density = 0.7f, .spread = 0.6f, .pitch = 0.5f, .on = true};
    return c;
}

inline EngineConfig fm_block_alone() {
    EngineConfig c = testing::init_patch_config(render_rate);
    c.polyphony = 16;
    c.oscillators[0].on = false;
    c.oscillators[7].on = true;
    c.oscillators[7].level = 0.5f;
    c.oscillators[7].envelope = held_envelope();
    c.envelopes[0] = held_envelope();
    return c;
}

inline EngineConfig one_saw() {
    EngineConfig c = testing::init_patch_config(render_rate);
    c.polyphony = 16;
    c.oscillators[0].basic_wave = 2;
    c.oscillators[0].envelope = held_envelope();
    c.envelopes[0] = held_envelope();
    set_sample_rate(c, render_rate);
    return c;
}

// The three super stacks sounding through both filters.
inline EngineConfig three_stacks_both_filters() {
    EngineConfig c = sixteen_voices_all_slots();
    for (std::size_t i = 0; i < oscillator_count; ++i) c.oscillators[i].on = i >= 3 && i < 6;
    return c;
}

// The default sound as the configuration builder makes it from the default parameters.
inline EngineConfig default_sound() {
    EngineConfig c = host::build_engine_config(params::default_synth_params(), render_rate, {});
    c.polyphony = 16;
    c.seed_from_clock = false;
    set_sample_rate(c, render_rate);
    return c;
}

// The default sound with LFO 1 on the cutoff at 800, as the init patch gives it.
inline EngineConfig init_patch_lfo() {
    params::SynthParams params = params::default_synth_params();
    params.lfos[0].amount = 800.0f;
    EngineConfig c = host::build_engine_config(params, render_rate, {});
    c.polyphony = 16;
    c.seed_from_clock = false;
    set_sample_rate(c, render_rate);
    return c;
}

// The default sound with modulators nothing hears: LFO 1 on the cutoff at 800 with the digital
// filter off, LFO 2 on the level of a slot and of a noise source that are off.
inline EngineConfig default_sound_unheard_lfos() {
    EngineConfig c = init_patch_lfo();
    c.digital_filter.bypass = true;
    c.lfos[1].rate = 5.0f;
    c.routes.push_back(ModRoute{.dest_code = 1, .dest_index = 2, .source_kind = 1, .source_index = 1, .amount = 40.0f});
    c.routes.push_back(ModRoute{.dest_code = 7, .dest_index = 0, .source_kind = 1, .source_index = 1, .amount = 0.5f});
    return c;
}

inline EngineConfig fm_block_alone_lfo() {
    EngineConfig c = fm_block_alone();
    const EngineConfig init = init_patch_lfo();
    c.lfos[0] = init.lfos[0];
    return c;
}

// A sound's engine with its notes down. Released-tail sounds move every 32 blocks (0.17 s) to
// the other of two chords: sixteen voices start while the sixteen they steal fade out, and the
// worst block is one that starts them.
class SoundRun {
public:
    explicit SoundRun(render_sound::Code code) : code_(code), engine_(build(code)) {
        for (int i = 0; i < notes_; ++i) note_on(engine_, note(i), 0.8f);
        std::vector<float> left(render_block_frames), right(render_block_frames);
        const double block_seconds = static_cast<double>(render_block_frames) / render_rate;
        for (double t = 0.0; t < settle_seconds(code); t += block_seconds) render_block(engine_, left, right);
    }

    void render(std::span<float> left, std::span<float> right) {
        if (code_ == render_sound::every_effect_release_tails && blocks_++ % 32 == 0) {
            for (int i = 0; i < notes_; ++i) note_off(engine_, note(i));
            second_chord_ = !second_chord_;
            for (int i = 0; i < notes_; ++i) note_on(engine_, note(i), 0.8f);
        }
        render_block(engine_, left, right);
    }

private:
    std::uint8_t note(int i) const { return static_cast<std::uint8_t>((second_chord_ ? 37 : 36) + 3 * i); }

    // Held sounds are measured in their sustain rather than their attack and decay.
    static double settle_seconds(render_sound::Code code) {
        switch (code) {
        case render_sound::init_patch_one_note:
        case render_sound::all_slots:
        case render_sound::every_effect_and_cloud:
        case render_sound::fm_alone: return 0.0;
        default: return 2.0;
        }
    }

    Engine build(render_sound::Code code) {
        prepare_basic_tables(render_rate);
        reset_seed_counters_for_testing();
        switch (code) {
        case render_sound::init_patch_one_note: notes_ = 1; return new_engine(testing::init_patch_config(render_rate));
        case render_sound::default_sound_held: return new_engine(default_sound());
        case render_sound::default_sound_unheard_lfos: return new_engine(default_sound_unheard_lfos());
        case render_sound::all_slots:
        case render_sound::all_slots_held: return new_engine(sixteen_voices_all_slots());
        case render_sound::thirty_two_all_slots_held: {
            // Two layered layers of sixteen, each note played by both.
            std::vector<Layer> layers;
            layers.push_back(new_layer(sixteen_voices_all_slots()));
            layers.push_back(new_layer(sixteen_voices_all_slots()));
            Engine engine = new_engine(std::move(layers));
            engine.layer_mode.kind = LayerModeKind::layered;
            return engine;
        }
        case render_sound::one_saw_held: return new_engine(one_saw());
        case render_sound::three_stacks_held: return new_engine(three_stacks_both_filters());
        case render_sound::every_effect_and_cloud:
        case render_sound::every_effect_release_tails: return new_engine(with_every_effect_and_the_cloud());
        case render_sound::fm_alone: return new_engine(fm_block_alone());
        case render_sound::init_patch_lfo_held: return new_engine(init_patch_lfo());
        case render_sound::fm_alone_lfo: return new_engine(fm_block_alone_lfo());
        case render_sound::fm_alone_held: return new_engine(fm_block_alone());
        }
        return new_engine(testing::init_patch_config(render_rate));
    }

    render_sound::Code code_;
    int notes_ = 16;
    bool second_chord_ = false;
    unsigned blocks_ = 0;
    Engine engine_;
};

}  // namespace tamberline::engine::bench
