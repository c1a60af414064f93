#pragma once
// Setting one number of the sound by its flat name (lfo1Rate, env3Sustain, osc8Dx7Ratio2,
// fxReverbMix): the name is found, the value clamped or converted by that field's rule and
// stored. The caller holds the lock of the parameters; nothing is pushed to the engine here.
#include <cstddef>
#include <string_view>

#include "params/json_reader.hpp"
#include "params/synth_params.hpp"

namespace tamberline::params {

// Success, or the English refusal that the command answers unchanged. A refusal changes
// nothing, except that the noise list, the sequencer's tracks and their steps may already have
// been grown to their full length when the field proves unknown.
Status apply_numeric_param(SynthParams& params, std::string_view name, float value);

// One numeric field of noise oscillator `index` (0 or 1); grows the noise list to two first.
Status noise_osc_param(SynthParams& params, std::size_t index, std::string_view suffix, float value);

}  // namespace tamberline::params
