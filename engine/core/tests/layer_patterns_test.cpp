/*
 * Renders layers in blocks of 1000 frames and checks which notes the arpeggiator and the sequencer
 * start, when their gates end them and what values they carry. A key press only sets the pattern
 * or root going; the voices appear during the renders, so each test presses first and then reads
 * the slots after a block. A gate is counted down from the block after the one that registered it,
 * so the expected block numbers depend on this block size.
 */
#include <gtest/gtest.h>

#include "engine/core/note_handling.hpp"
#include "engine/core/tests/layer_fixture.hpp"

namespace tamberline::engine {
namespace {

using testing::layer_config;
using testing::slot_notes;
using testing::test_layer;

// Tempo 120, "1/16" at 48 kHz: a step every 6000 samples; gate 75 % holds a note 4500 samples.
EngineConfig arp_config() {
    EngineConfig config = layer_config(8);
    config.arp.enabled = true;
    config.arp.tempo = 120.0f;
    // A quarter note at tempo 120 lasts 24000 samples, and a sixteenth is a quarter of that: 6000.
    config.arp.division = 10;
    config.arp.gate = 75.0f;
    return config;
}

// The notes of the pool's voices that are still held (not released).
std::vector<int> held_notes(const Layer& layer) {
    std::vector<int> notes;
    for (std::size_t s = 0; s < layer.voices.size(); ++s)
        if (const Voice* v = slot_voice(layer, s); v && !v->released) notes.push_back(v->note);
    return notes;
}

TEST(LayerPatterns, ArpeggiatorStepsStartGatedVoices) {
    Layer layer = test_layer(arp_config());
    for (std::uint8_t n : {60, 64, 67}) press_note(layer, n, 1.0f);
    std::vector<std::vector<int>> per_block;
    for (int b = 0; b < 13; ++b) {
        testing::render_frames(layer, 1000);
        per_block.push_back(held_notes(layer));
        if (b == 0) {
            // The arpeggiator gives its notes a velocity of its own, 0.85, although the keys were
            // pressed at 1.
            EXPECT_EQ(slot_voice(layer, 0)->velocity, 0.85f);
        }
    }
    using N = std::vector<int>;
    // The gate registered in block 0 is counted down from block 1 and runs out in block 5, the
    // block in which the next step (due at sample 6000, the end of that block) starts.
    EXPECT_EQ(per_block[0], (N{60}));
    EXPECT_EQ(per_block[4], (N{60}));
    EXPECT_EQ(per_block[5], (N{64}));
    // The gate of 64 counts from block 6 and runs out in block 10, but the next step falls due at
    // sample 12000, the end of block 11, so one block holds nothing.
    EXPECT_EQ(per_block[10], (N{}));
    EXPECT_EQ(per_block[11], (N{67}));
}

TEST(LayerPatterns, LatchedPatternPlaysOnAfterTheKeysGoUp) {
    EngineConfig config = arp_config();
    config.arp.latch = true;
    Layer layer = test_layer(config);
    press_note(layer, 60, 1.0f);
    press_note(layer, 64, 1.0f);
    release_note(layer, 60);
    release_note(layer, 64);
    std::vector<int> started;
    for (int b = 0; b < 18; ++b) {
        testing::render_frames(layer, 1000);
        // Blocks 0, 6 and 12 each lie within a gate, as steps start in blocks 0, 5 and 11. The
        // at(0) call throws if no note is held, which fails the test.
        if (b % 6 == 0) started.push_back(held_notes(layer).at(0));
    }
    EXPECT_EQ(started, (std::vector<int>{60, 64, 60}));
}

TEST(LayerPatterns, TheSequencerSilencesTheArpeggiatorClock) {
    EngineConfig config = arp_config();
    config.sequencer.enabled = true;  // every lane off: the sequencer plays nothing
    Layer layer = test_layer(config);
    press_note(layer, 60, 1.0f);
    for (int b = 0; b < 12; ++b) testing::render_frames(layer, 1000);
    // An arpeggiator step at sample 0 or 12000 would leave a voice in a slot, the later one being
    // due in the last block.
    EXPECT_EQ(slot_notes(layer), std::vector<int>(8, -1));
}

TEST(LayerPatterns, SequencerNotesCarryTheirStepValues) {
    EngineConfig config = layer_config(8);
    config.sequencer.enabled = true;
    SequencerTrack& lane = config.sequencer.tracks[0];
    lane.on = true;
    lane.length = 2;
    lane.steps[0] = {.velocity = 0.0f, .gate = 50.0f, .mod_value = 0.5f, .note = 7, .on = true};
    lane.steps[1] = {.velocity = 0.6f, .gate = 50.0f, .mod_value = -1.0f, .note = -12, .on = true};
    Layer layer = test_layer(config);
    press_note(layer, 60, 1.0f);
    testing::render_frames(layer, 1000);
    const Voice* first = slot_voice(layer, 0);
    ASSERT_NE(first, nullptr);
    // Step notes are offsets from the held key: 60 + 7 = 67 here, and 60 - 12 = 48 for the second
    // step.
    EXPECT_EQ(first->note, 67);
    // The step's velocity of 0 is raised to 0.01, so the step still starts a voice.
    EXPECT_EQ(first->velocity, 0.01f);
    EXPECT_EQ(first->step_mod, 0.5f);
    // The step value travels with the voice that the step started, and the layer's own value stays
    // at 0.
    EXPECT_EQ(layer.step_mod, 0.0f);
    for (int b = 1; b < 7; ++b) testing::render_frames(layer, 1000);
    const Voice* second = slot_voice(layer, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->note, 48);
    EXPECT_EQ(second->velocity, 0.6f);
    EXPECT_EQ(second->step_mod, -1.0f);
    EXPECT_EQ(slot_voice(layer, 0), nullptr);  // its 3000-sample gate ran out, then its release
}

TEST(LayerPatterns, SwitchingBothOffEndsTheirNotes) {
    Layer layer = test_layer(arp_config());
    press_note(layer, 60, 1.0f);
    testing::render_frames(layer, 1000);
    EXPECT_EQ(held_notes(layer), (std::vector<int>{60}));
    EngineConfig off = layer_config(8);
    apply_patch(layer, off);
    // The key is still down and the 4500-sample gate has not run out, so it is the patch change
    // that ends the note.
    testing::render_frames(layer, 1000);
    EXPECT_TRUE(held_notes(layer).empty());
    EXPECT_TRUE(layer.gated_notes.empty());
}

}  // namespace
}  // namespace tamberline::engine
