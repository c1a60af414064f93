#pragma once
// A layer's arpeggiator: held keys become a note pattern, and a tempo-synced clock walks it once
// per block. Every list is fixed-capacity so the render path never allocates.
#include <array>
#include <cstdint>

#include "engine/numeric/fixed_vector.hpp"
#include "engine/patterns/pattern_settings.hpp"

namespace tamberline::engine {

// Note codes of the arpeggiator's modes.
inline constexpr std::uint8_t arp_mode_up = 0, arp_mode_down = 1, arp_mode_updn = 2, arp_mode_upanddn = 3,
                              arp_mode_order = 4, arp_mode_randonce = 5, arp_mode_random = 6, arp_mode_chord = 7,
                              arp_mode_phrase = 8;
inline constexpr std::uint8_t arp_octave_up = 0, arp_octave_dn = 1, arp_octave_updn = 2, arp_octave_alt = 3,
                              arp_octave_alt2 = 4, arp_octave_random = 5;

// Step length of each division row, in quarter-note beats.
inline constexpr std::array<float, 18> clock_divisions = {
    32.0f, 16.0f, 12.0f, 8.0f, 6.0f, 4.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f,
    8.0f / 3.0f, 4.0f / 3.0f, 2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 12.0f,
};
float division_beats(std::uint64_t division);

inline constexpr std::size_t arp_pattern_capacity = 128 * 6 * 4;  // every note, six octaves, both folds
inline constexpr std::size_t arp_steps_per_block = 513;
inline constexpr std::size_t arp_chord_notes = 12;  // a chord step spans one octave

struct ArpStep {
    std::array<std::uint8_t, arp_chord_notes> notes{};
    std::uint8_t count = 0;
    std::uint64_t gate = 0;  // samples
};

using ArpSteps = FixedVector<ArpStep, arp_steps_per_block>;
using NoteList = FixedVector<std::uint8_t, 128>;

struct Arpeggiator {
    NoteList held_notes;
    NoteList latched_notes;
    // Every key pressed since no key was down: what latch keeps when the last key goes up.
    NoteList chord_notes;
    FixedVector<std::uint8_t, arp_pattern_capacity> pattern;
    ArpSettings settings;
    std::uint64_t position = 0;
    std::uint64_t countdown = 0;
    std::uint64_t rng_state = 0x5EED;
    float sample_rate = 44100.0f;
    bool running = false;
    std::uint8_t ratchet_pending = 0;
};

Arpeggiator new_arpeggiator(const ArpSettings& settings, float sample_rate);

// SplitMix64; the upper 32 bits of the output.
std::uint32_t next_random(std::uint64_t& state);

void rebuild_arp_pattern(Arpeggiator& arp);

// Takes the block's settings and rebuilds the pattern when its shape changed.
void refresh_arp_settings(Arpeggiator& arp, const ArpSettings& settings);

// Key bookkeeping while the arpeggiator or the sequencer is on.
void arp_press(Arpeggiator& arp, std::uint8_t note);
void arp_release(Arpeggiator& arp, std::uint8_t note);
void arp_clear(Arpeggiator& arp);

// Fires the steps due in a block of `frames` frames (only called with the sequencer off).
void run_arp_clock(Arpeggiator& arp, std::uint64_t frames, ArpSteps& steps);

}  // namespace tamberline::engine
