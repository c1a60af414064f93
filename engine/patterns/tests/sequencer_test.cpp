/*
 * Drives a step sequencer block by block and compares the events it schedules with hand-computed
 * sample positions, notes and gates. Most tests start from a sequencer whose first lane is on and
 * whose key 60 is already pressed, then advance it in 1000-frame blocks, so six blocks cover one
 * 6000-sample step. A helper turns block-relative offsets into absolute samples. The tests on due
 * events work on the pending list directly, where an event's offset shrinks by the block length
 * until it falls inside a block.
 */
#include "engine/patterns/step_sequencer.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/numeric/xorshift32.hpp"

namespace tamberline::engine {
namespace {

constexpr float rate = 48000.0f;  // tempo 120, "1/16": 6000 samples per step

struct Played {
    std::uint64_t at;  // absolute sample of the event
    int note;
    std::uint64_t gate;
    bool operator==(const Played&) const = default;
};

// A sequencer with lane 0 on, its first `length` steps on at note offsets 0, 1, 2, ...
StepSequencer lane_sequencer(std::uint8_t length, std::uint8_t direction = seq_direction_forward) {
    SequencerSettings s;
    s.enabled = true;
    s.direction = direction;
    s.tracks[0].on = true;
    s.tracks[0].length = length;
    // The note offset wraps at 25, so step 24 has offset 24 and a step 25 would have 0 again.
    // Within the lengths used here each step has its own note, which lets a test read the step
    // number back from the note.
    for (std::size_t i = 0; i < sequencer_step_count; ++i) {
        s.tracks[0].steps[i].on = true;
        s.tracks[0].steps[i].note = static_cast<std::int8_t>(i % 25);
    }
    StepSequencer seq;
    refresh_sequencer_settings(seq, s, ArpSettings{});
    // The held key is what makes it play, and it sets the root note 60 that the step offsets are
    // added to.
    sequencer_press(seq, 60);
    return seq;
}

// Runs `blocks` blocks of `n` frames and lists every event by the absolute sample it is due at.
std::vector<Played> play(StepSequencer& seq, int blocks, std::uint64_t n = 1000) {
    std::vector<Played> out;
    SeqEvents pending;
    SeqEvents due;
    for (int b = 0; b < blocks; ++b) {
        run_sequencer(seq, rate, n, pending);
        // Offsets count from the start of the current block: offset 0 in block 6 of 1000 frames is
        // sample 6000. A ratchet hit beyond the block's end is listed at once, in the block that
        // scheduled it.
        for (const auto& e : pending) out.push_back({b * n + e.offset, e.note, e.gate});
        take_due_events(pending, n, due);
        // Everything scheduled was listed above; what stays pending reappears with later offsets.
        pending.clear();
    }
    return out;
}

// Subtracts the root 60, so it holds only for sequencers still playing the key pressed by
// lane_sequencer.
std::vector<int> steps_of(const std::vector<Played>& events) {
    std::vector<int> steps;
    for (const auto& e : events) steps.push_back(e.note - 60);
    return steps;
}

TEST(StepSequencer, StepsFallEveryStepLength) {
    auto seq = lane_sequencer(16);
    const auto events = play(seq, 24);  // 24,000 samples: steps at 0, 6000, 12000, 18000
    ASSERT_EQ(events.size(), 4u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].at, 6000 * i);
        EXPECT_EQ(events[i].gate, 3600u);  // gate 60 %
    }
}

// Swing above 50 delays the off-beat as the arpeggiator's does; below 50 it comes early.
// Either way each pair of steps keeps the tempo's length.
TEST(StepSequencer, SwingMovesTheOffBeatAndKeepsEachPairAtTheTempo) {
    struct Case {
        float swing;
        std::vector<std::uint64_t> at;
    };
    // A pair lasts 12,000 samples. Swing 75 moves its second step from 6000 to 7500 and swing 25
    // moves it to 4500, while the next pair starts at 12,000 either way.
    const Case cases[] = {
        {75.0f, {0, 7500, 12000, 19500, 24000, 31500, 36000, 43500}},
        {25.0f, {0, 4500, 12000, 16500, 24000, 28500, 36000, 40500}},
    };
    for (const auto& c : cases) {
        auto seq = lane_sequencer(16);
        seq.settings.swing = c.swing;
        const auto events = play(seq, 48);
        std::vector<std::uint64_t> at;
        for (const auto& e : events) at.push_back(e.at);
        EXPECT_EQ(at, c.at) << "swing " << c.swing;
    }
}

