#pragma once
// The thread "tamberline-midi": keeps the program connected to a MIDI input port with no user
// action. Every period it lists the ports, publishes them, and keeps exactly the chosen port
// open: the preferred one by exact name, else the first.
#include <chrono>
#include <memory>
#include <stop_token>

#include "audio/midi_slots.hpp"
#include "audio/midi_status.hpp"
#include "host/guarded.hpp"

namespace tamberline::audio {

inline constexpr std::chrono::milliseconds midi_input_period{2000};

// Runs until `stop` is requested (the application never does). Messages of the open port go
// to on_midi_message on the MIDI library's thread.
void midi_input_loop(MidiSlots slots, std::shared_ptr<host::Guarded<MidiStatus>> midi_status, std::stop_token stop = {},
                     std::chrono::milliseconds period = midi_input_period);

}  // namespace tamberline::audio
