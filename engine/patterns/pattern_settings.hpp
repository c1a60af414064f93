#pragma once
// Arpeggiator and step-sequencer settings, already clamped and with their words resolved to codes.
#include <array>
#include <cstdint>

namespace tamberline::engine {

struct ArpSettings {
    std::uint64_t division = 10;     // row of the clock divisions, 0..17
    float gate = 75.0f;              // percent of a step, 5..150
    float tempo = 120.0f;            // BPM, 30..240; the sequencer's tempo too
    float swing = 50.0f;             // percent, 25..75
    float ratchet = 0.0f;            // 0..127
    float chance = 0.0f;             // percent, 0..100
    std::uint8_t octave_range = 1;   // 1..6
    std::uint8_t length = 0;         // 0..32, 0 = the mode's own length
    std::uint8_t mode = 0;           // 0 up .. 8 phrase
    std::uint8_t octave_mode = 0;    // 0 up .. 5 random
    bool enabled = false;
    bool latch = false;
};

inline constexpr std::size_t sequencer_track_count = 8;
inline constexpr std::size_t sequencer_step_count = 64;

struct SequencerStep {
    float velocity = 0.8f;      // 0..1
    float gate = 60.0f;         // percent of a step, 5..150
    float chance = 100.0f;      // percent, 0..100
    float nudge = 0.0f;         // percent of a step, 0..50
    float mod_value = 0.0f;     // −1..1, handed to the voice
    std::int8_t note = 0;       // semitones from the root, −24..24
    std::uint8_t ratchet = 1;   // notes per step, 1..4
    bool on = false;
};

struct SequencerTrack {
    std::array<SequencerStep, sequencer_step_count> steps{};
    std::uint8_t length = 16;   // 1..64
    bool on = false;
};

struct SequencerSettings {
    std::uint64_t division = 10;  // 0..17
    float swing = 50.0f;          // 25..75
    std::array<SequencerTrack, sequencer_track_count> tracks{};
    std::uint8_t direction = 0;   // 0 forward, 1 reverse, 2 ping-pong, 3 random
    bool enabled = false;
    bool latch = false;
};

}  // namespace tamberline::engine
