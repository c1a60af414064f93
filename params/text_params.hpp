#pragma once
// Setting one word, switch or list of the sound by its flat name: an oscillator's mode, a filter
// kind, the tuning, the MIDI channel setting, an effect's switch, an LFO's step values. Words
// are checked with the engine's own parsers, so the record only holds words the engine reads.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "params/json_reader.hpp"
#include "params/synth_params.hpp"

namespace tamberline::params {

// Success, or the English refusal that the command answers unchanged. The value is copied into
// the record; a refusal changes nothing, except that the noise list may already have been
// grown to two oscillators.
Status apply_text_param(SynthParams& params, std::string_view name, std::string_view value);

// One text field of noise oscillator `index` (0 or 1); grows the noise list to two first.
Status noise_osc_text_param(SynthParams& params, std::size_t index, std::string_view suffix, std::string_view value);

// "1", "on", "true" and "0", "off", "false" in any ASCII case, nothing trimmed; otherwise
// "expected on or off, got {}" with the lower-cased text.
std::expected<bool, std::string> parse_on_off(std::string_view text);

}  // namespace tamberline::params
