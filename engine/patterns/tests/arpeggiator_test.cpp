/*
 * Checks the arpeggiator from key presses to fired steps. One group presses keys and compares the
 * resulting pattern list for the note modes, octave modes and lengths. The other runs the clock
 * block by block and compares when steps fire, how long their gates are and which notes a chord
 * step holds. The last test follows press and release with latch on and off.
 */
#include "engine/patterns/arpeggiator.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tamberline::engine {
namespace {

// Presses the keys in the given order, which the order mode depends on, and returns the pattern as
// ints so that it compares directly with the expected lists.
std::vector<int> pattern_of(std::vector<std::uint8_t> held, std::uint8_t mode, std::uint8_t range,
                            std::uint8_t octave_mode = arp_octave_up, std::uint8_t length = 0) {
    ArpSettings s;
    s.enabled = true;
    s.mode = mode;
    s.octave_range = range;
    s.octave_mode = octave_mode;
    s.length = length;
    auto arp = new_arpeggiator(s, 48000.0f);
    for (auto n : held) arp_press(arp, n);
    return {arp.pattern.begin(), arp.pattern.end()};
}

using P = std::vector<int>;

TEST(Arpeggiator, NoteModes) {
    EXPECT_EQ(pattern_of({60, 64, 67}, arp_mode_up, 2), (P{60, 64, 67, 72, 76, 79}));
    EXPECT_EQ(pattern_of({60, 64, 67}, arp_mode_down, 2), (P{79, 76, 72, 67, 64, 60}));
    // This mode plays the top note twice at the turn, while the next one plays it once.
    EXPECT_EQ(pattern_of({60, 64, 67}, arp_mode_updn, 2), (P{60, 64, 67, 72, 76, 79, 79, 76, 72, 67, 64, 60}));
    EXPECT_EQ(pattern_of({60, 64, 67}, arp_mode_upanddn, 2), (P{60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60}));
    // With only two notes the way down adds nothing, so the pattern is not 60, 64, 60.
    EXPECT_EQ(pattern_of({60, 64}, arp_mode_upanddn, 1), (P{60, 64}));
    EXPECT_EQ(pattern_of({67, 60, 64}, arp_mode_order, 2), (P{67, 60, 64, 79, 72, 76}));
    // A chord pattern has one entry per octave, here 57 and 57 + 12, rather than one per key.
    EXPECT_EQ(pattern_of({57, 60, 64}, arp_mode_chord, 2), (P{57, 69}));
    // The pattern may hold values above 127: the fourth octave of 100 is 136.
    EXPECT_EQ(pattern_of({100}, arp_mode_up, 4), (P{100, 112, 124, 136}));
    EXPECT_EQ(pattern_of({60, 64, 67}, arp_mode_phrase, 1), (P{60, 64, 67}));
    auto shuffled = pattern_of({60, 64, 67}, arp_mode_randonce, 2);
    // The shuffled order is not fixed by this test, so sorting leaves only the check that each
    // note appears once.
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, (P{60, 64, 67, 72, 76, 79}));
}