TEST(StepSequencer, LaneDirections) {
    struct Case {
        std::uint8_t direction;
        std::uint8_t length;
        std::vector<int> steps;
    };
    // Ping-pong turns at each end without repeating it: 3 is followed by 2, and 0 by 1. Reverse
    // starts on the last step of the lane, not on step 0.
    const std::vector<Case> cases = {
        {seq_direction_forward, 4, {0, 1, 2, 3, 0, 1}},
        {seq_direction_reverse, 4, {3, 2, 1, 0, 3, 2}},
        {seq_direction_ping_pong, 4, {0, 1, 2, 3, 2, 1, 0, 1, 2}},
        {seq_direction_ping_pong, 1, {0, 0, 0}},
        {seq_direction_forward, 0, {0, 0, 0}},  // length 0 plays as 1
    };
    for (const auto& c : cases) {
        auto seq = lane_sequencer(c.length, c.direction);
        // Six blocks per expected step, so the number of events matches the length of the list.
        const auto events = play(seq, static_cast<int>(6 * c.steps.size()));
        EXPECT_EQ(steps_of(events), c.steps) << int(c.direction) << " length " << int(c.length);
    }
    // 600 blocks make 100 steps. Only the range is checked, as the order depends on the generator.
    auto random = lane_sequencer(8, seq_direction_random);
    for (int step : steps_of(play(random, 600))) EXPECT_TRUE(step >= 0 && step < 8);
}

TEST(StepSequencer, RatchetAndNudgeSpreadAStep) {
    struct Case {
        std::uint8_t ratchet;
        float nudge;
        std::vector<Played> events;
    };
    // Three hits divide 6000 samples into 2000 each, with a gate of 60 % of that, 1200. A nudge of
    // 50 starts the step 3000 samples late; two hits then share the remaining 3000 and fall 1500
    // apart, yet their gate is still taken from half the full step: 60 % of 3000 is 1800.
    const std::vector<Case> cases = {
        {3, 0.0f, {{0, 60, 1200}, {2000, 60, 1200}, {4000, 60, 1200}}},
        {1, 50.0f, {{3000, 60, 3600}}},
        {2, 50.0f, {{3000, 60, 1800}, {4500, 60, 1800}}},
    };
    for (const auto& c : cases) {
        auto seq = lane_sequencer(1);
        seq.settings.tracks[0].steps[0].ratchet = c.ratchet;
        seq.settings.tracks[0].steps[0].nudge = c.nudge;
        // One block of 5999 frames ends a sample before the next step at 6000, so just one step is
        // scheduled.
        EXPECT_EQ(play(seq, 1, 5999), c.events) << int(c.ratchet) << " " << c.nudge;
    }
}

TEST(StepSequencer, EventsLaterInTheStepComeDueInLaterBlocks) {
    auto seq = lane_sequencer(1);
    seq.settings.tracks[0].steps[0].ratchet = 3;
    SeqEvents pending;
    SeqEvents due;
    run_sequencer(seq, rate, 1000, pending);
    sequencer_release(seq, 60);  // a scheduled note still plays after the key goes up
    std::vector<std::pair<int, std::uint64_t>> started;  // block, offset in it
    for (int b = 0; b < 5; ++b) {
        // Block 0 was already run before the key was released; running it again here would shift
        // the block numbers. The later runs add no events, as no key is held.
        if (b > 0) run_sequencer(seq, rate, 1000, pending);
        take_due_events(pending, 1000, due);
        for (const auto& e : due) started.emplace_back(b, e.offset);
    }
    // The hits lie at 0, 2000 and 4000. Each call takes 1000 off what stays pending, so the second
    // hit reaches offset 0 in block 2 and the third in block 4.
    EXPECT_EQ(started, (std::vector<std::pair<int, std::uint64_t>>{{0, 0}, {2, 0}, {4, 0}}));
    EXPECT_TRUE(pending.empty());
}

TEST(StepSequencer, DueEventsAreOrderedByOffsetKeepingTiesInOrder) {
    SeqEvents pending;
    for (auto [offset, note] : {std::pair{700, 1}, {100, 2}, {1500, 3}, {100, 4}, {0, 5}})
        pending.push_back(SeqEvent{.gate = 1, .offset = std::uint64_t(offset), .note = std::uint8_t(note)});
    SeqEvents due;
    take_due_events(pending, 1000, due);
    std::vector<int> notes;
    for (const auto& e : due) notes.push_back(e.note);
    // Notes 2 and 4 share offset 100 and keep the order they were pushed in. The event at 1500
    // lies past the block and stays pending at 1500 − 1000 = 500.
    EXPECT_EQ(notes, (std::vector<int>{5, 2, 4, 1}));
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].offset, 500u);
}

