/*
 * Drives a layer through its note, controller, pressure and transport calls and checks what
 * reaches the voices, the mono stack, the arpeggiator and the sequencer. Plain calls take one
 * layer, while channel releases and channel expression take the whole vector of layers and match
 * voices by channel. With the arpeggiator on, keys feed its held set and pattern instead of
 * starting voices. Most checks read the state straight after the call, with no render, because the
 * calls take effect at once.
 */
#include "engine/core/note_handling.hpp"

#include <gtest/gtest.h>

#include "engine/core/tests/layer_fixture.hpp"

namespace tamberline::engine {
namespace {

using testing::layer_config;
using testing::slot_notes;
using testing::test_layer;
using Notes = std::vector<int>;

TEST(NoteHandling, VelocityIsClampedOnlyForPlainNotes) {
    Layer layer = test_layer(layer_config(4));
    press_note(layer, 60, 1.7f);
    // The final true makes the channel part of the key; on this path the velocity stays at 1.7,
    // where the plain press above is held to 1.
    press_channel_note(layer, 62, 1.7f, 3, true);
    EXPECT_EQ(slot_voice(layer, 0)->velocity, 1.0f);
    EXPECT_EQ(slot_voice(layer, 1)->velocity, 1.7f);
    EXPECT_EQ(slot_voice(layer, 1)->channel, 3);
}

TEST(NoteHandling, MonoReturnsToTheKeyStillHeld) {
    EngineConfig config = layer_config(4);
    config.mono = true;
    config.glide = 0.05f;
    Layer layer = test_layer(config);
    press_note(layer, 60, 1.0f);
    press_note(layer, 64, 1.0f);
    // 24000 frames are ten times the 0.05 s glide, so about e^-30 of the interval is left and the
    // exact comparison with 4.0 below can hold.
    testing::render_frames(layer, 24000);  // the glide up has ended
    // The key on top of the stack goes up while 60 is still down, so the same voice is retuned to
    // 60 instead of being released.
    release_note(layer, 64);
    const Voice* v = slot_voice(layer, 0);
    EXPECT_EQ(v->note, 60);
    EXPECT_FALSE(v->released);
    EXPECT_EQ(v->glide_offset, 4.0f);  // glides back down from 64
    EXPECT_EQ(layer.note_map.find(60), std::optional<std::size_t>(0));
    // This empties the stack, so now the voice is really released.
    release_note(layer, 60);
    EXPECT_TRUE(slot_voice(layer, 0)->released);

    // Releasing the older key changes nothing audible.
    Layer other = test_layer(config);
    press_note(other, 60, 1.0f);
    press_note(other, 64, 1.0f);
    // 60 lies below 64 in the stack: it is taken out, and the sounding voice keeps its note.
    release_note(other, 60);
    EXPECT_EQ(slot_voice(other, 0)->note, 64);
    EXPECT_FALSE(slot_voice(other, 0)->released);
    EXPECT_EQ(std::vector<int>(other.mono_stack.begin(), other.mono_stack.end()), (Notes{64}));

    press_note(other, 64, 1.0f);  // a key is stacked once
    EXPECT_EQ(other.mono_stack.size(), 1u);
}

TEST(NoteHandling, ReleasesFindVoicesByNoteOrByChannelKey) {
    std::vector<Layer> layers;
    layers.push_back(test_layer(layer_config(4)));
    Layer& layer = layers[0];
    press_channel_note(layer, 60, 1.0f, 1, true);
    press_channel_note(layer, 60, 1.0f, 2, true);
    // Both voices play note 60, so the channel decides: the one on channel 1 ends and the one on
    // channel 2 goes on.
    release_channel_note(layers, 60, 1, true);
    EXPECT_TRUE(slot_voice(layer, 0)->released);
    EXPECT_FALSE(slot_voice(layer, 1)->released);
    release_note(layer, 60);  // a plain note-off ends the note on every channel
    EXPECT_TRUE(slot_voice(layer, 1)->released);
}

TEST(NoteHandling, ExpressionReachesTheVoicesOfItsChannel) {
    std::vector<Layer> layers;
    EngineConfig config = layer_config(4);
    config.bend_range = 48.0f;  // the builder clamps to 24; the engine scales by what it gets
    layers.push_back(test_layer(config));
    Layer& layer = layers[0];
    press_channel_note(layer, 60, 1.0f, 5, true);
    press_channel_note(layer, 62, 1.0f, 6, true);
    // 0x15 is binary 10101; its low four bits give channel 5. A bend of 0.5 times the range of 48
    // is 24 semitones, and the absent timbre leaves that value alone.
    apply_channel_expression(layers, 0x15, 0.5f, std::nullopt);  // channel bits above 4 ignored
    Voice* on_five = slot_voice(layer, 0);
    EXPECT_EQ(on_five->mpe_bend, 24.0f);
    EXPECT_EQ(on_five->mpe_timbre, 0.0f);
    EXPECT_EQ(slot_voice(layer, 1)->mpe_bend, 0.0f);

    apply_channel_expression(layers, 5, std::nullopt, 0.75f);
    EXPECT_EQ(on_five->mpe_bend, 24.0f);  // kept
    // The raw timbre is stored beside the value derived from it: here 0.75 comes in and 0.5 is
    // derived.
    EXPECT_EQ(on_five->mpe_timbre_raw, 0.75f);
    EXPECT_EQ(on_five->mpe_timbre, 0.5f);
    // Wiping the derived value by hand shows that the next call computes it again, though that
    // call brings no timbre.
    on_five->mpe_timbre = 0.0f;
    apply_channel_expression(layers, 5, -2.0f, std::nullopt);  // recomputed from the raw timbre
    // The bend is held to one full range downwards; unlimited, -2 times 48 would give -96.
    EXPECT_EQ(on_five->mpe_bend, -48.0f);
    EXPECT_EQ(on_five->mpe_timbre, 0.5f);
}

TEST(NoteHandling, ControllersAndPressureReachEveryVoice) {
    Layer layer = test_layer(layer_config(4));
    press_note(layer, 60, 1.0f);
    press_note(layer, 60, 1.0f);  // the first voice is now a release tail
    set_controller(layer, 64, 1.0f);
    set_controller(layer, 11, 0.5f);
    // The wheel is held to -1 before it is scaled, so a range of 2 gives -2 semitones and not -4.
    set_pitch_wheel(layer, -2.0f);
    EXPECT_EQ(layer.config.controllers.sustain, 1.0f);
    // A controller with a named field is also kept under its number, so both places must stay in
    // step.
    EXPECT_EQ(layer.config.controllers.cc[64], 1.0f);
    EXPECT_EQ(layer.config.controllers.expression, 0.5f);
    EXPECT_EQ(layer.config.controllers.pitch_bend, -2.0f);  // bend range 2
    EXPECT_FALSE(slot_voice(layer, 1)->released);  // the controller does not hold notes
    EXPECT_EQ(slot_voice(layer, 1)->controllers.expression, 0.5f);
    // Tails get the new controller values too, so a voice that is fading out still follows the
    // wheel.
    EXPECT_EQ(layer.voice_storage[layer.release_tails[0]].controllers.pitch_bend, -2.0f);

    // Pressure is held to 1 and goes to the voice now in the slot; the older voice of the same
    // note, already a tail, stays at 0.
    set_poly_pressure(layer, 60, 2.0f);
    EXPECT_EQ(slot_voice(layer, 1)->poly_pressure, 1.0f);
    EXPECT_EQ(layer.voice_storage[layer.release_tails[0]].poly_pressure, 0.0f);
}

TEST(NoteHandling, WithTheArpeggiatorOnKeysStartNoVoice) {
    EngineConfig config = layer_config(4);
    config.arp.enabled = true;
    Layer layer = test_layer(config);
    press_note(layer, 60, 1.0f);
    press_note(layer, 64, 1.0f);
    EXPECT_EQ(slot_notes(layer), (Notes{-1, -1, -1, -1}));
    EXPECT_TRUE(layer.arp.running);
    EXPECT_TRUE(layer.seq.key_held);
    // The root follows the key pressed last, even though 60 is still held.
    EXPECT_EQ(layer.seq.root_note, 64);
    release_note(layer, 60);
    release_note(layer, 64);
    // With latch off, the last key going up stops the arpeggiator and empties its pattern.
    EXPECT_FALSE(layer.arp.running);
    EXPECT_TRUE(layer.arp.pattern.empty());
}

TEST(NoteHandling, LatchKeepsTheWholeChordThatWasHeld) {
    EngineConfig config = layer_config(4);
    config.arp.enabled = true;
    config.arp.latch = true;
    config.arp.octave_range = 2;
    Layer layer = test_layer(config);
    for (std::uint8_t n : {60, 64, 67}) press_note(layer, n, 1.0f);
    // Released one by one, the last key alone going up.
    for (std::uint8_t n : {60, 64, 67}) release_note(layer, n);
    EXPECT_TRUE(layer.arp.running);
    EXPECT_EQ(std::vector<int>(layer.arp.latched_notes.begin(), layer.arp.latched_notes.end()), (Notes{60, 64, 67}));
    EXPECT_EQ(std::vector<int>(layer.arp.pattern.begin(), layer.arp.pattern.end()),
              (Notes{60, 64, 67, 72, 76, 79}));  // rebuilt from the chord, not a copy of the pattern

    press_note(layer, 50, 1.0f);  // a new key starts a fresh held set
    release_note(layer, 50);
    // The earlier chord is gone: 50 and its octave, 50 + 12 = 62, are the whole pattern.
    EXPECT_EQ(std::vector<int>(layer.arp.pattern.begin(), layer.arp.pattern.end()), (Notes{50, 62}));
}

TEST(NoteHandling, ASequencerKeyStopsOnReleaseUnlessLatched) {
    std::vector<Layer> layers;
    EngineConfig config = layer_config(4);
    config.sequencer.enabled = true;
    layers.push_back(test_layer(config));
    Layer& layer = layers[0];
    press_channel_note(layer, 62, 1.0f, 4, true);
    EXPECT_TRUE(layer.seq.key_held);
    // No latch is set and this is the only key, so its release clears the held state at once.
    release_channel_note(layers, 62, 4, true);
    EXPECT_FALSE(layer.seq.key_held);
}

TEST(NoteHandling, AllNotesOffAndTransport) {
    EngineConfig config = layer_config(4);
    config.sequencer.enabled = true;
    Layer layer = test_layer(config);
    set_transport(layer, true);
    EXPECT_TRUE(layer.seq.transport);
    press_note(layer, 60, 1.0f);
    // 5 is a marker set by hand: it survives a transport start that does not rewind and turns to 0
    // in one that does.
    layer.seq.lane_position[0] = 5;
    set_transport(layer, true);  // a key holds it: not rewound
    EXPECT_EQ(layer.seq.lane_position[0], 5u);
    // One pending event and one gated note are put in by hand so that release_all has something to
    // clear in both lists.
    layer.pending_events.push_back(SeqEvent{});
    layer.gated_notes.push_back({60, 100});
    release_all(layer);
    EXPECT_FALSE(layer.seq.transport);
    EXPECT_FALSE(layer.seq.key_held);
    EXPECT_FALSE(layer.arp.running);
    EXPECT_TRUE(layer.pending_events.empty());
    EXPECT_TRUE(layer.gated_notes.empty());
    // No key is held and the transport was stopped, so this start rewinds the lane.
    set_transport(layer, true);
    EXPECT_EQ(layer.seq.lane_position[0], 0u);  // restarted from the top

    Layer plain = test_layer(layer_config(4));
    press_note(plain, 60, 1.0f);
    press_note(plain, 64, 1.0f);
    release_all(plain);
    EXPECT_TRUE(slot_voice(plain, 0)->released);
    EXPECT_TRUE(slot_voice(plain, 1)->released);
    // The map forgets both keys at once, while their released voices still occupy their slots.
    EXPECT_TRUE(plain.note_map.empty());
}

}  // namespace
}  // namespace tamberline::engine