TEST(Arpeggiator, OctaveModesAndLength) {
    // The three folds differ at their ends: this one repeats neither the top nor the bottom, the
    // next repeats both, and the third comes back to the bottom but plays the top once.
    EXPECT_EQ(pattern_of({60, 64}, arp_mode_up, 2, arp_octave_updn), (P{60, 64, 72, 76, 72, 64}));
    EXPECT_EQ(pattern_of({60, 64}, arp_mode_up, 2, arp_octave_alt), (P{60, 64, 72, 76, 76, 72, 64, 60}));
    EXPECT_EQ(pattern_of({60, 64}, arp_mode_up, 2, arp_octave_alt2), (P{60, 64, 72, 76, 72, 64, 60}));
    EXPECT_EQ(pattern_of({60, 64}, arp_mode_up, 1, arp_octave_alt), (P{60, 64}));
    // A length longer than the pattern wraps round to its start, and a shorter one cuts it off.
    EXPECT_EQ(pattern_of({60, 64, 67}, arp_mode_up, 1, arp_octave_up, 5), (P{60, 64, 67, 60, 64}));
    EXPECT_EQ(pattern_of({60, 64, 67}, arp_mode_up, 1, arp_octave_up, 2), (P{60, 64}));
    const auto random = pattern_of({60, 64}, arp_mode_up, 3, arp_octave_random);
    ASSERT_EQ(random.size(), 6u);
    // Moving by whole octaves keeps the pitch class, so whatever octaves are drawn, the remainders
    // stay 0 for 60 and 4 for 64.
    for (int n : random) EXPECT_TRUE(n % 12 == 0 || n % 12 == 4) << n;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> fire(Arpeggiator& arp, std::uint64_t blocks, std::uint64_t n) {
    // (sample index of the step's block start, gate) for each fired step.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    // The same list is passed in for every block, so the clock must empty it on each call or
    // earlier steps would be counted again.
    ArpSteps steps;
    for (std::uint64_t b = 0; b < blocks; ++b) {
        run_arp_clock(arp, n, steps);
        for (const auto& s : steps) out.emplace_back(b * n, s.gate);
    }
    return out;
}

TEST(Arpeggiator, ClockTimingSwingAndRatchet) {
    ArpSettings s;
    s.enabled = true;
    s.tempo = 120.0f;
    s.division = 10;  // 1/16
    s.gate = 75.0f;
    // One step is 48000 * 0.25 * 60 / 120 = 6000 samples. The 48 blocks of 500 frames cover 24000
    // samples, so the fifth step falls exactly on the end of the last block.
    auto arp = new_arpeggiator(s, 48000.0f);
    arp_press(arp, 60);
    const auto straight = fire(arp, 48, 500);
    // A step due exactly at a block's end fires at that block's start (block resolution, equality fires):
    // 0, then every 6000 samples one block early.
    const std::vector<std::uint64_t> starts = {0, 5500, 11500, 17500, 23500};
    ASSERT_EQ(straight.size(), starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(straight[i].first, starts[i]);
        EXPECT_EQ(straight[i].second, 4500u);
    }

    s.swing = 75.0f;
    auto swung = new_arpeggiator(s, 48000.0f);
    arp_press(swung, 60);
    arp_press(swung, 64);
    const auto steps = fire(swung, 50, 1000);
    ASSERT_GE(steps.size(), 4u);
    // The first gap is left out because step 0 fires at once while later steps fire a block early,
    // which makes that gap a block short. The two gaps checked add up to 12000, the length of two
    // straight steps.
    EXPECT_EQ(steps[2].first - steps[1].first, 3000u);  // odd index
    EXPECT_EQ(steps[3].first - steps[2].first, 9000u);  // even index

    // Swing goes back to 50 so that the ratchet is measured on a plain step of 6000 samples.
    s.swing = 50.0f;
    s.ratchet = 50.0f;
    s.chance = 100.0f;
    auto ratchet = new_arpeggiator(s, 48000.0f);
    arp_press(ratchet, 60);
    const auto r = fire(ratchet, 1, 100);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].second, 1125u);  // a quarter of 6000, at 75 %
    // The first of four notes has fired, so three remain for later blocks.
    EXPECT_EQ(ratchet.ratchet_pending, 3);
}

TEST(Arpeggiator, ChordStepsAndEmptyPattern) {
    ArpSettings s;
    s.enabled = true;
    s.mode = arp_mode_chord;
    s.octave_range = 2;
    auto arp = new_arpeggiator(s, 48000.0f);
    for (auto n : {57, 60, 64}) arp_press(arp, static_cast<std::uint8_t>(n));
    ArpSteps steps;
    // The block is exactly one step long. The first step fires at its start and the second, due
    // right at its end, fires in the same call.
    run_arp_clock(arp, 6000, steps);
    ASSERT_EQ(steps.size(), 2u);
    // The keys are folded into the octave from 48 that contains the entry 57: 60 becomes 48 and 64
    // becomes 52. The second step is the same chord an octave higher.
    EXPECT_EQ(P(steps[0].notes.begin(), steps[0].notes.begin() + steps[0].count), (P{48, 52, 57}));
    EXPECT_EQ(P(steps[1].notes.begin(), steps[1].notes.begin() + steps[1].count), (P{60, 64, 69}));

    auto idle = new_arpeggiator(s, 48000.0f);
    idle.running = true;
    idle.countdown = 77;
    // The list still holds the two chord steps from before, so this also shows that it is emptied.
    // The countdown of 77 is shorter than the block, so a clock that advanced would have changed
    // it.
    run_arp_clock(idle, 1000, steps);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(idle.countdown, 77u);
}

TEST(Arpeggiator, LatchKeepsTheWholeChord) {
    ArpSettings s;
    s.enabled = true;
    s.latch = true;
    auto arp = new_arpeggiator(s, 48000.0f);
    for (auto n : {60, 64, 67}) arp_press(arp, static_cast<std::uint8_t>(n));
    // The keys go up one at a time, so only 67 is still down before the last release; the full
    // chord has to come from what was pressed, not from what is held.
    for (auto n : {60, 64, 67}) arp_release(arp, static_cast<std::uint8_t>(n));
    EXPECT_TRUE(arp.running);
    EXPECT_EQ(P(arp.pattern.begin(), arp.pattern.end()), (P{60, 64, 67}));
    arp_press(arp, 50);  // a fresh chord drops the latched one
    EXPECT_EQ(P(arp.pattern.begin(), arp.pattern.end()), (P{50}));
    // The single new key is latched in turn and does not bring the old chord back.
    arp_release(arp, 50);
    EXPECT_EQ(P(arp.pattern.begin(), arp.pattern.end()), (P{50}));

    s.latch = false;
    auto plain = new_arpeggiator(s, 48000.0f);
    arp_press(plain, 60);
    arp_release(plain, 60);
    EXPECT_FALSE(plain.running);
    EXPECT_TRUE(plain.pattern.empty());
}

}  // namespace
}  // namespace tamberline::engine
