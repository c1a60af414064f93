#pragma once
// A layer's twelve effects in their fixed order over its mixed voice output, in place:
// chorus, flanger, phaser, distortion, lo-fi, rotary, tremolo, vibrato, wah, equaliser (each
// crossfaded with its mix), then echo and reverb (added on top of the full dry signal), and a
// clamp to ±4. Built once per layer with every line at its final size; processing never
// allocates, locks or calls the system. A switched-off effect keeps its state untouched.
#include <span>

#include "engine/fx/effect_settings.hpp"
#include "engine/fx/echo.hpp"
#include "engine/fx/equaliser.hpp"
#include "engine/fx/lofi.hpp"
#include "engine/fx/mod_delay.hpp"
#include "engine/fx/phaser.hpp"
#include "engine/fx/reverb.hpp"
#include "engine/fx/rotary.hpp"
#include "engine/fx/start_phases.hpp"
#include "engine/fx/tremolo.hpp"
#include "engine/fx/vibrato.hpp"
#include "engine/fx/wah.hpp"

namespace tamberline::engine {

struct EffectChain {
    ModDelay chorus;
    ModDelay flanger;
    Echo echo;
    RotarySpeaker rotary;
    Vibrato vibrato;
    ReverbTank reverb;
    Phaser phaser;
    Lofi lofi;
    Equaliser equaliser;
    Wah wah;
    Tremolo tremolo;
    float sample_rate = 44100.0f;
};

// The chain for a layer at `sample_rate`, the reverb set up as "hall", LFOs and rotors at the
// given start phases.
EffectChain new_effect_chain(float sample_rate, const EffectStartPhases& phases);

// As above; with `random_phases` the phases come from draw_effect_start_phases(), else all 0.
EffectChain new_effect_chain(float sample_rate, bool random_phases);

// Runs the switched-on effects over min(left, right) frames in place with the settings read
// afresh. The caller sets flush-to-zero on the rendering thread (tails decay into subnormals).
void process_effects(EffectChain& chain, std::span<float> left, std::span<float> right,
                     const EffectSettings& fx) noexcept;

}  // namespace tamberline::engine
