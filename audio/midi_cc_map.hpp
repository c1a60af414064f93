#pragma once
// The fixed map from MIDI controller numbers to the sound's parameters. Each row names a
// parameter by group, index and parameter number; only some rows act on a field, the others are
// found and change nothing.
#include <array>
#include <cstddef>
#include <cstdint>

#include "params/synth_params.hpp"

namespace tamberline::audio {

struct MidiCcRow {
    std::uint8_t group;
    std::uint8_t index;
    std::uint8_t parameter;
    std::uint8_t controller;
};

inline constexpr std::size_t midi_cc_row_count = 108;

// In search order; every controller number appears at most once.
extern const std::array<MidiCcRow, midi_cc_row_count> MidiCcMap;

// The row of `controller`, or nothing (controllers without a row, and any number above 127).
const MidiCcRow* find_midi_cc_row(unsigned controller);

// Stores what `value` (0..127) means for the row's field; false when the row acts on no field
// or its list element is missing, and then nothing changed.
bool apply_midi_cc_row(const MidiCcRow& row, std::uint8_t value, params::SynthParams& params);

}  // namespace tamberline::audio
