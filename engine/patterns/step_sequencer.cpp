/*
 * Plays step lanes from one shared clock. While a key or the transport keeps it going, a countdown
 * in samples crosses block borders, and each time it runs out every lane plays its current step
 * and moves on by its own length and direction. The notes go into a pending list with offsets from
 * the block start, and the due ones are then taken out in time order. Per block, settings are
 * refreshed first, then steps are scheduled, then due events are taken with the same frame count.
 */
#include "engine/patterns/step_sequencer.hpp"

#include <algorithm>
#include <cmath>

#include "engine/patterns/arpeggiator.hpp"
#include "engine/numeric/safe_math.hpp"
#include "engine/numeric/xorshift32.hpp"

namespace tamberline::engine {

namespace {

// Converting the largest states to float rounds them up to 2^32, so the result can be exactly 1
// and users of it must allow for that.
float draw(StepSequencer& seq) {
    seq.rng_state = xorshift32(seq.rng_state);
    return static_cast<float>(seq.rng_state) * 0x1p-32f;
}

// A length of at least 1 keeps the modulo and the len - 1 expressions valid; the upper bound keeps
// the index inside the step array.
std::uint64_t lane_length(const SequencerTrack& track) {
    return std::clamp<std::uint64_t>(track.length, 1, sequencer_step_count);
}

std::uint64_t next_position(StepSequencer& seq, std::size_t lane, std::uint64_t p, std::uint64_t len) {
    switch (seq.settings.direction) {
        case seq_direction_reverse:
            // Adding len before subtracting keeps the unsigned value from wrapping: from 0 with 16
            // steps it gives 15.
            return (p + len - 1) % len;
        case seq_direction_ping_pong: {
            if (len == 1) return 0;
            std::int8_t& d = seq.lane_direction[lane];
            // The direction flips on an end step before moving, so the ends are not repeated: four
            // steps run 0 1 2 3 2 1 0 1.
            if ((p == len - 1 && d > 0) || (p == 0 && d < 0)) d = static_cast<std::int8_t>(-d);
            const auto next = static_cast<std::int64_t>(p) + d;
            return static_cast<std::uint64_t>(std::clamp<std::int64_t>(next, 0, static_cast<std::int64_t>(len - 1)));
        }
        case seq_direction_random:
            // The bound matters when the draw is exactly 1, which would otherwise give len, one
            // past the last step.
            return std::min(len - 1, floor_index(static_cast<float>(len) * draw(seq), len - 1));
        default:
            return p + 1 == len ? 0 : p + 1;
    }
}

// Plays lane `lane`'s current step at block offset `offset`, V samples per step.
void evaluate_lane(StepSequencer& seq, std::size_t lane, double v, std::uint64_t offset, SeqEvents& pending) {
    const SequencerTrack& track = seq.settings.tracks[lane];
    if (!track.on) return;
    const std::uint64_t len = lane_length(track);
    // A lane can be shortened without a rewind, so the stored position may lie beyond the new
    // length and is folded back here.
    const std::uint64_t p = seq.lane_position[lane] % len;
    // The lane moves on before the checks below, so a step that is off or loses its chance still
    // takes up its time.
    seq.lane_position[lane] = next_position(seq, lane, p, len);
    seq.lane_display[lane] = {true, static_cast<std::uint8_t>(p)};

    const SequencerStep& step = track.steps[p];
    if (!step.on) return;
    // A draw is spent only when the chance is below 100. With chance 25, a draw of 0.4 becomes 40
    // and the step stays silent.
    if (step.chance < 100.0f && draw(seq) * 100.0f > step.chance) return;

    const int note = std::clamp(static_cast<int>(seq.root_note) + step.note, 0, 127);
    const auto repeats = std::clamp<std::uint64_t>(step.ratchet, 1, 4);
    const double nudge = std::floor(static_cast<double>(safe_clamp(step.nudge, 0.0f, 50.0f)) / 100.0 * v);
    const double gate_length =
        std::floor(std::max(1.0, static_cast<double>(safe_clamp(step.gate, 5.0f, 150.0f)) / 100.0 * v));
    const std::uint64_t gate = std::max<std::uint64_t>(1, saturating_cast<std::uint64_t>(gate_length) / repeats);
    // The repeats share what the nudge leaves of the step. With v = 6000, nudge 25 and ratchet 3,
    // the nudge is 1500 and the spacing 1500, giving offsets 1500, 3000 and 4500; a gate of 50
    // percent gives each note 3000 / 3 = 1000 samples.
    const double spacing = (v - nudge) / static_cast<double>(repeats);
    const std::uint64_t first = offset + saturating_cast<std::uint64_t>(nudge);
    for (std::uint64_t i = 0; i < repeats; ++i) {
        pending.push_back(SeqEvent{
            .gate = gate,
            .offset = first + saturating_cast<std::uint64_t>(std::floor(static_cast<double>(i) * spacing)),
            .velocity = safe_clamp(step.velocity, 0.0f, 1.0f),
            .mod_value = safe_clamp(step.mod_value, -1.0f, 1.0f),
            .note = static_cast<std::uint8_t>(note),
        });
    }
}

}  // namespace

void reset_sequencer(StepSequencer& seq) {
    // A zero countdown makes the first step play at the very start of the next scheduled block.
    seq.countdown = 0.0;
    seq.steps_played = 0;
    seq.lane_direction.fill(1);
    for (auto& lane : seq.lane_display) lane.playing = false;
    for (std::size_t t = 0; t < sequencer_track_count; ++t)
        seq.lane_position[t] =
            seq.settings.direction == seq_direction_reverse ? lane_length(seq.settings.tracks[t]) - 1 : 0;
}

void refresh_sequencer_settings(StepSequencer& seq, const SequencerSettings& settings, const ArpSettings& arp) {
    const bool was_enabled = seq.settings.enabled;
    const bool direction_changed = seq.settings.direction != settings.direction;
    seq.settings = settings;
    seq.arp_settings = arp;
    // The old values are compared before they are overwritten, and the rewind comes last because
    // it reads the new direction and lane lengths.
    if (direction_changed || (!was_enabled && settings.enabled)) reset_sequencer(seq);
}

void run_sequencer(StepSequencer& seq, float sample_rate, std::uint64_t frames, SeqEvents& pending) {
    if (!seq.key_held && !seq.transport) return;
    const double v = static_cast<double>(sample_rate) * static_cast<double>(division_beats(seq.settings.division)) *
                     60.0 / static_cast<double>(safe_clamp(seq.arp_settings.tempo, 30.0f, 240.0f));
    // Written as a negated comparison so that a NaN step length also returns here.
    if (!(v > 1.0) || frames == 0) return;
    // Swing lengthens every even step and shortens every odd one by as much, so the off-beat
    // moves later (as the arpeggiator's does) and each pair of steps keeps the tempo's length.
    const double swing = (static_cast<double>(safe_clamp(seq.settings.swing, 25.0f, 75.0f)) - 50.0) / 100.0;
    double left = static_cast<double>(frames);
    while (left > 0.0) {
        if (seq.countdown <= 0.0) {
            const auto offset = saturating_cast<std::uint64_t>(static_cast<double>(frames) - left);
            for (std::size_t t = 0; t < sequencer_track_count; ++t) evaluate_lane(seq, t, v, offset, pending);
            // With v = 6000 and swing 75 the waits are 7500 and 4500, which still add up to 12000.
            const double wait = seq.steps_played % 2 == 0 ? v * (1.0 + swing) : v * (1.0 - swing);
            ++seq.steps_played;
            // Waiting at least one sample means each pass uses up some of the block, so the loop
            // ends.
            seq.countdown = std::max(1.0, wait);
        }
        // Time left over stays in the countdown. A step that falls exactly on the block's end
        // plays at offset 0 of the next block.
        const double advance = std::min(seq.countdown, left);
        seq.countdown -= advance;
        left -= advance;
    }
}

void take_due_events(SeqEvents& pending, std::uint64_t frames, SeqEvents& due) {
    due.clear();
    // The test also does the work of copying due events and shifting the rest, so it has to run
    // exactly once per event.
    pending.erase_if([&](SeqEvent& e) {
        if (e.offset < frames) {
            due.push_back(e);
            return true;
        }
        e.offset -= frames;
        return false;
    });
    // Insertion sort: stable, and it needs no scratch memory.
    for (std::size_t i = 1; i < due.size(); ++i) {
        const SeqEvent e = due[i];
        std::size_t j = i;
        for (; j > 0 && due[j - 1].offset > e.offset; --j) due[j] = due[j - 1];
        due[j] = e;
    }
}

void sequencer_press(StepSequencer& seq, std::uint8_t note) {
    seq.root_note = note;
    seq.key_note = note;
    seq.key_held = true;
    reset_sequencer(seq);
}

void sequencer_release(StepSequencer& seq, std::uint8_t note) {
    // Only the most recently pressed key can stop the player; releasing an earlier one changes
    // nothing.
    if (seq.key_held && seq.key_note == note && !seq.settings.latch) seq.key_held = false;
}

void sequencer_transport(StepSequencer& seq, bool play) {
    if (play) {
        // Starting the transport while a key already holds the player leaves the lanes where they
        // are.
        if (!seq.transport && !seq.key_held) reset_sequencer(seq);
        seq.transport = true;
    } else {
        seq.transport = false;
        // Stopping also lets go of the key, which is how a latched key ends.
        seq.key_held = false;
    }
}

bool lane_shows_step(const StepSequencer& seq, std::size_t lane) {
    // The range check comes first because it guards the array access after it.
    return lane < sequencer_track_count && seq.lane_display[lane].playing && (seq.key_held || seq.transport);
}

}  // namespace tamberline::engine
