#pragma once
// The audio status the front end polls: the running output, how far it has played, the peak of
// the scope ring, the MIDI input, and the output's timing: its latency, its buffer and underruns.
#include <cstdint>
#include <optional>
#include <string>

#include "audio/live_output.hpp"
#include "audio/midi_status.hpp"
#include "host/guarded.hpp"

namespace tamberline::audio {

struct AudioStatus {
    bool running = false;
    std::optional<std::string> device;
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::uint64_t frames = 0;
    float peak = 0.0f;  // largest magnitude in the scope ring, unclamped
    MidiStatus midi;
    float latencyMs = 0.0f;  // key to sound at the device, as the server reports it; 0 while unknown
    float bufferMs = 0.0f;   // the stream's own buffer
    std::uint64_t underruns = 0;
    std::uint32_t bufferRaises = 0;  // times the buffer grew by itself after repeated underruns
};

// Takes the MIDI status lock alone, then the live output's lock and, inside it, the ring's lock.
// Poisoned locks read as empty: no MIDI part, no output, a peak of 0. Never fails.
AudioStatus read_audio_status(host::Guarded<MidiStatus>& midi_status, host::Guarded<std::optional<AudioHandle>>& live_audio);

}  // namespace tamberline::audio
