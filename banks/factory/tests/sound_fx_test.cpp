/*
 * Pins the settings that sound_fx_spec produces for a kind of effect and a variation from 0 to 1.
 * One kind is followed through three sizes, the clamping is checked at both ends, a sweep over
 * every kind checks what they share, and single recipe details come last. Values checked with
 * EXPECT_EQ must match to the last bit, while EXPECT_FLOAT_EQ allows a few rounding steps.
 */
#include <gtest/gtest.h>

#include "banks/factory/sound_fx.hpp"

namespace tamberline::banks {
namespace {

TEST(SoundFx, ExplosionAtTheAuthoredAndTheSmallestAndLargestSizes) {
    const auto mid = sound_fx_spec(SoundFxKind::Explosion, 0.5f);
    EXPECT_FLOAT_EQ(mid.cutoff, 43.0f);
    EXPECT_FLOAT_EQ(mid.env_amount, 65.0f);
    EXPECT_EQ(mid.mod_fx, drive(27.0f, 40.0f));
    EXPECT_FLOAT_EQ(mid.reverb_time, 3.75f);
    EXPECT_FLOAT_EQ(mid.noise_decay[0], 2.1f);
    EXPECT_FLOAT_EQ(mid.noise_decay[1], 0.275f);
    EXPECT_FLOAT_EQ(mid.amp_env.decay, 2.5f);
    EXPECT_FLOAT_EQ(mid.amp_env.release, 1.75f);
    // The pitch envelope is optional, so it must be present before its fields are read.
    ASSERT_TRUE(mid.pitch_env);
    EXPECT_FLOAT_EQ(mid.pitch_env->amount, 18.0f);
    EXPECT_FLOAT_EQ(mid.pitch_env->decay, 0.55f);

    // The expected values lie on straight lines in the size. Cutoff is 36 + 14 × size: 36.875
    // here, 43 at 0.5 and 49.125 at 0.9375. The pitch amount is 12 + 12 × size, giving 12.75, 18
    // and 23.25.
    const auto small = sound_fx_spec(SoundFxKind::Explosion, 0.0625f);
    EXPECT_FLOAT_EQ(small.cutoff, 36.875f);
    EXPECT_FLOAT_EQ(small.env_amount, 56.25f);
    EXPECT_FLOAT_EQ(small.pitch_env->amount, 12.75f);
    EXPECT_FLOAT_EQ(small.amp_env.decay, 1.625f);

    const auto large = sound_fx_spec(SoundFxKind::Explosion, 0.9375f);
    EXPECT_FLOAT_EQ(large.cutoff, 49.125f);
    EXPECT_FLOAT_EQ(large.env_amount, 73.75f);
    EXPECT_FLOAT_EQ(large.pitch_env->amount, 23.25f);
}

TEST(SoundFx, VariationIsClampedAndRangesRoundOnceInSinglePrecision) {
    EXPECT_EQ(sound_fx_spec(SoundFxKind::DistantBlast, 10000.0f), sound_fx_spec(SoundFxKind::DistantBlast, 1.0f));
    EXPECT_EQ(sound_fx_spec(SoundFxKind::DistantBlast, -3.0f), sound_fx_spec(SoundFxKind::DistantBlast, 0.0f));
    // The expected value is the float one step below 0.03f, so a formula that lands on 0.03f
    // itself fails here; EXPECT_FLOAT_EQ would not notice.
    EXPECT_EQ(sound_fx_spec(SoundFxKind::DistantBlast, 1.0f).amp_env.attack, 0.029999997f);
    EXPECT_EQ(sound_fx_spec(SoundFxKind::DistantBlast, 0.0f).amp_env.attack, 0.005f);
}

TEST(SoundFx, OscillatorListsHaveTheirKindsLength) {
    const auto riser = sound_fx_spec(SoundFxKind::Riser, 0.5f);
    // The length counts empty places too: this list has four entries, of which the second and
    // third hold no oscillator.
    ASSERT_EQ(riser.oscs.size(), 4u);
    EXPECT_FALSE(riser.oscs[1]);
    EXPECT_FALSE(riser.oscs[2]);
    ASSERT_TRUE(riser.oscs[3]);
    EXPECT_EQ(riser.oscs[3]->kind, OscKind(Super{0.8f, 0.6f}));
    EXPECT_FLOAT_EQ(riser.amp_env.attack, 4.5f);
    EXPECT_FLOAT_EQ(riser.pitch_env->attack, 4.5f);
    EXPECT_FLOAT_EQ(riser.pitch_env->amount, 18.0f);

    // The cast needs the kinds to be numbered from 0 without gaps.
    for (std::size_t k = 0; k < sound_fx_kind_count; ++k) {
        const auto kind = static_cast<SoundFxKind>(k);
        const std::string_view name = sound_fx_text(kind).name;
        const bool single = name == "Distant Blast" || name == "Jump" || name == "Punch" || name == "Alarm" ||
                            name == "Whoosh" || name == "Thunder" || name == "Bubble";
        // Riser has four entries, the seven kinds named above one, and the others two.
        const std::size_t expected = kind == SoundFxKind::Riser ? 4 : single ? 1 : 2;
        // Both ends and a point between them show that the list length and the shared settings do
        // not change with the variation.
        for (const float x : {0.0f, 0.3f, 1.0f}) {
            const auto s = sound_fx_spec(kind, x);
            EXPECT_EQ(s.oscs.size(), expected) << name;
            EXPECT_EQ(s.analog, 0.0f) << name;
            EXPECT_EQ(s.voices, 8) << name;
            EXPECT_EQ(s.velocity_env, 40.0f) << name;
            // One check covers all four, so a failure names the kind but not which setting was
            // present.
            EXPECT_FALSE(s.arp || s.filter_env || s.fm || s.particle) << name;
        }
    }
}

TEST(SoundFx, KindTableTextsAndRecipeDetails) {
    EXPECT_EQ(sound_fx_text(SoundFxKind::Explosion).name, "Explosion");
    EXPECT_EQ(sound_fx_text(SoundFxKind::Bubble).name, "Bubble");
    EXPECT_EQ(sound_fx_text(SoundFxKind::Zap).mood, "Cold");
    const auto whoosh = sound_fx_spec(SoundFxKind::Whoosh, 0.5f);
    EXPECT_EQ(whoosh.trim_db, 7.0f);
    EXPECT_EQ(whoosh.auto_pan, 0.8f);
    EXPECT_EQ(whoosh.auto_pan_rate, 1.5f);
    EXPECT_EQ(sound_fx_spec(SoundFxKind::Glass, 0.5f).level, 96.0f);
    EXPECT_EQ(sound_fx_spec(SoundFxKind::Alarm, 0.5f).trim_db, -6.0f);
    const auto zap = sound_fx_spec(SoundFxKind::Zap, 0.5f);
    ASSERT_TRUE(zap.pitch_lfo);
    EXPECT_EQ(zap.pitch_lfo->wave, "s&h");
    EXPECT_FLOAT_EQ(zap.pitch_lfo->rate, 45.0f);
    EXPECT_FLOAT_EQ(zap.ring, 0.8f);
    const auto thunder = sound_fx_spec(SoundFxKind::Thunder, 0.5f);
    EXPECT_EQ(thunder.noise_decay[0], 0.0f);
    EXPECT_EQ(thunder.noise_decay[1], 1.0f);
    EXPECT_EQ(thunder.mod_fx, tremolo(5.0f, 50.0f));
}

}  // namespace
}  // namespace tamberline::banks
