/*
 * Checks the two things repeatable engine tests rest on: that the fixture yields one plain sine
 * with fixed seeding, and that the seed counters restart from known values and lose no step under
 * concurrent use. The counters are process-wide, so the second test resets them before and after
 * drawing.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/numeric/seed_counters.hpp"
#include "engine/core/tests/config_fixture.hpp"

namespace tamberline::engine {
namespace {

TEST(ConfigFixture, OneSineThroughOpenFiltersWithNoEffects) {
    const EngineConfig c = testing::init_patch_config(48000.0f);
    EXPECT_TRUE(c.oscillators[0].on);
    EXPECT_EQ(c.oscillators[0].level, 1.0f);
    EXPECT_EQ(c.oscillators[0].basic_wave, 0);
    for (std::size_t i = 1; i < oscillator_count; ++i) EXPECT_FALSE(c.oscillators[i].on) << i;
    EXPECT_FALSE(c.noise[0].on);
    EXPECT_FALSE(c.noise[1].on);
    EXPECT_TRUE(c.digital_filter.bypass);
    EXPECT_TRUE(c.analog_filter.bypass);
    EXPECT_FALSE(c.effects.reverbOn || c.effects.delayOn || c.effects.chorusOn);
    EXPECT_FALSE(c.particle.on);
    EXPECT_EQ(c.envelopes[0].sustain, 1.0f);
    EXPECT_EQ(c.envelopes[0].sample_rate, 48000.0f);
    EXPECT_EQ(c.oscillators[0].envelope.sample_rate, 48000.0f);
    EXPECT_EQ(c.sample_rate, 48000.0f);
    EXPECT_FALSE(c.seed_from_clock);
    ASSERT_EQ(c.routes.size(), 1u);
}

TEST(SeedCounters, AdvanceAtomicallyAndResetForRepeatableRenders) {
    reset_seed_counters_for_testing();
    EXPECT_EQ(next_voice_seed(), 0x12345678u);
    EXPECT_EQ(next_voice_seed(), 0x12345679u);
    EXPECT_EQ(next_effect_seed(), 0u);
    // The effect counter advances by this large constant, whereas the voice counter steps by one.
    EXPECT_EQ(next_effect_seed(), 0x6D2B79F5u);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 10000; ++i) next_voice_seed();
        });
    }
    // All threads must finish before the next draw, or the total would not be settled.
    for (auto& t : threads) t.join();
    // Two draws before the threads plus 4 * 10000 inside them; a lost update would leave the seed
    // lower.
    EXPECT_EQ(next_voice_seed(), 0x12345678u + 2u + 40000u);

    reset_seed_counters_for_testing();
    EXPECT_EQ(next_voice_seed(), 0x12345678u);
    EXPECT_EQ(next_effect_seed(), 0u);
}

}  // namespace
}  // namespace tamberline::engine
