// The render path allocates nothing: notes, controllers, configuration swaps and both pattern
// players across 10,000 blocks, with every allocation and free on this thread counted.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/layer.hpp"
#include "engine/core/retired_tables.hpp"
#include "engine/numeric/seed_counters.hpp"
#include "engine/core/tests/config_fixture.hpp"
#include "testsupport/alloc_counter.hpp"

namespace tamberline::engine {
namespace {

// A busier sound than the fixture: a saw, a super stack, the string and the FM block, both
// filters, two effects and the cloud, with the arpeggiator or the sequencer (ratchets, nudges,
// random lanes) switched on.
EngineConfig swap_config(int k) {
    EngineConfig config = testing::init_patch_config(48000.0f);
    config.polyphony = 2 + k % 6;
    for (std::size_t i : {1, 3, 6, 7}) {
        config.oscillators[i].on = true;
        config.oscillators[i].level = 0.5f;
    }
    config.oscillators[1].basic_wave = static_cast<std::uint8_t>(k % 4);  // each swap cross-fades
    config.digital_filter.bypass = false;
    config.analog_filter.bypass = false;
    config.effects.chorusOn = true;
    config.effects.reverbOn = k % 2 == 0;
    config.particle = {.mix = 0.3f, .size = 0.2f, .density = 0.8f, .spread = 0.5f, .pitch = 0.4f, .on = k % 2 == 1};
    config.mono = k % 5 == 4;
    config.glide = 0.05f;
    config.arp.enabled = k % 3 != 2;
    config.arp.mode = static_cast<std::uint8_t>(k % 9);
    config.arp.octave_range = static_cast<std::uint8_t>(1 + k % 3);
    config.arp.division = 11;
    config.arp.ratchet = 50.0f;
    config.arp.chance = 50.0f;
    config.sequencer.enabled = k % 3 == 1;
    config.sequencer.direction = static_cast<std::uint8_t>(k % 4);
    for (std::size_t t = 0; t < 3; ++t) {
        SequencerTrack& lane = config.sequencer.tracks[t];
        lane.on = true;
        lane.length = static_cast<std::uint8_t>(3 + t);
        for (std::size_t s = 0; s < 8; ++s)
            lane.steps[s] = {.velocity = 0.7f, .gate = 80.0f, .chance = 70.0f, .nudge = 20.0f,
                             .mod_value = 0.3f, .note = static_cast<std::int8_t>(s * 2), .ratchet = 3, .on = true};
    }
    return config;
}

TEST(EngineAllocations, TenThousandBusyBlocksAllocateNothing) {
    reset_seed_counters_for_testing();
    Engine engine = new_engine(swap_config(0));
    std::vector<EngineConfig> configs;
    for (int k = 1; k <= 100; ++k) configs.push_back(swap_config(k));
    RetiredTables spare(retired_table_capacity);
    std::vector<float> left(128), right(128);

    testsupport::CountAllocations counting;
    for (int block = 0; block < 10000; ++block) {
        if (block % 100 == 50) set_config(engine, configs[static_cast<std::size_t>(block / 100)]);
        const auto note = static_cast<std::uint8_t>(36 + (block * 7) % 48);
        if (block % 3 == 0) note_on(engine, note, 0.8f);
        if (block % 3 == 1) channel_note_on(engine, note, 0.6f, static_cast<std::uint8_t>(block % 16), true);
        if (block % 4 == 2) note_off(engine, static_cast<std::uint8_t>(36 + (block * 5) % 48));
        if (block % 5 == 0) channel_note_off(engine, note, static_cast<std::uint8_t>(block % 16), true);
        control_change(engine, static_cast<std::uint8_t>(block % 128), static_cast<std::uint8_t>(block % 128));
        pitch_wheel(engine, static_cast<float>(block % 200) / 100.0f - 1.0f);
        channel_pressure(engine, static_cast<float>(block % 10) / 10.0f);
        poly_pressure(engine, note, 0.5f);
        channel_expression(engine, static_cast<std::uint8_t>(block % 16), 0.25f, 0.75f);
        if (block % 50 == 0) sustain_pedal(engine, block % 100 == 0);
        if (block % 700 == 0) seq_transport(engine, block % 1400 == 0);
        if (block % 997 == 0) all_notes_off(engine);
        render_block(engine, left, right);
        collect_osc_meter(engine.layers);
        voice_levels(engine);
        sequencer_lane_steps(engine);
        exchange_retired_tables(engine, spare);
        spare.drop_all();  // in the host this happens on another thread; none are last holders here
    }
    EXPECT_EQ(counting.allocations(), 0u);
    EXPECT_EQ(counting.frees(), 0u);
}

}  // namespace
}  // namespace tamberline::engine