TEST(StepSequencer, NotesClampToTheKeyboard) {
    // The sums are 144, −14 and 55; the first two are held to 127 and 0.
    for (auto [root, offset, expected] : {std::tuple{120, 24, 127}, {10, -24, 0}, {60, -5, 55}}) {
        auto seq = lane_sequencer(1);
        seq.settings.tracks[0].steps[0].note = static_cast<std::int8_t>(offset);
        // The newly pressed key replaces the root 60 set by lane_sequencer.
        sequencer_press(seq, static_cast<std::uint8_t>(root));
        const auto events = play(seq, 1);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].note, expected);
    }
}

TEST(StepSequencer, ChanceDrawsFromTheSeededGenerator) {
    auto never = lane_sequencer(1);
    never.settings.tracks[0].steps[0].chance = 0.0f;
    EXPECT_TRUE(play(never, 60).empty());

    auto always = lane_sequencer(1);
    EXPECT_EQ(play(always, 60).size(), 10u);
    // The state still equals its seed after ten steps. A draw at full chance would shift the
    // random sequence of other steps.
    EXPECT_EQ(always.rng_state, 0x51E90123u);  // chance 100 takes no draw

    // Chance 50: step k plays when the k-th draw of the generator, seeded 0x51E90123, is ≤ 0.5.
    auto half = lane_sequencer(1);
    half.settings.tracks[0].steps[0].chance = 50.0f;
    std::vector<std::uint64_t> expected;
    std::uint32_t x = 0x51E90123u;
    for (std::uint64_t k = 0; k < 40; ++k) {
        x = xorshift32(x);
        // Scales the draw to 0..100 as a percentage. Every step takes one draw whether or not it
        // plays, so draw k belongs to sample 6000 k.
        if (!(static_cast<float>(x) * 0x1p-32f * 100.0f > 50.0f)) expected.push_back(6000 * k);
    }
    std::vector<std::uint64_t> at;
    for (const auto& e : play(half, 240)) at.push_back(e.at);
    EXPECT_EQ(at, expected);
    // The expected list comes from the same xorshift32, so equality alone would accept a generator
    // stuck on one side; about 20 of 40 steps should play.
    EXPECT_GT(at.size(), 10u);
    EXPECT_LT(at.size(), 30u);
}

TEST(StepSequencer, SettingsChangesRewindOrKeepThePosition) {
    auto seq = lane_sequencer(4);
    play(seq, 12);  // steps 0, 1 played
    // The position names the step to play next, not the one last played.
    EXPECT_EQ(seq.lane_position[0], 2u);

    SequencerSettings shorter = seq.settings;
    shorter.tracks[0].length = 2;
    refresh_sequencer_settings(seq, shorter, ArpSettings{});
    EXPECT_EQ(seq.lane_position[0], 2u);  // kept; read modulo the new length
    // Position 2 modulo length 2 gives step 0.
    EXPECT_EQ(steps_of(play(seq, 6)), std::vector<int>{0});

    SequencerSettings reversed = shorter;
    reversed.direction = seq_direction_reverse;
    refresh_sequencer_settings(seq, reversed, ArpSettings{});
    // A new direction rewinds the lane to that direction's first step, here length − 1, and clears
    // the countdown so that this step plays at once.
    EXPECT_EQ(seq.lane_position[0], 1u);
    EXPECT_EQ(seq.countdown, 0.0);
    EXPECT_EQ(steps_of(play(seq, 12)), (std::vector<int>{1, 0}));
}

TEST(StepSequencer, KeysAndTransportStartAndStopIt) {
    auto seq = lane_sequencer(4);
    sequencer_release(seq, 61);  // another key: still held
    EXPECT_TRUE(seq.key_held);
    sequencer_release(seq, 60);
    EXPECT_FALSE(seq.key_held);
    EXPECT_TRUE(play(seq, 12).empty());

    seq.settings.latch = true;
    sequencer_press(seq, 62);
    sequencer_release(seq, 62);
    EXPECT_TRUE(seq.key_held);  // latched

    play(seq, 6);
    sequencer_transport(seq, true);  // a key holds it: not rewound
    EXPECT_EQ(seq.lane_position[0], 1u);
    // Stopping the transport drops even a latched key, which a key release alone does not.
    sequencer_transport(seq, false);
    EXPECT_FALSE(seq.key_held);
    EXPECT_FALSE(lane_shows_step(seq, 0));
    sequencer_transport(seq, true);  // nothing playing: rewound
    EXPECT_EQ(seq.lane_position[0], 0u);
    EXPECT_FALSE(lane_shows_step(seq, 0));
    // Rewinding shows no step by itself; it takes a processed block before one is shown.
    play(seq, 1);
    EXPECT_TRUE(lane_shows_step(seq, 0));
}

}  // namespace
}  // namespace tamberline::engine
