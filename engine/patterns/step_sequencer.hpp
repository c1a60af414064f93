#pragma once
// A layer's step-sequencer player: eight lanes of up to 64 steps that play notes relative to the
// last key pressed, at the arpeggiator's tempo. Once per block it schedules note events with
// sample offsets; the layer starts the ones that fall due in the block. Nothing here allocates.
#include <array>
#include <cstdint>

#include "engine/numeric/fixed_vector.hpp"
#include "engine/patterns/pattern_settings.hpp"

namespace tamberline::engine {

inline constexpr std::uint8_t seq_direction_forward = 0, seq_direction_reverse = 1, seq_direction_ping_pong = 2,
                              seq_direction_random = 3;

// One scheduled note; `offset` counts from the start of the current block.
struct SeqEvent {
    std::uint64_t gate = 0;    // samples
    std::uint64_t offset = 0;  // samples
    float velocity = 0.0f;
    float mod_value = 0.0f;
    std::uint8_t note = 0;
};

// Room for a 16k-frame block at 48 kHz at the fastest step rate with every lane ratcheting four
// times; a longer block drops the events that do not fit.
inline constexpr std::size_t seq_event_capacity = 1024;
using SeqEvents = FixedVector<SeqEvent, seq_event_capacity>;

struct LaneDisplay {
    bool playing = false;
    std::uint8_t step = 0;
};

struct StepSequencer {
    std::array<LaneDisplay, sequencer_track_count> lane_display{};
    ArpSettings arp_settings;     // only the tempo is read
    SequencerSettings settings;   // division 10, swing 50, lanes of 16 steps off, forward, off
    double countdown = 0.0;       // samples until the next step
    std::uint64_t steps_played = 0;
    std::array<std::uint64_t, sequencer_track_count> lane_position{};
    std::array<std::int8_t, sequencer_track_count> lane_direction{1, 1, 1, 1, 1, 1, 1, 1};
    std::uint32_t rng_state = 0x51E90123u;
    bool key_held = false;
    std::uint8_t key_note = 0;
    bool transport = false;
    std::uint8_t root_note = 60;
};

// Rewinds every lane to its first step (its last in reverse) and restarts the swing pairs.
void reset_sequencer(StepSequencer& seq);

// Block start: takes the block's settings; switching the player on or changing its direction
// rewinds it.
void refresh_sequencer_settings(StepSequencer& seq, const SequencerSettings& settings, const ArpSettings& arp);

// Schedules the steps falling in a block of `frames` frames into `pending` (only while a key
// holds the player or the transport runs).
void run_sequencer(StepSequencer& seq, float sample_rate, std::uint64_t frames, SeqEvents& pending);

// Moves the events of `pending` that fall in this block into `due`, ordered by offset (equal
// offsets keep their scheduling order), and moves the others' offsets on by the block.
void take_due_events(SeqEvents& pending, std::uint64_t frames, SeqEvents& due);

// Key bookkeeping while the arpeggiator or the sequencer is on.
void sequencer_press(StepSequencer& seq, std::uint8_t note);
void sequencer_release(StepSequencer& seq, std::uint8_t note);
void sequencer_transport(StepSequencer& seq, bool play);

// Whether the meters show lane `lane`'s last step.
bool lane_shows_step(const StepSequencer& seq, std::size_t lane);

}  // namespace tamberline::engine
