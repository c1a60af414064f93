/*
 * Pins how preset settings turn into synth params. Most tests fill a PresetSettings by hand,
 * convert it against a small catalog with known names and read single fields of the result; the
 * carrier table and the wavetable reference names are checked directly. Several tests keep
 * changing the same settings object, so a later check also depends on what was set before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "banks/factory/spec_to_params.hpp"
#include "engine/voice/slot_sets.hpp"

namespace tamberline::banks {
namespace {

// Entry i is named after its own index, so a reference to 12 must give Table 12, and any index
// from 20 up is past the end.
host::WavetableCatalog small_catalog() {
    std::vector<host::CatalogEntry> entries;
    for (int i = 0; i < 20; ++i) {
        host::CatalogEntry entry;
        entry.name = "Table " + std::to_string(i);
        entries.push_back(std::move(entry));
    }
    return host::WavetableCatalog(std::move(entries));
}

// Passing the catalog explicitly keeps the expected names independent of the wavetables that are
// built in.
params::SynthParams convert(const PresetSettings& s) { return spec_to_params(s, small_catalog()); }

std::size_t count_routes(const params::SynthParams& p, std::string_view source) {
    return static_cast<std::size_t>(std::count_if(p.mods.begin(), p.mods.end(), [&](const params::ModDto& m) { return m.source == source; }));
}

TEST(SpecToParams, EmptyOscillatorListLeavesEveryOscillatorOffAndNoiseUnscaled) {
    PresetSettings s;
    s.oscs.assign(8, std::nullopt);
    s.noise[0] = NoiseSpec{"pink", 0.4f, 0.5f};
    const auto p = convert(s);
    for (const auto& osc : p.oscs) {
        EXPECT_FALSE(osc.on);
        EXPECT_EQ(osc.level, 0.0f);
    }
    // With no oscillator there is nothing to balance, so the shared level stays at its full 128
    // and the noise keeps its written 0.4.
    EXPECT_EQ(p.vca.oscsLevel, 128.0f);
    EXPECT_FLOAT_EQ(p.noise[0].level, 0.4f);
    EXPECT_TRUE(p.noise[0].on);
    EXPECT_FALSE(p.noise[1].on);
    EXPECT_FALSE(p.fmOn);
}

TEST(SpecToParams, QuietOscillatorIsRaisedAndTheSharedLevelTakesItBack) {
    PresetSettings s;
    s.oscs = {OscSpec{.source = "saw", .level = 0.7f}, OscSpec{.source = "sine", .level = 0.35f}};
    const auto p = convert(s);
    EXPECT_FLOAT_EQ(p.oscs[0].level, 1.0f);
    EXPECT_FLOAT_EQ(p.oscs[1].level, 0.75f);
    // Levels 0.7 and 0.35 come out as 1.0 and 0.75, which sum to 1.75. The shared level of 117.03
    // brings the sum of level times shared level back to 128 × 1.6 = 204.8.
    EXPECT_NEAR(p.vca.oscsLevel, 128.0f * 1.6f / 1.75f, 0.01f);
    EXPECT_NEAR(p.vca.oscsLevel, 117.03f, 0.01f);
    // The quieter oscillator is spread to the right, the loudest stays centred.
    EXPECT_FLOAT_EQ(p.oscs[0].pan, 0.5f);
    EXPECT_FLOAT_EQ(p.oscs[1].pan, 0.62f);
}

TEST(SpecToParams, FmModulatorIsNotHeardButFmStaysOn) {
    PresetSettings s;
    s.oscs = {OscSpec{.source = "saw", .level = 0.7f}, OscSpec{.source = "sine", .level = 0.5f}};
    s.fm = FmBetween{13, 2.0f};  // a row listing only oscillator 1 of the first three
    const auto p = convert(s);
    const float g = 1.0f / 1.2f;
    EXPECT_FLOAT_EQ(p.oscs[0].level, 1.0f);
    // The modulator is not lifted the way a heard oscillator is: 0.5 / 1.2 is about 0.417, where
    // 1.2 equals the two written levels added together.
    EXPECT_FLOAT_EQ(p.oscs[1].level, 0.5f * g);
    EXPECT_TRUE(p.fmOn);
    EXPECT_EQ(p.algorithm, 13);
    EXPECT_EQ(p.modIndex, 2.0f);

    // Rows run from 0 to 143, so a larger number is held to the last one.
    s.fm = FmBetween{200, 1.0f};
    EXPECT_EQ(convert(s).algorithm, 143);

    // Only an unheard oscillator sounds: FM goes back off.
    s.oscs = {std::nullopt, OscSpec{.source = "sine", .level = 0.5f}};
    s.fm = FmBetween{13, 2.0f};
    const auto silent = convert(s);
    // The row and the index are cleared along with the switch, so none of the requested FM remains
    // in the params.
    EXPECT_FALSE(silent.fmOn);
    EXPECT_EQ(silent.algorithm, 0);
    EXPECT_EQ(silent.modIndex, 0.0f);
}

TEST(SpecToParams, CarrierTableAgreesForTheFirstThreeOscillators) {
    // Both ends of a range count as inside it.
    auto listed = [](std::initializer_list<std::pair<int, int>> ranges, int row) {
        return std::any_of(ranges.begin(), ranges.end(), [&](auto r) { return row >= r.first && row <= r.second; });
    };
    // Compares the engine's carriers with a list written out by hand for every row. The first
    // oscillator is always heard, the second in rows of the first or second list, the third in
    // rows of the first or third. Row 13 is in none of them, so only oscillator 1 is heard there,
    // which the FM test above relies on.
    for (int row = 0; row < 144; ++row) {
        const auto carriers = engine::carrier_slots(static_cast<std::uint64_t>(row));
        const bool both = listed({{0, 0}, {3, 7}, {9, 12}, {15, 48}, {53, 53}, {56, 66}, {69, 70}, {74, 78}, {81, 83}}, row);
        const bool only2 = listed({{2, 2}, {8, 8}, {14, 14}, {49, 49}, {54, 54}, {80, 80}, {84, 85}, {89, 89}, {91, 95}, {98, 99}}, row);
        const bool only3 = listed({{1, 1}, {68, 68}}, row);
        EXPECT_TRUE(carriers[0]) << row;
        EXPECT_EQ(carriers[1], both || only2) << row;
        EXPECT_EQ(carriers[2], both || only3) << row;
    }
}

TEST(SpecToParams, WavetableReferencesKeepTheirTextAndNameCatalogEntries) {
    struct Case {
        std::string_view source;
        std::string wt_name;
    };
    const params::OscDto fresh = params::default_osc();
    // A plus sign is accepted. A minus sign, missing digits or a number too long to hold leave the
    // default name, while 99 is a proper number past the end of the catalog and gives an empty
    // name. The source text is kept as written in each case.
    for (const Case& c : {Case{"wt:+12", "Table 12"}, Case{"wt:12", "Table 12"}, Case{"wt:-12", fresh.wtName},
                          Case{"wt:", fresh.wtName}, Case{"wt:+", fresh.wtName}, Case{"wt:99", ""}, Case{"saw", fresh.wtName},
                          Case{"wt:99999999999999999999", fresh.wtName}}) {
        PresetSettings s;
        s.oscs = {OscSpec{.source = c.source, .level = 0.5f}};
        const auto p = convert(s);
        EXPECT_EQ(p.oscs[0].source, c.source);
        EXPECT_EQ(p.oscs[0].wtName, c.wt_name) << c.source;
    }
}

TEST(SpecToParams, KeytrackAftertouchVoicesTapsAndDry) {
    PresetSettings s;
    s.oscs = {OscSpec{.source = "saw", .level = 0.5f}};
    // The limit is 48 itself: just below it keytrack is forced to 100, and from 48 on the default
    // stays.
    s.cutoff = 47.9f;
    EXPECT_EQ(convert(s).dfilter.keytrack, 100.0f);
    s.cutoff = 48.0f;
    EXPECT_EQ(convert(s).dfilter.keytrack, params::DFilterDto{}.keytrack);

    s.amp_env.sustain = 0.19f;
    EXPECT_EQ(count_routes(convert(s), "polyat") + count_routes(convert(s), "monoat"), 0u);
    // A sustain of 0.2 is the first that gets aftertouch: four routes over the two sources, and
    // two more with the sem model.
    s.amp_env.sustain = 0.2f;
    EXPECT_EQ(count_routes(convert(s), "polyat") + count_routes(convert(s), "monoat"), 4u);
    s.analog_model = "sem";
    EXPECT_EQ(count_routes(convert(s), "polyat") + count_routes(convert(s), "monoat"), 6u);

    // Zero leaves the voice count to the conversion, which gives 12 here; mono overrides that with
    // a single voice.
    s.voices = 0;
    s.amp_env.release = 2.0f;
    EXPECT_EQ(convert(s).voices, 12);
    s.mono = true;
    EXPECT_EQ(convert(s).voices, 1);

    s.delay_time = 0.3f;
    // Halves round up, so 2.5 gives 3 and not the even 2. Below, 0.3 would round to 0 and is
    // raised to one tap.
    s.delay_taps = 2.5f;
    EXPECT_EQ(convert(s).fx.delayTaps, 3.0f);
    s.delay_taps = 0.3f;
    EXPECT_EQ(convert(s).fx.delayTaps, 1.0f);
    EXPECT_TRUE(convert(s).fx.delayOn);
    // Dry wins over the delay time that is still set from above.
    s.dry = true;
    EXPECT_FALSE(convert(s).fx.delayOn);
    EXPECT_FALSE(convert(s).fx.reverbOn);
}

TEST(SpecToParams, PatternWordsAreExact) {
    PresetSettings s;
    s.oscs = {OscSpec{.source = "saw", .level = 0.5f}};
    // Spelled with a capital, the word still turns the sequencer on, with four steps and the
    // second track off.
    s.seq_pattern = "Chord";
    auto p = convert(s);
    EXPECT_TRUE(p.seq.enabled);
    EXPECT_EQ(p.seq.tracks[0].length, 4u);
    EXPECT_EQ(p.seq.tracks[0].steps[1].note, 7.0f);
    EXPECT_FALSE(p.seq.tracks[1].on);

    s.seq_pattern = "pulse";
    p = convert(s);
    EXPECT_EQ(p.seq.tracks[0].length, 8u);
    EXPECT_TRUE(p.seq.tracks[1].on);
    EXPECT_EQ(p.seq.tracks[1].steps[2].note, 7.0f);
    EXPECT_EQ(p.seq.tracks[1].steps[2].velocity, 0.6f);
    // The sequencer takes over the arpeggiator's division, although these settings ask for no
    // arpeggio.
    EXPECT_EQ(p.seq.division, p.arp.division);
}

TEST(SpecToParams, RoutesLevelsAndEffectsOfAWetClosedPreset) {
    PresetSettings s;
    s.oscs = {OscSpec{.source = "saw", .level = 0.6f}, OscSpec{.source = "saw", .level = 0.6f},
              OscSpec{.source = "saw", .level = 0.6f}, OscSpec{.source = "saw", .level = 0.6f}};
    s.filter_kind = "bpStn12";
    s.cutoff = 64.0f;
    s.mod_fx = chorus(0.3f, 40.0f, 50.0f);
    s.vibrato = 0.6f;
    // A sustain of 0.1 is under the aftertouch limit, so no such routes appear in the list below.
    s.amp_env = {2.0f, 1.0f, 0.1f, 1.5f};
    s.pitch_env = PitchEnvSpec{12.0f, 0.0f, 0.0f, 2.0f};
    s.trim_db = 6.0f;
    const auto p = convert(s);
    // Three centred oscillators spread around the loudest (the first).
    EXPECT_FLOAT_EQ(p.oscs[1].pan, 0.62f);
    EXPECT_FLOAT_EQ(p.oscs[2].pan, 0.38f);
    EXPECT_FLOAT_EQ(p.oscs[3].pan, 0.67f);
    // 1.45 × (1 + 0.45 × 0.25) × 2 × 64, then +6 dB.
    const float a = 1.45f * (1.0f + 0.45f * (0.5f * 0.5f)) * 2.0f * 64.0f;
    // Here a is about 206.5, and 6 dB more makes it about 412. The level stops at 128, and the
    // remaining factor of 3.22 is cut to the final gain's limit of 2.
    EXPECT_FLOAT_EQ(p.level, std::min(128.0f, a * std::pow(10.0f, 0.3f)));
    EXPECT_FLOAT_EQ(p.finalGain, std::min(2.0f, a * std::pow(10.0f, 0.3f) / 128.0f));
    std::vector<std::string> order;
    for (const auto& m : p.mods) order.push_back(m.source + ">" + m.dest);
    // The order is part of the check, and the amounts read below by index depend on it.
    EXPECT_EQ(order, (std::vector<std::string>{"env1>level", "pitchbend>pitch", "env3>pitch", "lfo1>pitch", "lfo3>pan",
                                               "velocity>cutoff"}));
    EXPECT_FLOAT_EQ(p.mods[3].amount, 0.4f);
    // Source names count from 1 and arrays from 0, so envs[2] is env3 and lfos[2] is lfo3.
    EXPECT_EQ(p.envs[2].attack, 0.001f);
    EXPECT_EQ(p.envs[2].sustain, 1.0f);
    EXPECT_EQ(p.envs[2].release, 20.0f);
    EXPECT_FLOAT_EQ(p.lfos[2].rate, 0.11f);
    EXPECT_FLOAT_EQ(p.mods[4].amount, 0.22f);
    EXPECT_TRUE(p.fx.chorusOn);
    EXPECT_EQ(p.fx.chorusFeedback, 6.0f);
    EXPECT_FALSE(p.particle.on);
    EXPECT_EQ(p.voices, 12);
}

TEST(SpecToParams, NoiseDecayGivesAPercussiveEnvelope) {
    PresetSettings s;
    s.oscs = {OscSpec{.source = "sine", .level = 0.9f}};
    s.noise = {NoiseSpec{"velvet", 0.16f, 0.5f}, std::nullopt};
    s.noise_decay = {0.015f, 0.02f};
    const auto p = convert(s);
    // The steady level is zero and the envelope carries the whole sound, so the noise dies away
    // even while the key is held. Release is half the decay: 0.015 gives 0.0075.
    EXPECT_EQ(p.noise[0].initialLevel, 0.0f);
    EXPECT_EQ(p.noise[0].envLevel, 128.0f);
    EXPECT_EQ(p.noise[0].env.decay, 0.015f);
    EXPECT_EQ(p.noise[0].env.sustain, 0.0f);
    EXPECT_EQ(p.noise[0].env.release, 0.0075f);
    EXPECT_FALSE(p.noise[1].on);
    // A decay was given for the second noise too, but with no noise there it must leave the
    // defaults untouched.
    EXPECT_EQ(p.noise[1], params::default_noise_osc());
}

TEST(SpecToParams, ReferenceNamesCoverTheCatalog) {
    // An empty catalog still yields one reference, so the list is never empty.
    EXPECT_EQ(wavetable_ref_names_for(0), std::vector<std::string>{"wt:0"});
    const auto names = wavetable_ref_names_for(3);
    EXPECT_EQ(names, (std::vector<std::string>{"wt:0", "wt:1", "wt:2"}));
    // Equal addresses show that repeated calls return the same stored list and do not build a new
    // one.
    EXPECT_EQ(&wavetable_ref_names(), &wavetable_ref_names());
    EXPECT_GE(wavetable_ref_names().size(), host::BUILT_IN_WAVETABLE_COUNT);
}

}  // namespace
}  // namespace tamberline::banks
