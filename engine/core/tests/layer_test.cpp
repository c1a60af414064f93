/*
 * Builds layers and swaps their configurations while voices sound, checking what the swap
 * replaces, what it keeps and what it lets glide or fade. apply_patch exchanges the caller's
 * record with the layer's, so the argument holds the old settings afterwards and each further swap
 * here starts from a fresh record. Pool size, wave tables and particle settings are worked out
 * again from the new configuration, while held notes and controller positions carry over. Some
 * changes finish in the renders that follow, so those tests check both right after the swap and
 * after enough frames.
 */
#include "engine/core/layer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/layer_render.hpp"
#include "engine/core/note_handling.hpp"
#include "engine/core/switch_fade.hpp"
#include "engine/core/tests/layer_fixture.hpp"

namespace tamberline::engine {
namespace {

using testing::layer_config;
using testing::slot_notes;
using testing::test_layer;
using Notes = std::vector<int>;

TEST(Layer, IsBuiltWithThePoolAndBuffersOfItsConfiguration) {
    Layer layer = test_layer(layer_config(6));
    EXPECT_EQ(layer.voices.size(), 6u);
    EXPECT_EQ(layer.voice_storage.size(), voice_storage_count);
    // At the start every stored voice is spare; a voice in a slot or in a fade is missing from
    // this count.
    EXPECT_EQ(layer.spare_voices.size(), voice_storage_count);
    EXPECT_EQ(layer.particle.ring_length, 12008u);
    EXPECT_EQ(layer.tables, basic_tables_for_rate(48000.0f));
    EXPECT_EQ(layer.seq.root_note, 60);
    EXPECT_EQ(layer.arp.rng_state, 0x5EEDu);
    EXPECT_FALSE(layer.last_pitch.has_value());
    // Polyphony is held between 1 and max_polyphony, so a layer has at least one slot.
    EXPECT_EQ(test_layer(layer_config(0)).voices.size(), 1u);
    EXPECT_EQ(test_layer(layer_config(40)).voices.size(), max_polyphony);
}

TEST(Layer, ApplyPatchHandsBackThePreviousConfiguration) {
    Layer layer = test_layer(layer_config(8));
    EngineConfig next = layer_config(8);
    next.name = "Next";
    next.glide = 0.25f;
    apply_patch(layer, next);
    EXPECT_EQ(layer.config.name, "Next");
    EXPECT_EQ(layer.config.glide, 0.25f);
    // "Engine" is the name in the record the layer was built with.
    EXPECT_EQ(next.name, "Engine");  // the caller now holds the old record
}

TEST(Layer, ShrinkingThePoolFadesOutTheVoicesBeyondIt) {
    Layer layer = test_layer(layer_config(8));
    for (std::uint8_t note = 60; note < 68; ++note) press_note(layer, note, 1.0f);
    EngineConfig four = layer_config(4);
    apply_patch(layer, four);
    EXPECT_EQ(slot_notes(layer), (Notes{60, 61, 62, 63}));
    EXPECT_TRUE(layer.release_tails.empty());  // not released into the tails
    EXPECT_EQ(layer.switch_fades.size(), 4u);   // but fading out within a few milliseconds
    EXPECT_EQ(layer.note_map.size(), 4u);
    EXPECT_EQ(layer.steal_cursor, 0u);
    // The four voices that are fading still occupy storage, so eight are in use: four in slots and
    // four in fades.
    EXPECT_EQ(layer.spare_voices.size(), voice_storage_count - 8);
    // The cast drops the fraction of a frame; the extra frame makes sure the whole fade is
    // covered.
    std::vector<float> left(static_cast<std::size_t>(switch_fade_seconds * layer.config.sample_rate) + 1), right(left.size());
    render_layer(layer, left, right);
    EXPECT_TRUE(layer.switch_fades.empty());
    EXPECT_EQ(layer.spare_voices.size(), voice_storage_count - 4);
    // The map entry of 66 went with its slot, so this release must not reach one of the four
    // voices that stayed.
    release_note(layer, 66);  // finds nothing
    for (std::size_t s = 0; s < 4; ++s) EXPECT_FALSE(slot_voice(layer, s)->released);

    EngineConfig six = layer_config(6);
    apply_patch(layer, six);
    // Growing the pool adds empty slots at the end and leaves the held voices where they are.
    EXPECT_EQ(slot_notes(layer), (Notes{60, 61, 62, 63, -1, -1}));
}

TEST(Layer, ControllerStateOutlivesAConfigurationChange) {
    Layer layer = test_layer(layer_config(4));
    press_note(layer, 60, 1.0f);
    set_controller(layer, 1, 0.5f);
    set_controller(layer, 74, 0.25f);
    set_pitch_wheel(layer, 0.5f);
    set_channel_pressure(layer, 0.75f);

    EngineConfig next = layer_config(4);  // a fresh record: every controller at rest
    next.bend_range = 12.0f;
    apply_patch(layer, next);
    const ControllerBlock& c = layer.config.controllers;
    EXPECT_EQ(c.mod_wheel, 0.5f);
    EXPECT_EQ(c.cc[1], 0.5f);
    EXPECT_EQ(c.cc[74], 0.25f);
    EXPECT_EQ(c.channel_pressure, 0.75f);
    // The wheel position is kept apart from the semitones it gave: 0.5 was 1 semitone under a
    // range of 2 and is 6 under a range of 12.
    EXPECT_EQ(c.pitch_bend, 6.0f);  // the held wheel under the new bend range
    const Voice* v = slot_voice(layer, 0);
    // Voices carry their own copy of the controllers, so the swap has to refresh that as well as
    // the configuration.
    EXPECT_EQ(v->controllers.mod_wheel, 0.5f);
    EXPECT_EQ(v->controllers.pitch_bend, 6.0f);
}

TEST(Layer, SoundingVoicesFollowTheNewSettings) {
    Layer layer = test_layer(layer_config(4));
    press_note(layer, 60, 1.0f);
    testing::render_frames(layer, 256);
    const float phase_inc = slot_voice(layer, 0)->oscs[0].phase_inc;
    EngineConfig next = layer_config(4);
    next.oscillators[0].pitch = 12.0f;  // an octave up
    next.vca.vca_level = 64.0f;
    apply_patch(layer, next);
    // The pointer stays good through the renders below because the swap keeps the voice in its
    // slot instead of starting it again.
    const Voice* v = slot_voice(layer, 0);
    EXPECT_EQ(v->oscs[0].phase_inc, phase_inc);    // the pitch and
    EXPECT_EQ(v->vca_settings.vca_level, 128.0f);  // a level glide there over a few milliseconds
    // Half a ramp leaves both settings strictly between old and new; an octave up doubles the
    // phase increment, which sets the upper bound.
    testing::render_frames(layer, setting_ramp_frames(layer.config.sample_rate) / 2);
    EXPECT_GT(v->oscs[0].phase_inc, phase_inc);
    EXPECT_LT(v->oscs[0].phase_inc, 2.0f * phase_inc);
    EXPECT_GT(v->vca_settings.vca_level, 64.0f);
    EXPECT_LT(v->vca_settings.vca_level, 128.0f);
    // One and a half ramps have now passed, so both settings have arrived. The level must match
    // exactly, the increment within rounding.
    testing::render_frames(layer, setting_ramp_frames(layer.config.sample_rate));
    EXPECT_NEAR(v->oscs[0].phase_inc, 2.0f * phase_inc, 1e-6f);
    EXPECT_EQ(v->vca_settings.vca_level, 64.0f);
    EXPECT_FALSE(v->released);
}

TEST(Layer, SetPatchAllGivesEveryLayerTheSameSound) {
    std::vector<Layer> layers;
    for (int i = 0; i < 3; ++i) {
        EngineConfig c = layer_config(4);
        c.name = "Old " + std::to_string(i);
        layers.push_back(test_layer(c));
    }
    EngineConfig next = layer_config(4);
    next.name = "New";
    next.glide = 0.5f;
    set_patch_all(layers, next);
    for (const Layer& layer : layers) {
        EXPECT_EQ(layer.config.name, "New");
        EXPECT_EQ(layer.config.glide, 0.5f);
    }
    // The caller gets back the first layer's old record, not that of the second or third.
    EXPECT_EQ(next.name, "Old 0");

    std::vector<Layer> none;
    EngineConfig kept = layer_config(4);
    kept.name = "Kept";
    // With no layer to swap with, the caller's record stays as it is.
    set_patch_all(none, kept);
    EXPECT_EQ(kept.name, "Kept");
}

TEST(Layer, ParticleSettingsAreDerivedOnEverySwap) {
    Layer layer = test_layer(layer_config(4));
    EngineConfig next = layer_config(4);
    next.particle = {.mix = 0.7f, .size = 0.0f, .density = 1.0f, .spread = 0.0f, .pitch = 0.25f, .on = false};
    apply_patch(layer, next);
    EXPECT_EQ(layer.particle.mix, 0.0f);  // switched off whatever the mix says
    // A pitch setting of 0.25 gives the square root of 2, and 0 gives 2 further down, so the ratio
    // falls as the setting rises.
    EXPECT_NEAR(layer.particle.pitch_ratio, std::sqrt(2.0f), 1e-6f);
    // Size 0 gives 480 frames, 10 ms at 48 kHz; size 1 gives 9600, which is 200 ms.
    EXPECT_NEAR(layer.particle.grain_size, 480.0f, 1e-3f);

    EngineConfig on = layer_config(4);
    on.particle = {.mix = 0.7f, .size = 1.0f, .density = 0.0f, .spread = 0.0f, .pitch = 0.5f, .on = true};
    apply_patch(layer, on);
    EXPECT_EQ(layer.particle.mix, 0.7f);
    EXPECT_NEAR(layer.particle.grain_size, 9600.0f, 1e-2f);

    EngineConfig wild = layer_config(4);  // out of range: each setting held to 0..1
    wild.particle = {.mix = 3.0f, .size = 5.0f, .density = -1.0f, .spread = NAN, .pitch = -2.0f, .on = true};
    apply_patch(layer, wild);
    EXPECT_EQ(layer.particle.mix, 1.0f);
    EXPECT_NEAR(layer.particle.grain_size, 9600.0f, 1e-2f);
    EXPECT_EQ(layer.particle.density, 0.0f);
    // A NaN setting ends up as 0, so it cannot spread into the audio.
    EXPECT_EQ(layer.particle.spread, 0.0f);
    EXPECT_EQ(layer.particle.pitch_ratio, 2.0f);
}

TEST(Layer, BasicTablesFollowARateChangeOfMoreThanHalfAHertz) {
    // Tables for both nearby rates are prepared before any swap asks for them.
    prepare_basic_tables(48000.4f);
    prepare_basic_tables(48000.6f);
    Layer layer = test_layer(layer_config(4));
    const SharedBasicWaveTables original = layer.tables;
    EngineConfig near = layer_config(4, 48000.4f);
    apply_patch(layer, near);
    EXPECT_EQ(layer.tables, original);
    // Going back to 48000 first makes the next change 0.6 Hz; from 48000.4 it would be 0.2 Hz, too
    // little to change the tables.
    EngineConfig back = layer_config(4);
    apply_patch(layer, back);
    EngineConfig far = layer_config(4, 48000.6f);
    apply_patch(layer, far);
    EXPECT_EQ(layer.tables, basic_tables_for_rate(48000.6f));
    EXPECT_NE(layer.tables, original);
}

}  // namespace
}  // namespace tamberline::engine
