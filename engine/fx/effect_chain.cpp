/*
 * Builds the effect units of one layer and runs the switched-on ones over a stereo block, where
 * each reads what the one before it wrote to the same buffers. Filter, delay and LFO state stays
 * in the chain from one block to the next, so a chain must be fed one signal in time order. The
 * settings arrive with each call and are only read.
 */
#include "engine/fx/effect_chain.hpp"

#include <algorithm>

#include "engine/fx/distortion.hpp"
#include "engine/numeric/safe_math.hpp"

namespace tamberline::engine {

EffectChain new_effect_chain(float sample_rate, const EffectStartPhases& phases) {
    // Designated initialisers must follow the member order of EffectChain, so a new unit goes in
    // the same place in both.
    EffectChain chain{
        .chorus = new_mod_delay(sample_rate, 14.0f, 9.0f),
        .flanger = new_mod_delay(sample_rate, 2.0f, 2.6f),
        .echo = new_echo(sample_rate),
        .rotary = new_rotary_speaker(sample_rate, phases.horn_angle, phases.drum_angle),
        .vibrato = new_vibrato(sample_rate, phases.vibrato),
        .reverb = new_reverb_tank(sample_rate, reverb_hall),
        .phaser = Phaser{.phase = phases.phaser, .sample_rate = sample_rate},
        .lofi = Lofi{.sample_rate = sample_rate},
        .equaliser = Equaliser{.sample_rate = sample_rate},
        .wah = Wah{.phase = phases.wah, .sample_rate = sample_rate},
        .tremolo = Tremolo{.phase = phases.tremolo, .sample_rate = sample_rate},
        .sample_rate = sample_rate,
    };
    // new_mod_delay takes no phase and starts both units at 0, so theirs are set afterwards.
    chain.chorus.phase = phases.chorus;
    chain.flanger.phase = phases.flanger;
    return chain;
}

EffectChain new_effect_chain(float sample_rate, bool random_phases) {
    return new_effect_chain(sample_rate, random_phases ? draw_effect_start_phases() : EffectStartPhases{});
}

void process_effects(EffectChain& chain, std::span<float> left, std::span<float> right,
                     const EffectSettings& fx) noexcept {
    // Frames beyond the shorter span stay untouched, even by the final clamp.
    const std::size_t n = std::min(left.size(), right.size());
    left = left.first(n);
    right = right.first(n);
    if (fx.chorusOn) {
        // Depth 64 gives 0.5, a swing of 4.5 ms around 14 ms. Feedback 63 gives 1, which
        // mod_delay_process holds to 0.95.
        mod_delay_block(chain.chorus, left, right, fx.chorusRate, fx.chorusDepth / 128.0f, fx.chorusOffset,
                        fx.chorusFeedback / 63.0f, mix_fraction(fx.chorusMix));
    }
    if (fx.flangerOn) {
        mod_delay_block(chain.flanger, left, right, fx.flangerRate, fx.flangerDepth / 128.0f, fx.flangerOffset,
                        fx.flangerFeedback / 63.0f, mix_fraction(fx.flangerMix));
    }
    if (fx.phaserOn) phaser_block(chain.phaser, left, right, fx);
    if (fx.distOn) distortion_block(left, right, fx);
    if (fx.lofiOn) lofi_block(chain.lofi, left, right, fx);
    if (fx.rotaryOn) rotary_block(chain.rotary, left, right, fx);
    if (fx.tremoloOn) tremolo_block(chain.tremolo, left, right, fx);
    if (fx.vibratoOn) vibrato_block(chain.vibrato, left, right, fx);
    if (fx.wahOn) wah_block(chain.wah, left, right, fx);
    if (fx.eqOn) equaliser_block(chain.equaliser, left, right, fx);
    if (fx.delayOn) echo_block(chain.echo, left, right, fx);
    if (fx.reverbOn) reverb_block(chain.reverb, left, right, fx);
    // Runs even with every switch off, so a dry sample of 5 still leaves as 4.
    for (std::size_t i = 0; i < n; ++i) {
        left[i] = safe_clamp(left[i], -4.0f, 4.0f);
        right[i] = safe_clamp(right[i], -4.0f, 4.0f);
    }
}

}  // namespace tamberline::engine
