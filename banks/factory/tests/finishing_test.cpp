/*
 * Pins the preset finishing passes to worked numbers. The hash and fraction helpers are checked on
 * their own first; then named rows are looked up in the authored list and their settings compared
 * with expected values. authored_preset_specs() hands its rows over already finished, so the
 * worked rows are read without calling the passes. The last test runs the passes once more over
 * such a list and expects no change.
 */
#include <gtest/gtest.h>

#include "banks/factory/authored_presets.hpp"
#include "banks/factory/preset_finishing.hpp"

namespace tamberline::banks {
namespace {

// Returns a reference into the caller's list, so the list must outlive it and must not be resized
// meanwhile. The first match wins if a name occurs twice. A missing name throws, which fails the
// test with the name in the message instead of comparing some other row.
const PresetSpec& row(const std::vector<PresetSpec>& list, std::string_view name) {
    for (const auto& spec : list)
        if (spec.name == name) return spec;
    throw std::runtime_error("no row " + std::string(name));
}

TEST(Finishing, HashesAndFractions) {
    // With no characters to mix in, FNV-1a returns its 32-bit offset basis unchanged.
    EXPECT_EQ(name_hash(""), 2166136261u);
    EXPECT_EQ(name_hash("a"), 0xe40c292cu);  // the published FNV-1a vector
    const std::uint32_t h = name_hash("Slow Strings");
    EXPECT_EQ(h, 1136922726u);
    EXPECT_EQ(mix32(0), 0u);
    // For an input of 1 the result is 739982445 combined by XOR with itself shifted right by 12,
    // so a change to that multiplier or that shift shows up here.
    EXPECT_EQ(mix32(1), 739982445u ^ (739982445u >> 12));
    const float m[] = {0.6548f, 0.5855f, 0.2283f, 0.6511f};
    // k counts from 1 while the array counts from 0. The expected fractions are short decimals,
    // four places here and three for the rotated kind, and the float comparison allows a few units
    // in the last place, so a finer-grained result would fail.
    for (unsigned k = 1; k <= 4; ++k) EXPECT_FLOAT_EQ(mixed_fraction(h, k), m[k - 1]) << k;
    const float r[] = {0.193f, 0.369f, 0.642f, 0.406f, 0.218f};
    for (unsigned k = 1; k <= 5; ++k) EXPECT_FLOAT_EQ(rotated_fraction(h, k), r[k - 1]) << k;
}

TEST(Finishing, WorkedRows) {
    const auto list = authored_preset_specs();
    const auto& slow = row(list, "Slow Strings").settings;
    EXPECT_NEAR(slow.cutoff, 61.2168f, 1e-4f);
    EXPECT_NEAR(slow.resonance, 22.3805f, 1e-4f);
    EXPECT_EQ(slow.env_amount, 18.0f);
    EXPECT_NEAR(slow.filter_lfo, 12.316f, 1e-4f);
    EXPECT_NEAR(slow.filter_lfo_rate, 0.1607f, 1e-5f);
    // Both modulations are dereferenced below; the assertion leaves the test first if either is
    // absent.
    ASSERT_TRUE(slow.lfo4_mod && slow.lfo5_mod);
    EXPECT_EQ(slow.lfo4_mod->dest, "lfo2Rate");
    EXPECT_NEAR(slow.lfo4_mod->rate, 0.02926f, 1e-6f);
    EXPECT_NEAR(slow.lfo4_mod->amount, 0.09642f, 1e-6f);
    EXPECT_EQ(slow.lfo5_mod->dest, "dReso");
    EXPECT_NEAR(slow.lfo5_mod->rate, 0.05248f, 1e-6f);
    EXPECT_NEAR(slow.lfo5_mod->amount, 7.744f, 1e-4f);
    EXPECT_EQ(slow.voices, 8);
    EXPECT_FLOAT_EQ(slow.analog, 0.1f);

    const auto& sub = row(list, "Sub Floor").settings;
    EXPECT_NEAR(sub.cutoff, 24.7312f, 1e-4f);
    EXPECT_NEAR(sub.env_amount, 34.512f, 1e-4f);
    EXPECT_NEAR(sub.resonance, 14.39377f, 1e-4f);
    EXPECT_NEAR(sub.filter_lfo, 7.152f, 1e-4f);
    EXPECT_TRUE(sub.mono);
    EXPECT_FLOAT_EQ(sub.analog, 0.4f);

    const auto& acid = row(list, "Acid Line").settings;
    EXPECT_NEAR(acid.cutoff, 68.364f, 1e-4f);
    EXPECT_NEAR(acid.resonance, 62.10725f, 1e-4f);
    EXPECT_EQ(acid.env_amount, 46.0f);

    const auto& veil = row(list, "Choir Veil").settings;
    // Whole values compared with EXPECT_EQ must match exactly, unlike the computed ones above,
    // which get a tolerance.
    EXPECT_EQ(veil.cutoff, 38.0f);
    EXPECT_EQ(veil.resonance, 40.0f);
    EXPECT_EQ(veil.filter_lfo, 26.0f);
    EXPECT_EQ(veil.filter_lfo_rate, 0.0f);
    ASSERT_TRUE(veil.lfo4_mod);
    EXPECT_EQ(veil.lfo4_mod->dest, "lfo2Rate");
    EXPECT_FLOAT_EQ(veil.lfo4_mod->amount, 0.042f);

    const auto& wood = row(list, "Wood Pluck").settings;
    EXPECT_NEAR(wood.cutoff, 27.2796f, 1e-4f);
    EXPECT_NEAR(wood.resonance, 51.33443f, 1e-4f);
    EXPECT_EQ(wood.filter_lfo, 0.0f);
    // Fails if either modulation is present, so this row must have neither.
    EXPECT_FALSE(wood.lfo4_mod || wood.lfo5_mod);
    EXPECT_FLOAT_EQ(wood.analog, 0.15f);

    const auto& glass = row(list, "Glass Arp").settings;
    EXPECT_EQ(glass.delay_time, 0.375f);
    EXPECT_EQ(glass.delay_taps, 3.0f);
    EXPECT_EQ(glass.arp_octaves, 2);
    EXPECT_NEAR(glass.cutoff, 100.2152f, 1e-4f);
    EXPECT_EQ(glass.voices, 6);
    EXPECT_FLOAT_EQ(glass.analog, 0.2f);

    const auto& sixteenth = row(list, "Sixteenth Engine").settings;
    EXPECT_EQ(sixteenth.arp_octaves, 2);
    EXPECT_EQ(sixteenth.delay_taps, 3.0f);
    EXPECT_EQ(sixteenth.delay_time, 0.21f);

    const auto& kick = row(list, "Kick Thump").settings;
    EXPECT_EQ(kick.cutoff, 46.0f);
    EXPECT_EQ(kick.trim_db, -8.0f);
    EXPECT_FLOAT_EQ(kick.analog, 0.3f);

    const auto& wobble = row(list, "Wobble Monster").settings;
    EXPECT_NEAR(wobble.cutoff, 21.7224f, 1e-4f);
    EXPECT_NEAR(wobble.env_amount, 45.584f, 1e-4f);

    EXPECT_EQ(row(list, "Ring Koto").settings.trim_db, 12.0f);
    EXPECT_EQ(row(list, "Coin").settings.trim_db, 9.0f);
    EXPECT_EQ(row(list, "Alarm").settings.trim_db, -6.0f);

    // An evolving row gets the filter spread but no drift; a row's own LFO targets stay.
    const auto& orbit = row(list, "Long Orbit").settings;
    EXPECT_EQ(orbit.lfo4_mod->dest, "osc5Ratio");
    EXPECT_EQ(orbit.lfo5_mod->dest, "osc4Detune");
    const auto& melt = row(list, "Melt").settings;
    EXPECT_FALSE(melt.lfo4_mod);
}

// Compares whole rows, not selected fields, so a pass that added an offset or scaled a value a
// second time would be caught wherever it did so.
TEST(Finishing, PassesAreIdempotent) {
    auto list = authored_preset_specs();
    const auto once = list;
    finish_authored_specs(list);
    EXPECT_EQ(list, once);
}

}  // namespace
}  // namespace tamberline::banks
