#pragma once
// Turns MIDI messages from the connected input port into engine events, tells the page about
// played notes, and lets the mapped controllers change the current sound.
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include "audio/midi_param_push.hpp"
#include "audio/midi_slots.hpp"

namespace tamberline::audio {

// What every connection's callback is handed: the shared slots and the coalescing sound post.
struct MidiContext {
    explicit MidiContext(MidiSlots shared, std::chrono::milliseconds param_push_interval = midi_param_push_interval)
        : slots(shared), param_push(std::move(shared), param_push_interval) {}

    MidiSlots slots;
    MidiParamPush param_push;
};

enum class MidiChannelKind : std::uint8_t { Omni, Unison, Channel };

struct MidiChannelMode {
    MidiChannelKind kind = MidiChannelKind::Omni;
    std::uint8_t channel = 0;  // Channel: 0..15
    bool operator==(const MidiChannelMode&) const = default;
};

// "omni", "unison" (any case, blanks around) or a channel number 1..16; anything else is omni.
MidiChannelMode parse_midi_channel(std::string_view text);

// Both read under the parameter lock; a poisoned lock reads as false.
bool mpe_enabled(host::Guarded<params::SynthParams>& current_params);
bool is_unison_mode(host::Guarded<params::SynthParams>& current_params);

// "midi-note" {"note":..,"on":..,"velocity":..}.
void emit_midi_note(FrontendSlot& slot, std::uint8_t note, bool on, float velocity);

// One complete message, on the MIDI library's callback thread. The timestamp is not used.
// A message whose data bytes are not all below 128 is malformed and ignored whole.
void on_midi_message(double timestamp, std::span<const std::uint8_t> message, MidiContext& context);

// The controllers that act before the controller map (64 sustain, 120 and 123 all notes off),
// then the map. A changed parameter is built and posted at once from the copy taken under the
// parameter lock; only MPE timbre (74 with MPE on) goes through the context's coalescing push.
void handle_midi_cc(std::uint8_t controller, std::uint8_t value, MidiContext& context);

}  // namespace tamberline::audio
