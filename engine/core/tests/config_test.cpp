/*
 * Pins the values a default-constructed EngineConfig holds, then checks that copying shares
 * wavetables and that one call spreads a new sample rate. The defaults are compared exactly, since
 * they are plain stored constants, so changing any checked default means changing the expectation
 * here too.
 */
#include "engine/core/config.hpp"

#include <gtest/gtest.h>

namespace tamberline::engine {
namespace {

TEST(EngineConfig, DefaultIsTheInitSoundWithTheBuiltInRoute) {
    const EngineConfig c;
    EXPECT_EQ(c.name, "Engine");
    // ASSERT stops the test when the list is empty, before routes[0] is read.
    ASSERT_EQ(c.routes.size(), 1u);
    EXPECT_EQ(c.routes[0].dest_code, 27u);
    EXPECT_EQ(c.routes[0].source_kind, 0);
    EXPECT_EQ(c.routes[0].source_index, 0u);
    EXPECT_EQ(c.routes[0].amount, 1.0f);
    EXPECT_EQ(c.polyphony, 8u);
    EXPECT_EQ(c.master_level, 1.0f);
    EXPECT_EQ(c.scan_position, 127.5f);
    EXPECT_EQ(c.sample_rate, 44100.0f);
    EXPECT_TRUE(c.seed_from_clock);
    EXPECT_EQ(c.controllers.expression, 1.0f);
    EXPECT_EQ(c.controllers.cc[127], 0.0f);
    for (float cents : c.tuning_cents) EXPECT_EQ(cents, 0.0f);
}

TEST(EngineConfig, EmptySlotsHoldTheirSectionDefaults) {
    const EngineConfig c;
    const struct { float attack, decay, sustain, release; } general[] = {
        {0.01f, 0.1f, 0.8f, 0.2f}, {0.005f, 0.15f, 0.0f, 0.2f}, {0.01f, 0.1f, 0.5f, 0.2f},
        {0.01f, 0.1f, 0.5f, 0.2f}, {0.01f, 0.1f, 0.5f, 0.2f}};
    // The loop indexes `general` by envelope number, so the table needs a row for each of the
    // engine's envelopes.
    for (std::size_t i = 0; i < envelope_count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.envelopes[i].attack, general[i].attack);
        EXPECT_EQ(c.envelopes[i].decay, general[i].decay);
        EXPECT_EQ(c.envelopes[i].sustain, general[i].sustain);
        EXPECT_EQ(c.envelopes[i].release, general[i].release);
        EXPECT_EQ(c.envelopes[i].level, 1.0f);
        EXPECT_EQ(c.envelopes[i].sample_rate, 44100.0f);
    }
    for (const auto& lfo : c.lfos) {
        EXPECT_EQ(lfo.rate, 4.0f);
        EXPECT_EQ(lfo.level, 1.0f);
        EXPECT_EQ(lfo.step_count, 8);
        // Index 63 lies beyond the eight counted steps: the unused tail must be zeroed as well.
        EXPECT_EQ(lfo.step_values[63], 0.0f);
    }
    // One kind per oscillator slot, in slot order: slots 0 to 2 hold kind 0, 3 to 5 kind 1, slot 6
    // kind 2 and slot 7 kind 3.
    const std::uint8_t kinds[] = {0, 0, 0, 1, 1, 1, 2, 3};
    for (std::size_t i = 0; i < oscillator_count; ++i) {
        SCOPED_TRACE(i);
        const auto& o = c.oscillators[i];
        EXPECT_EQ(o.kind, kinds[i]);
        EXPECT_FALSE(o.has_table);
        EXPECT_EQ(o.table, nullptr);
        EXPECT_EQ(o.table_position, 127.5f);
        EXPECT_EQ(o.envelope.attack, 0.005f);
        EXPECT_EQ(o.envelope.sustain, 0.7f);
        EXPECT_EQ(o.mode, 1);
        EXPECT_EQ(o.width, 0.5f);
        EXPECT_EQ(o.keytrack, 1.0f);
        // Slots start switched on, so init_patch_config has to turn them off before it enables its
        // single sine.
        EXPECT_TRUE(o.on);
    }
    EXPECT_EQ(c.oscillators[3].special_params[1], 0.6f);
    EXPECT_EQ(c.oscillators[6].special_params[3], 0.5f);
    // fm_operator_param turns an operator and a field into an index in the slot's flat parameter
    // array.
    EXPECT_EQ(c.oscillators[7].special_params[fm_operator_param(5, 4)], 0.8f);
    EXPECT_EQ(c.oscillators[7].special_params[fm_operator_param(5, 2)], 0.8f);
    EXPECT_FALSE(c.noise[0].on);
    EXPECT_EQ(c.noise[1].pan, 0.5f);
    EXPECT_EQ(c.digital_filter.kind, 14);
    EXPECT_EQ(c.digital_filter.level, 64.0f);
    EXPECT_EQ(c.analog_filter.keytrack, 100.0f);
    EXPECT_EQ(c.vca.velocity_env, 64.0f);
    EXPECT_TRUE(c.particle.on);
    EXPECT_EQ(c.particle.mix, 0.0f);
    EXPECT_EQ(c.effects.reverb_type, 1);
    EXPECT_EQ(c.effects.wahMix, 100.0f);
    EXPECT_FALSE(c.effects.reverbOn);
    EXPECT_EQ(c.arp.division, 10u);
    EXPECT_EQ(c.arp.octave_range, 1);
    for (const auto& track : c.sequencer.tracks) {
        EXPECT_EQ(track.length, 16);
        EXPECT_FALSE(track.on);
        // The lane's length is 16, yet step 63 is checked: steps past the length hold defaults
        // too, ready for a longer lane.
        EXPECT_EQ(track.steps[63].velocity, 0.8f);
        EXPECT_EQ(track.steps[0].gate, 60.0f);
        EXPECT_EQ(track.steps[0].ratchet, 1);
    }
}

TEST(EngineConfig, CopiesShareWavetablesAndSampleRateReachesEveryEnvelope) {
    EngineConfig c;
    auto table = std::make_shared<LoadedWavetable>();
    table->frame_count = 1;
    c.oscillators[0].has_table = true;
    c.oscillators[0].table = table;
    const EngineConfig copy = c;
    EXPECT_EQ(copy.oscillators[0].table.get(), table.get());
    // Three owners: the local pointer, the slot in `c` and the slot in `copy`. A deep copy would
    // leave the count at 2.
    EXPECT_EQ(table.use_count(), 3);

    // Each envelope carries its own sample rate, so assigning config.sample_rate alone would leave
    // them at the old one. High indices are checked to catch a loop that stops early.
    set_sample_rate(c, 48000.0f);
    EXPECT_EQ(c.sample_rate, 48000.0f);
    EXPECT_EQ(c.oscillators[7].envelope.sample_rate, 48000.0f);
    EXPECT_EQ(c.noise_envelopes[1].sample_rate, 48000.0f);
    EXPECT_EQ(c.envelopes[4].sample_rate, 48000.0f);
}

}  // namespace
}  // namespace tamberline::engine
