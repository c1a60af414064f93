/*
 * Pins the authored preset table to known contents, so that an accidental edit to a row shows up
 * as a failed count, range or comparison. One test checks the order, names, categories and moods
 * of the complete list, another the slots each oscillator kind may occupy. The other two look at
 * the hand-written rows only: a few are compared field by field, and then each setting is gathered
 * over all of them and checked by frequency or extremes. A deliberate change to a preset therefore
 * usually means updating several expected numbers here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <functional>
#include <set>

#include "banks/factory/authored_presets.hpp"
#include "banks/factory/authored_rows.hpp"
#include "banks/factory/sound_fx.hpp"

namespace tamberline::banks {
namespace {

// Joins the three groups of hand-written rows. The sound effects are left out, since a recipe
// generates them and their settings are not written down as rows. The order differs from the
// complete list, so positions here must not be compared with positions there.
std::vector<PresetSpec> literal_rows() {
    auto rows = authored_rows_main();
    for (auto& r : authored_rows_arp_perc_evolving()) rows.push_back(r);
    for (auto& r : authored_rows_arp()) rows.push_back(r);
    return rows;
}

template <typename Value>
std::map<Value, int> tally(const std::vector<Value>& values) {
    // Indexing a missing key creates a count of 0 before the increment. Tests compare the whole
    // map, so an unexpected value fails just as a wrong count does.
    std::map<Value, int> counts;
    for (const auto& v : values) ++counts[v];
    return counts;
}

template <typename Value>
std::pair<Value, Value> span_of(const std::vector<Value>& values) {
    // Needs at least one value, because both iterators are dereferenced without a check.
    return {*std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end())};
}

using Counts = std::map<std::string_view, int>;
using Range = std::pair<float, float>;

TEST(AuthoredTable, RowsPositionsNamesAndCategories) {
    const auto list = authored_preset_specs();
    // Stops the test on a wrong size, since the fixed positions below would otherwise read past
    // the end of the list.
    ASSERT_EQ(list.size(), authored_preset_count);
    // These positions mark where blocks begin and end: hand-written rows up to 89, the 28 sound
    // effects from 90 to 117, then more hand-written rows from 118 to 156 and a last group from
    // 157 to 175. Inserting a preset anywhere but at the end moves at least one of them.
    const std::pair<std::size_t, std::string_view> named[] = {
        {0, "Slow Strings"}, {89, "Heartbeat"}, {90, "Explosion"}, {117, "Bubble"}, {118, "Glass Arp"},
        {142, "Pulse Garden"}, {143, "Crystal Cascade"}, {156, "Pinball"}, {157, "Ring Siren Lead"}, {175, "Ring Rotor Organ"}};
    for (const auto& [index, name] : named) EXPECT_EQ(list[index].name, name) << index;
    // Effects stand in enum order from position 90, so kind 0 is "Explosion" at 90 and kind 27 is
    // "Bubble" at 117. Reordering the enum without the list, or the reverse, fails here.
    for (std::size_t k = 0; k < sound_fx_kind_count; ++k) {
        EXPECT_EQ(list[90 + k].category, "SoundFX");
        EXPECT_EQ(list[90 + k].name, sound_fx_text(static_cast<SoundFxKind>(k)).name);
    }

    std::set<std::string_view> names;
    std::vector<std::string_view> categories, moods;
    for (const auto& spec : list) {
        names.insert(spec.name);
        categories.push_back(spec.category);
        moods.push_back(spec.mood);
        EXPECT_GE(spec.name.size(), 3u);
        EXPECT_LE(spec.name.size(), 17u);
        // Allows only ASCII letters, digits and spaces. Explicit ranges keep the result
        // independent of the locale and of whether char is signed.
        EXPECT_TRUE(std::all_of(spec.name.begin(), spec.name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || (c >= '0' && c <= '9');
        })) << spec.name;
        // The bounds count bytes, which equals characters only while a description is plain ASCII.
        EXPECT_GE(spec.description.size(), 48u) << spec.name;
        EXPECT_LE(spec.description.size(), 265u) << spec.name;
    }
    // The set drops duplicates, so equal sizes mean that no two presets share a name.
    EXPECT_EQ(names.size(), list.size());
    // The counts add up to 176, the length of the list, of which 28 are sound effects. Moving a
    // preset to another category changes two entries.
    EXPECT_EQ(tally(categories), (Counts{{"Pad", 13}, {"Strings", 9}, {"Drone", 8}, {"Bass", 13}, {"Lead", 12}, {"Keys", 11},
                                         {"Pluck", 9}, {"Bells", 5}, {"Organ", 5}, {"Brass", 6}, {"Vocal", 5}, {"Ambient", 6},
                                         {"Arp", 20}, {"Cinematic", 6}, {"SoundFX", 28}, {"Perc", 10}, {"Evolving", 10}}));
    EXPECT_EQ(tally(moods), (Counts{{"Warm", 24}, {"Dreamy", 10}, {"Bright", 48}, {"Evolving", 19}, {"Dark", 26},
                                    {"Aggressive", 16}, {"Organic", 4}, {"Cold", 23}, {"Cinematic", 1}, {"Soft", 5}}));
    // A second call must give equal content, so building the list may not depend on earlier calls.
    EXPECT_EQ(authored_preset_specs(), list);
}

// Special oscillator kinds are tied to positions: Super to indices 3 to 5, Plucked to 6 and Fm to
// 7. A row that wants a plucked string therefore needs at least seven slots, with the unused ones
// left empty to hold the positions. Plain oscillators are not restricted.
TEST(AuthoredTable, OscillatorKindsStandInTheirOwnSlots) {
    for (const auto& spec : authored_preset_specs()) {
        const auto& oscs = spec.settings.oscs;
        EXPECT_GE(oscs.size(), 1u) << spec.name;
        EXPECT_LE(oscs.size(), 8u) << spec.name;
        for (std::size_t i = 0; i < oscs.size(); ++i) {
            // An empty slot has no kind to check but still counts towards the index of those after
            // it.
            if (!oscs[i]) continue;
            const auto& kind = oscs[i]->kind;
            if (std::holds_alternative<Plucked>(kind)) {
                EXPECT_EQ(i, 6u) << spec.name;
            }
            if (std::holds_alternative<Fm>(kind)) {
                EXPECT_EQ(i, 7u) << spec.name;
            }
            if (std::holds_alternative<Super>(kind)) {
                EXPECT_TRUE(i >= 3 && i <= 5) << spec.name;
            }
        }
    }
}

TEST(AuthoredTable, TellingRowsAsWritten) {
    const auto rows = literal_rows();
    // Returns a copy of the first row with that name. The search result is dereferenced unchecked,
    // so the name must exist among the hand-written rows.
    auto find = [&](std::string_view name) {
        return *std::find_if(rows.begin(), rows.end(), [&](const PresetSpec& s) { return s.name == name; });
    };
    // Each expected record starts from the defaults and sets only what the row writes. Since whole
    // records are compared, a row that sets anything further fails as well, which the partial
    // checks at the end of this test would not notice.
    PresetSettings slow;
    slow.oscs = {OscSpec{.source = "saw", .level = 0.7f}, OscSpec{.source = "saw", .tune = 9, .level = 0.65f},
                 OscSpec{.source = "triangle", .octave = 1, .tune = -4, .level = 0.35f}};
    slow.mod_fx = chorus(0.28f, 52, 38);
    slow.filter_kind = "lpFat24";
    slow.cutoff = 76;
    slow.resonance = 16;
    slow.env_amount = 18;
    slow.amp_env = {1.2f, 2.5f, 0.85f, 3};
    slow.reverb_type = "hall";
    slow.reverb_time = 6.5f;
    slow.reverb_mix = 34;
    slow.delay_time = 0.42f;
    slow.delay_mix = 20;
    slow.delay_feedback = 32;
    EXPECT_EQ(find("Slow Strings").settings, slow);

    PresetSettings kick;
    kick.oscs = {OscSpec{.source = "sine", .octave = -2, .level = 0.9f},
                 OscSpec{.source = "sine", .octave = -1, .ratio = -12, .level = 0.25f}};
    kick.noise = {NoiseSpec{"velvet", 0.16f, 0.5f}, NoiseSpec{"white", 0.05f, 0.5f}};
    // One decay per noise source, in the same order as the list above, making both of them short
    // clicks at the start of the kick.
    kick.noise_decay = {0.015f, 0.02f};
    // Zero is a real setting and differs from leaving the spread empty: spec_to_params takes an
    // empty one as 1 and would fan the oscillators out.
    kick.stereo_spread = 0.0f;
    kick.mod_fx = drive(26, 40);
    kick.filter_kind = "lpLdr24";
    kick.cutoff = 46;
    kick.resonance = 24;
    kick.env_amount = 52;
    kick.amp_env = {0.001f, 0.16f, 0, 0.06f};
    kick.reverb_time = 0.6f;
    kick.reverb_mix = 8;
    kick.mono = true;
    EXPECT_EQ(find("Kick Thump").settings, kick);

    PresetSettings pinball;
    pinball.oscs = {OscSpec{.source = "square", .octave = 1, .level = 0.6f, .width = 32},
                    OscSpec{.source = "triangle", .tune = 5, .level = 0.4f}};
    pinball.mod_fx = phaser();
    pinball.filter_kind = "lpLdr12";
    pinball.cutoff = 100;
    pinball.resonance = 16;
    pinball.amp_env = {0.001f, 0.09f, 0, 0.06f};
    pinball.reverb_time = 1.2f;
    pinball.reverb_mix = 14;
    pinball.delay_time = 0.125f;
    pinball.delay_mix = 26;
    pinball.delay_feedback = 36;
    // This is the only hand-written row with a pitch envelope; the next test counts exactly one.
    pinball.pitch_env = PitchEnvSpec{12, 0.001f, 0.03f, 0};
    pinball.arp = true;
    pinball.arp_octaves = 3;
    pinball.delay_taps = 3;
    pinball.arp_mode = "updn";
    pinball.arp_division = 11;
    EXPECT_EQ(find("Pinball").settings, pinball);

    // `find` returns by value, and binding a reference to a member of that temporary keeps the
    // whole temporary alive until the end of the test.
    const auto& orbit = find("Long Orbit").settings;
    // Guards the two slot accesses that follow. No other hand-written row has five slots, as the
    // length counts in the next test show.
    ASSERT_EQ(orbit.oscs.size(), 5u);
    EXPECT_EQ(orbit.oscs[3]->kind, OscKind(Super{0.7f, 0.55f}));
    EXPECT_EQ(orbit.oscs[4]->kind, OscKind(Super{0.4f, 0.4f}));
    EXPECT_EQ(orbit.lfo5_mod, (LfoModSpec{"osc4Detune", 0.008f, 0.25f}));
    const auto& chase = find("Dual Filter Chase").settings;
    EXPECT_EQ(chase.analog_model, std::optional<std::string_view>("sem"));
    EXPECT_EQ(chase.lfo4_mod, (LfoModSpec{"aCutoff", 0.15f, 30}));
    const auto& bell = find("Bell Choir").settings;
    // Index 7 is where Fm has to stand, so this row has eight slots. The two lists at the end hold
    // one ratio and one level for each of the six operators.
    EXPECT_EQ(bell.oscs[7]->kind, OscKind(Fm{4, 0.1f, 0.72f, {1, 2.76f, 1, 5.4f, 1, 3.5f}, {0.9f, 0.42f, 0.55f, 0.24f, 0.3f, 0.18f}}));
}

// Each setting over the hand-written rows: its values and how many rows hold them.
TEST(AuthoredTable, LiteralRowsMatchTheSettingFrequencies) {
    const auto rows = literal_rows();
    // 129 is the list of 176 without its 28 sound effects and the 19 presets from position 157 on.
    // Counts taken once per row below must add up to it.
    ASSERT_EQ(rows.size(), 129u);
    std::vector<std::size_t> lengths;
    // Some lists get one entry per row, others one per present oscillator, and the optional
    // settings one per row that has them. That decides which total a tally must reach: 129, 250 or
    // something smaller.
    std::vector<std::string_view> kinds, sources, modes, excites, filters, reverbs, fx, arp_modes, noise1, noise2, lfo4, lfo5;
    std::vector<int> octaves;
    std::vector<float> tunes, ratios, levels, widths, pans;
    for (const auto& spec : rows) {
        const auto& s = spec.settings;
        lengths.push_back(s.oscs.size());
        for (const auto& o : s.oscs) {
            // An empty slot is counted as "absent" and adds nothing to the per-oscillator lists.
            if (!o) {
                kinds.push_back("absent");
                continue;
            }
            // Fm is what remains after the other three kinds have been ruled out, so a new kind
            // would be counted as Fm until it gets a branch here.
            kinds.push_back(std::holds_alternative<Plain>(o->kind)     ? "Plain"
                            : std::holds_alternative<Super>(o->kind)   ? "Super"
                            : std::holds_alternative<Plucked>(o->kind) ? "Plucked"
                                                                       : "Fm");
            sources.push_back(o->source);
            modes.push_back(o->mode);
            octaves.push_back(o->octave);
            tunes.push_back(o->tune);
            ratios.push_back(o->ratio);
            levels.push_back(o->level);
            widths.push_back(o->width);
            pans.push_back(o->pan);
            if (const auto* p = std::get_if<Plucked>(&o->kind)) excites.push_back(p->excite);
        }
        filters.push_back(s.filter_kind);
        reverbs.push_back(s.reverb_type);
        arp_modes.push_back(s.arp_mode);
        // Indexed by the enum's numeric value, so the names must stay in the order of ModFxKind.
        // The prefix table further down depends on the same order.
        constexpr std::string_view fx_names[] = {"none", "chorus", "rotary", "tremolo", "flanger", "drive", "phaser"};
        fx.push_back(fx_names[static_cast<int>(s.mod_fx.kind)]);
        if (s.noise[0]) noise1.push_back(s.noise[0]->kind);
        if (s.noise[1]) noise2.push_back(s.noise[1]->kind);
        if (s.lfo4_mod) lfo4.push_back(s.lfo4_mod->dest);
        if (s.lfo5_mod) lfo5.push_back(s.lfo5_mod->dest);
    }
    // The lengths cover all 129 rows and add up to 352 slots: 20 * 1 + 67 * 2 + 20 * 3 + 6 * 4 + 5
    // + 11 * 7 + 4 * 8.
    EXPECT_EQ(tally(lengths), (std::map<std::size_t, int>{{1, 20}, {2, 67}, {3, 20}, {4, 6}, {5, 1}, {7, 11}, {8, 4}}));
    // These counts also make 352. Leaving out the 102 empty slots gives 250 oscillators, the total
    // that sources, modes, ratios, widths and pans each have to reach. The 11 plucked strings
    // match the 11 rows of seven slots, and the 4 Fm oscillators the 4 rows of eight.
    EXPECT_EQ(tally(kinds), (Counts{{"Plain", 229}, {"absent", 102}, {"Plucked", 11}, {"Super", 6}, {"Fm", 4}}));
    EXPECT_EQ(tally(sources), (Counts{{"saw", 111}, {"sine", 66}, {"triangle", 38}, {"square", 30}, {"wt:60", 1}, {"wt:310", 1},
                                      {"wt:210", 1}, {"wt:394", 1}, {"wt:150", 1}}));
    EXPECT_EQ(tally(modes), (Counts{{"freq", 248}, {"sync", 2}}));
    EXPECT_EQ(span_of(octaves), std::make_pair(-2, 3));
    EXPECT_EQ(std::count(octaves.begin(), octaves.end(), 0), 112);
    EXPECT_EQ(span_of(tunes), Range(-18, 22));
    EXPECT_EQ(std::count(tunes.begin(), tunes.end(), 0.0f), 175);
    // Exact float keys work because the values are copied from literals and not calculated; 7 and
    // 7.02 are counted apart.
    EXPECT_EQ(tally(ratios), (std::map<float, int>{{0.0f, 242}, {7.0f, 4}, {7.02f, 1}, {-12.0f, 1}, {11.0f, 2}}));
    EXPECT_EQ(span_of(levels), Range(0.08f, 0.95f));
    EXPECT_EQ(tally(widths), (std::map<float, int>{{64.0f, 242}, {20.0f, 3}, {32.0f, 2}, {40.0f, 2}, {84.0f, 1}}));
    EXPECT_EQ(tally(pans), (std::map<float, int>{{0.5f, 248}, {0.38f, 1}, {0.62f, 1}}));
    EXPECT_EQ(tally(excites), (Counts{{"guitar", 5}, {"glass", 3}, {"metal", 2}, {"piano", 1}}));
    EXPECT_EQ(tally(filters), (Counts{{"lpStn12", 42}, {"lpLdr24", 18}, {"lpFat24", 12}, {"lpLdr12", 12}, {"lpFat12", 10},
                                      {"vowel", 8}, {"bpStn12", 8}, {"bp3Ler", 6}, {"lp3Ler", 5}, {"semLpBpHp", 3},
                                      {"hpStn12", 3}, {"lpMs20", 2}}));
    EXPECT_EQ(tally(reverbs), (Counts{{"room", 48}, {"hall", 30}, {"shimmer", 30}, {"plate", 19}, {"chamber", 2}}));
    EXPECT_EQ(tally(fx), (Counts{{"none", 59}, {"chorus", 36}, {"drive", 15}, {"tremolo", 8}, {"rotary", 5}, {"phaser", 4},
                                 {"flanger", 2}}));
    // Counts the mode of every row, including those whose arpeggiator is off, so "up" at 116 far
    // exceeds the 21 rows that use one.
    EXPECT_EQ(tally(arp_modes), (Counts{{"up", 116}, {"updn", 4}, {"down", 2}, {"chord", 2}, {"random", 2}, {"upanddn", 2},
                                        {"randonce", 1}}));
    // The two noise tallies add up to 12 and 5, the same row counts that the noise level and pan
    // entries below expect.
    EXPECT_EQ(tally(noise1), (Counts{{"white", 3}, {"crackle", 3}, {"velvet", 2}, {"brown", 2}, {"pink", 1}, {"grey", 1}}));
    EXPECT_EQ(tally(noise2), (Counts{{"blue", 2}, {"white", 1}, {"violet", 1}, {"pink", 1}}));
    // The destinations add up to 14 for LFO 4 and 10 for LFO 5, matching the rate and amount
    // entries below.
    EXPECT_EQ(tally(lfo4), (Counts{{"dMorph", 4}, {"dReso", 2}, {"osc2Ratio", 2}, {"osc5Ratio", 1}, {"noise1Level", 1},
                                   {"scan", 1}, {"osc3Ratio", 1}, {"osc1Width", 1}, {"aCutoff", 1}}));
    EXPECT_EQ(tally(lfo5), (Counts{{"lfo2Rate", 3}, {"osc2Ratio", 1}, {"osc4Detune", 1}, {"lfo4Rate", 1}, {"dReso", 1},
                                   {"dMorph", 1}, {"ring", 1}, {"osc2Width", 1}}));

    // Settings held by a few rows: how many, and their extremes.
    struct Few {
        // Names the entry in failure messages, since the checks run in one loop and would
        // otherwise look alike.
        std::string_view what;
        int rows;
        Range range;
        // Returns nothing for a row that does not use the setting, which keeps that row out of
        // both the count and the range.
        std::function<std::optional<float>(const PresetSettings&)> value;
    };
    // Both arguments are evaluated before the call, even when `present` is false. That is why the
    // entries below test an optional again before reading through it; the 0 they pass in that case
    // is discarded.
    auto when = [](bool present, float v) { return present ? std::optional<float>(v) : std::nullopt; };
    // Three ways of deciding that a row uses a setting occur here. Optional settings count when
    // they hold a value, so a stereo spread of 0 is included. Plain numbers count when they differ
    // from 0, or from 64 for the level. Some follow another setting: delay mix and feedback count
    // only where there is a delay time, and the analog cutoff only where there is a model. Entries
    // with 129 rows apply to every row.
    const Few few[] = {
        {"particle mix", 12, {0.18f, 0.55f}, [&](const PresetSettings& s) { return when(s.particle.has_value(), s.particle ? s.particle->mix : 0); }},
        {"particle size", 12, {0.12f, 0.9f}, [&](const PresetSettings& s) { return when(s.particle.has_value(), s.particle ? s.particle->size : 0); }},
        {"particle density", 12, {0.35f, 0.95f}, [&](const PresetSettings& s) { return when(s.particle.has_value(), s.particle ? s.particle->density : 0); }},
        {"particle spread", 12, {0.6f, 1.0f}, [&](const PresetSettings& s) { return when(s.particle.has_value(), s.particle ? s.particle->spread : 0); }},
        {"particle pitch", 12, {0.42f, 0.7f}, [&](const PresetSettings& s) { return when(s.particle.has_value(), s.particle ? s.particle->pitch : 0); }},
        {"stereo spread", 13, {0.0f, 0.4f}, [](const PresetSettings& s) { return s.stereo_spread; }},
        {"noise 1 level", 12, {0.06f, 0.62f}, [&](const PresetSettings& s) { return when(s.noise[0].has_value(), s.noise[0] ? s.noise[0]->level : 0); }},
        {"noise 1 pan", 12, {0.3f, 0.6f}, [&](const PresetSettings& s) { return when(s.noise[0].has_value(), s.noise[0] ? s.noise[0]->pan : 0); }},
        {"noise 2 level", 5, {0.05f, 0.3f}, [&](const PresetSettings& s) { return when(s.noise[1].has_value(), s.noise[1] ? s.noise[1]->level : 0); }},
        {"noise 2 pan", 5, {0.5f, 0.7f}, [&](const PresetSettings& s) { return when(s.noise[1].has_value(), s.noise[1] ? s.noise[1]->pan : 0); }},
        {"fm index", 4, {1, 3}, [&](const PresetSettings& s) { return when(s.fm.has_value(), s.fm ? s.fm->index : 0); }},
        {"ring", 5, {0.18f, 0.9f}, [&](const PresetSettings& s) { return when(s.ring != 0, s.ring); }},
        {"env amount", 31, {16, 64}, [&](const PresetSettings& s) { return when(s.env_amount != 0, s.env_amount); }},
        {"morph", 4, {30, 64}, [&](const PresetSettings& s) { return when(s.morph != 0, s.morph); }},
        {"analog cutoff", 5, {70, 96}, [&](const PresetSettings& s) { return when(s.analog_model.has_value(), s.analog_cutoff); }},
        {"vibrato", 10, {0.1f, 0.3f}, [&](const PresetSettings& s) { return when(s.vibrato != 0, s.vibrato); }},
        {"filter lfo", 26, {10, 62}, [&](const PresetSettings& s) { return when(s.filter_lfo != 0, s.filter_lfo); }},
        {"filter lfo rate", 16, {0.033f, 4}, [&](const PresetSettings& s) { return when(s.filter_lfo_rate != 0, s.filter_lfo_rate); }},
        {"auto pan", 17, {0.3f, 0.7f}, [&](const PresetSettings& s) { return when(s.auto_pan != 0, s.auto_pan); }},
        {"auto pan rate", 10, {0.017f, 0.1f}, [&](const PresetSettings& s) { return when(s.auto_pan_rate != 0, s.auto_pan_rate); }},
        {"lfo4 rate", 14, {0.011f, 0.5f}, [&](const PresetSettings& s) { return when(s.lfo4_mod.has_value(), s.lfo4_mod ? s.lfo4_mod->rate : 0); }},
        {"lfo4 amount", 14, {0.07f, 90}, [&](const PresetSettings& s) { return when(s.lfo4_mod.has_value(), s.lfo4_mod ? s.lfo4_mod->amount : 0); }},
        {"lfo5 rate", 10, {0.008f, 0.031f}, [&](const PresetSettings& s) { return when(s.lfo5_mod.has_value(), s.lfo5_mod ? s.lfo5_mod->rate : 0); }},
        {"lfo5 amount", 10, {0.015f, 20}, [&](const PresetSettings& s) { return when(s.lfo5_mod.has_value(), s.lfo5_mod ? s.lfo5_mod->amount : 0); }},
        {"delay time", 76, {0.125f, 1.3f}, [&](const PresetSettings& s) { return when(s.delay_time != 0, s.delay_time); }},
        {"delay mix", 76, {10, 34}, [&](const PresetSettings& s) { return when(s.delay_time != 0, s.delay_mix); }},
        {"delay feedback", 76, {14, 62}, [&](const PresetSettings& s) { return when(s.delay_time != 0, s.delay_feedback); }},
        // Gain-staged: each row's level keeps its category's usual play within 3 dB of the limiter.
        {"level", 86, {7, 128}, [&](const PresetSettings& s) { return when(s.level != 64, s.level); }},
        {"cutoff", 129, {13, 118}, [](const PresetSettings& s) { return s.cutoff; }},
        {"resonance", 129, {2, 95}, [](const PresetSettings& s) { return s.resonance; }},
        {"attack", 129, {0.001f, 6}, [](const PresetSettings& s) { return s.amp_env.attack; }},
        {"decay", 129, {0.045f, 7}, [](const PresetSettings& s) { return s.amp_env.decay; }},
        {"sustain", 129, {0, 1}, [](const PresetSettings& s) { return s.amp_env.sustain; }},
        {"release", 129, {0.02f, 12}, [](const PresetSettings& s) { return s.amp_env.release; }},
        {"reverb time", 129, {0.5f, 20}, [](const PresetSettings& s) { return s.reverb_time; }},
        {"reverb mix", 129, {0, 60}, [](const PresetSettings& s) { return s.reverb_mix; }},
    };
    // Failed expectations do not end the loop, so one run reports every setting that has moved.
    for (const Few& f : few) {
        std::vector<float> values;
        for (const auto& spec : rows)
            if (auto v = f.value(spec.settings)) values.push_back(*v);
        EXPECT_EQ(static_cast<int>(values.size()), f.rows) << f.what;
        // Without this check an entry that no row matches would make span_of read from an empty
        // list.
        if (!values.empty()) {
            EXPECT_EQ(span_of(values), f.range) << f.what;
        }
    }

    // Parameters of the oscillator kinds and the modulation effects: their extremes.
    std::map<std::string, std::vector<float>> params;
    // Collects values under readable names such as "super mix" or "chorus a". A name comes into
    // being only when some row uses it, which the size comparison below relies on.
    for (const auto& spec : rows) {
        for (const auto& o : spec.settings.oscs) {
            if (!o) continue;
            if (const auto* s = std::get_if<Super>(&o->kind)) {
                params["super detune"].push_back(s->detune);
                params["super mix"].push_back(s->mix);
            } else if (const auto* p = std::get_if<Plucked>(&o->kind)) {
                params["damping"].push_back(p->damping);
                params["brightness"].push_back(p->brightness);
                params["string decay"].push_back(p->decay);
                params["dispersion"].push_back(p->dispersion);
            } else if (const auto* f = std::get_if<Fm>(&o->kind)) {
                // The algorithm is a whole number but is stored as float, so that it fits the same
                // map as the rest.
                params["fm algorithm"].push_back(f->algorithm);
                params["fm feedback"].push_back(f->feedback);
                params["fm decay"].push_back(f->decay);
            }
        }
        const ModFx& m = spec.settings.mod_fx;
        constexpr std::string_view prefix[] = {"", "chorus", "rotary", "tremolo", "flanger", "drive", "phaser"};
        const std::string_view name = prefix[static_cast<int>(m.kind)];
        // Neither kind has parameters to record: None has no effect, and the phaser runs on fixed
        // settings.
        if (m.kind == ModFxKind::None || m.kind == ModFxKind::Phaser) continue;
        for (const auto& [suffix, value] : {std::pair{" a", m.a}, std::pair{" b", m.b}, std::pair{" c", m.c}}) {
            // Tremolo and drive use only `a` and `b`, so their third value is skipped and no
            // "tremolo c" or "drive c" is expected. The suffix is wrapped in a string_view to
            // compare its text and not its address.
            if (std::string_view(suffix) == " c" && (m.kind == ModFxKind::Tremolo || m.kind == ModFxKind::Drive)) continue;
            params[std::string(name) + suffix].push_back(value);
        }
    }
    const std::map<std::string, Range> extremes = {
        {"super detune", {0.25f, 0.7f}}, {"super mix", {0.35f, 0.55f}}, {"damping", {0.2f, 0.9f}},
        {"brightness", {0.32f, 0.85f}}, {"string decay", {0.12f, 0.9f}}, {"dispersion", {0.1f, 0.6f}},
        {"fm algorithm", {4, 30}}, {"fm feedback", {0.05f, 0.55f}}, {"fm decay", {0.45f, 0.88f}},
        {"chorus a", {0.04f, 0.5f}}, {"chorus b", {16, 70}}, {"chorus c", {12, 55}}, {"drive a", {8, 44}}, {"drive b", {14, 62}},
        {"tremolo a", {0.18f, 8}}, {"tremolo b", {18, 70}}, {"rotary a", {22, 62}}, {"rotary b", {30, 55}}, {"rotary c", {30, 50}},
        {"flanger a", {0.2f, 0.3f}}, {"flanger b", {50, 60}}, {"flanger c", {34, 36}}};
    // Has to come before the loop, because params[what] adds a missing name and would make the
    // sizes agree. There are 22 names: nine for the oscillator kinds and thirteen for the effects.
    EXPECT_EQ(params.size(), extremes.size());
    for (const auto& [what, range] : extremes) EXPECT_EQ(span_of(params[what]), range) << what;
    // Three of the four Fm oscillators use algorithm 4, so the range of 4 to 30 alone would say
    // little about them.
    EXPECT_EQ(std::count(params["fm algorithm"].begin(), params["fm algorithm"].end(), 4.0f), 3);

    // Hands each row's settings to the predicate, so the lines below need not deal with the
    // preset's name or texts.
    auto count_rows = [&](auto&& pred) { return std::count_if(rows.begin(), rows.end(), [&](const PresetSpec& r) { return pred(r.settings); }); };
    EXPECT_EQ(count_rows([](const PresetSettings& s) { return s.amp_env.sustain == 0; }), 34);
    EXPECT_EQ(count_rows([](const PresetSettings& s) { return s.reverb_mix == 0; }), 8);
    EXPECT_EQ(count_rows([](const PresetSettings& s) { return s.arp; }), 21);
    EXPECT_EQ(count_rows([](const PresetSettings& s) { return s.mono; }), 19);
    EXPECT_EQ(count_rows([](const PresetSettings& s) { return s.pitch_env.has_value(); }), 1);
    EXPECT_EQ(count_rows([](const PresetSettings& s) { return s.seq_pattern.has_value(); }), 2);
    EXPECT_EQ(count_rows([](const PresetSettings& s) { return s.noise_decay[0] != 0 || s.noise_decay[1] != 0; }), 2);
    // The zero counts here and in the next two lines record settings that hand-written rows leave
    // at their defaults. The first row to use one of them fails here, and its count has to be
    // raised on purpose.
    EXPECT_EQ(count_rows([](const PresetSettings& s) { return s.filter_bypass || s.dry || s.invert_env || s.glide != 0; }), 0);
    EXPECT_EQ(count_rows([](const PresetSettings& s) { return s.filter_env || s.pitch_lfo || s.routes[0] || s.lfo_delay != 0; }), 0);
    EXPECT_EQ(count_rows([](const PresetSettings& s) { return s.velocity_env != 40 || s.trim_db != 0 || s.analog != 0 || s.analog_reso != 0; }), 0);
    std::vector<float> taps;
    std::vector<std::uint64_t> divisions;
    std::vector<int> octave_ranges, voices;
    std::vector<std::string_view> models;
    for (const auto& r : rows) {
        // Taken from every row, whether or not it has a delay or an arpeggiator, so the default
        // dominates: 115 rows have one tap although 76 use a delay.
        taps.push_back(r.settings.delay_taps);
        divisions.push_back(r.settings.arp_division);
        octave_ranges.push_back(r.settings.arp_octaves);
        voices.push_back(r.settings.voices);
        // Only rows with an analog model add an entry. The five models counted below match the
        // five rows expected for the analog cutoff.
        if (r.settings.analog_model) models.push_back(*r.settings.analog_model);
    }
    EXPECT_EQ(tally(taps), (std::map<float, int>{{1, 115}, {2, 3}, {3, 8}, {4, 3}}));
    EXPECT_EQ(tally(divisions), (std::map<std::uint64_t, int>{{9, 113}, {10, 10}, {11, 2}, {7, 1}, {8, 1}, {15, 1}, {16, 1}}));
    EXPECT_EQ(tally(octave_ranges), (std::map<int, int>{{1, 112}, {2, 8}, {3, 7}, {4, 2}}));
    // These are the voices the rows ask for, before spec_to_params raises long-release patches to
    // at least 12.
    EXPECT_EQ(tally(voices), (std::map<int, int>{{8, 116}, {2, 9}, {6, 2}, {4, 2}}));
    EXPECT_EQ(tally(models), (Counts{{"mini", 2}, {"arp", 1}, {"acid", 1}, {"sem", 1}}));
}

}  // namespace
}  // namespace tamberline::banks
