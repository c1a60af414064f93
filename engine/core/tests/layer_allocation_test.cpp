/*
 * Presses and releases keys on one layer and checks which slot each voice takes, which voice gives
 * way when the slots are full, and how mono and glide set the pitch. Each test builds its layer
 * from a small configuration, renders where a fade, release or glide needs time to pass, and then
 * reads the slots, the release tails, the note map or the steal cursor. Between two presses
 * without a render no fade can advance, and the tests that count tails rely on this.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/note_handling.hpp"
#include "engine/core/tests/layer_fixture.hpp"
#include "engine/core/voice_allocation.hpp"

namespace tamberline::engine {
namespace {

using testing::layer_config;
using testing::slot_notes;
using testing::tail_notes;
using testing::test_layer;
using Notes = std::vector<int>;

TEST(VoiceAllocation, SlotsAreTakenRoundRobinAndStolenInTurn) {
    Layer layer = test_layer(layer_config(4));
    for (std::uint8_t note : {60, 61, 62, 63}) press_note(layer, note, 1.0f);
    EXPECT_EQ(slot_notes(layer), (Notes{60, 61, 62, 63}));
    // The cursor stands one past the slot taken last, so four presses on four slots wrap it back
    // to 0.
    EXPECT_EQ(layer.steal_cursor, 0u);
    testing::render_frames(layer, 480);

    // Every slot busy: the cursor's slot is stolen whatever its age, then the next one.
    press_note(layer, 70, 1.0f);
    press_note(layer, 71, 1.0f);
    EXPECT_EQ(slot_notes(layer), (Notes{70, 71, 62, 63}));
    EXPECT_EQ(tail_notes(layer), (Notes{60, 61}));
    EXPECT_EQ(layer.steal_cursor, 2u);

    // A stolen voice fades out over 4 ms in the tails.
    const Voice& stolen = layer.voice_storage[layer.release_tails[0]];
    EXPECT_TRUE(stolen.released);
    EXPECT_EQ(stolen.fade_step, 1.0f / (0.004f * 48000.0f));
    // At 48 kHz, 4 ms is 192 frames: after 191 both voices still sound, after 193 they have left
    // the tails.
    testing::render_frames(layer, 191);
    EXPECT_EQ(tail_notes(layer), (Notes{60, 61}));
    testing::render_frames(layer, 2);
    EXPECT_TRUE(tail_notes(layer).empty());

    // A released slot is reused before a busy one is stolen, searching on from the cursor.
    release_note(layer, 63);
    testing::render_frames(layer, 48000 / 10);  // release of 0.05 s has ended
    EXPECT_EQ(slot_notes(layer), (Notes{70, 71, 62, -1}));
    // The search starts at cursor 2, passes slot 2 where 62 is still held, takes the free slot 3
    // and wraps the cursor to 0.
    press_note(layer, 72, 1.0f);
    EXPECT_EQ(slot_notes(layer), (Notes{70, 71, 62, 72}));
    EXPECT_EQ(layer.steal_cursor, 0u);
}

TEST(VoiceAllocation, TheSameKeyTwiceRetriggersThroughTheTails) {
    Layer layer = test_layer(layer_config(4));
    press_note(layer, 60, 1.0f);
    press_note(layer, 60, 1.0f);
    // The old voice moves to the tails and frees slot 0, but the cursor already stands at 1, so
    // the new voice starts there.
    EXPECT_EQ(slot_notes(layer), (Notes{-1, 60, -1, -1}));
    EXPECT_EQ(tail_notes(layer), (Notes{60}));
    EXPECT_EQ(layer.note_map.size(), 1u);

    // In unison mode the channel is part of the key.
    press_channel_note(layer, 64, 1.0f, 1, true);
    press_channel_note(layer, 64, 1.0f, 2, true);
    EXPECT_EQ(slot_notes(layer), (Notes{-1, 60, 64, 64}));
    press_channel_note(layer, 64, 1.0f, 2, false);  // key 64 on channel 0: a third voice
    EXPECT_EQ(tail_notes(layer), (Notes{60}));
}

TEST(VoiceAllocation, TheSeventeenthTailStopsTheOldest) {
    Layer layer = test_layer(layer_config(1));
    for (int i = 0; i < 17; ++i) press_note(layer, static_cast<std::uint8_t>(40 + i), 1.0f);
    // By now 40 to 55 fill the sixteen tails and 56 holds the one slot; this press pushes 56 out
    // as the seventeenth.
    press_note(layer, 90, 1.0f);
    const Notes tails = tail_notes(layer);
    ASSERT_EQ(tails.size(), 16u);
    EXPECT_EQ(tails.front(), 41);  // 40 was dropped
    EXPECT_EQ(tails.back(), 56);
    EXPECT_EQ(slot_notes(layer), (Notes{90}));
}

TEST(VoiceAllocation, MonoLegatoRetunesAndGlides) {
    EngineConfig config = layer_config(4);
    config.mono = true;
    config.glide = 0.1f;
    Layer layer = test_layer(config);
    press_note(layer, 60, 1.0f);
    EXPECT_EQ(slot_voice(layer, 0)->glide_offset, 0.0f);  // the first note never glides
    testing::render_frames(layer, 4800);
    const float env_before = slot_voice(layer, 0)->envs[amplitude_envelope_index].output;

    press_note(layer, 64, 1.0f);
    const Voice* v = slot_voice(layer, 0);
    EXPECT_EQ(slot_notes(layer), (Notes{64, -1, -1, -1}));
    EXPECT_TRUE(tail_notes(layer).empty());
    EXPECT_EQ(v->pitch, 64.0f);
    // The offset is the old pitch minus the new, 60 - 64, so the voice still sounds at 60 and the
    // offset decays towards 0.
    EXPECT_EQ(v->glide_offset, -4.0f);
    // Applied once per frame for 4800 frames, this factor leaves e^-3, about 0.0498 of the
    // interval.
    EXPECT_EQ(v->glide_coef, std::exp(-3.0f / (0.1f * 48000.0f)));
    EXPECT_EQ(v->envs[amplitude_envelope_index].output, env_before);  // not retriggered
    // The voice's map entry moves to the new key, so the old key no longer leads to slot 0.
    EXPECT_EQ(layer.note_map.find(64), std::optional<std::size_t>(0));
    EXPECT_FALSE(layer.note_map.find(60).has_value());

    // After 0.1 s about 95 % of the way.
    testing::render_frames(layer, 4800);
    EXPECT_NEAR(slot_voice(layer, 0)->glide_offset, -4.0f * 0.0498f, 0.01f);

    // Glide 0: the pitch jumps.
    layer.config.glide = 0.0f;
    press_note(layer, 67, 1.0f);
    EXPECT_EQ(slot_voice(layer, 0)->glide_offset, 0.0f);
    EXPECT_EQ(slot_voice(layer, 0)->pitch, 67.0f);
}

TEST(VoiceAllocation, MonoAfterEveryVoiceWasReleasedStartsAFreshVoice) {
    EngineConfig config = layer_config(4);
    config.mono = true;
    Layer layer = test_layer(config);
    press_note(layer, 60, 1.0f);
    release_note(layer, 60);
    // No frame has been rendered since the release, so 60 still occupies slot 0. With no
    // unreleased voice to retune, it goes to the tails and 62 starts in the slot at the cursor.
    press_note(layer, 62, 1.0f);
    EXPECT_EQ(slot_notes(layer), (Notes{-1, 62, -1, -1}));
    EXPECT_EQ(tail_notes(layer), (Notes{60}));
    EXPECT_FALSE(slot_voice(layer, 1)->released);
}

TEST(VoiceAllocation, PolyphonicNotesGlideFromTheNoteBefore) {
    EngineConfig config = layer_config(4);
    config.glide = 0.05f;
    Layer layer = test_layer(config);
    press_note(layer, 60, 1.0f);
    release_note(layer, 60);
    press_note(layer, 67, 1.0f);
    EXPECT_EQ(slot_voice(layer, 0)->glide_offset, 0.0f);
    // The glide starts from the layer's last pitch, which outlives the release of its key: 60 - 67
    // = -7.
    EXPECT_EQ(slot_voice(layer, 1)->glide_offset, -7.0f);
    EXPECT_EQ(layer.last_pitch, std::optional(67.0f));
}

TEST(VoiceAllocation, ALayerWithoutRoomDropsNothingItCannotPlay) {
    // Polyphony 0 reads as one slot.
    Layer layer = test_layer(layer_config(0));
    EXPECT_EQ(layer.voices.size(), 1u);
    press_note(layer, 60, 1.0f);
    EXPECT_EQ(slot_notes(layer), (Notes{60}));
}

}  // namespace
}  // namespace tamberline::engine
