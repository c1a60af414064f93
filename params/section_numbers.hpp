#pragma once
// The numeric flat names after the oscillator, envelope, LFO and noise families: the step
// sequencer's switches, tracks and steps, the tuning degrees, and the fixed names of the
// global section, the filters, the amplifier, the particle cloud, the arpeggiator and the
// effects.
#include <string_view>

#include "params/json_reader.hpp"
#include "params/synth_params.hpp"

namespace tamberline::params {

// Sets the named value, or answers the name's refusal; a name of none of these forms is
// "unknown parameter: {}".
Status apply_section_number(SynthParams& params, std::string_view name, float value);

}  // namespace tamberline::params
