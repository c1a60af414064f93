// The text flat names: words checked with the engine's parsers, switches, step-value lists.
#include <gtest/gtest.h>

#include "engine/core/names.hpp"
#include "flat_test_support.hpp"

namespace tamberline::params {
namespace {

using namespace testing;

// Checks the text setter with the same kind of tables as the numeric names: a name and a word go
// in, and the written JSON shows which place changed and in what form the word was kept. The first
// test runs its cases in turn on one record, while the next two start each case from the default
// patch and cover stored spellings and refusals. The remaining tests take up what a single row
// cannot show: reading step-value lists, filling the tuning offsets, growing the noise list, and
// the on/off parser called on its own.
TEST(FlatTextParams, EveryNameSetsOnlyItsField) {
    // Oscillators 9 and 10 are other names for the two noise entries, so "osc9Kind" changes
    // /noise/0/kind, and there Source means the same as Kind. Most words are stored in small
    // letters, but wave and oscillator source texts stay as typed, and an LFO destination takes
    // the engine's spelling. Outer spaces are dropped for tuning, midiChannel, aFilterModel,
    // seqDirection and EnvLoop, while dFilterKind accepts them and keeps them. fxChorusOn comes
    // twice, so its second row has to switch off what the first switched on.
    const std::vector<TextChange> cases{
        {"lfo1Wave", "Saw Up", "/lfos/0/wave", "Saw Up"},
        {"lfo1Dest", "wave scan", "/lfos/0/dest", "Wave Scan"},
        {"lfo1TrigSync", "Single", "/lfos/0/trigSync", "single"},
        {"lfo1StepValues", "1, 2,3", "/lfos/0/stepValues", {1, 2, 3}},
        {"lfo5Wave", "", "/lfos/4/wave", ""},

        {"noise1Kind", "Pink", "/noise/0/kind", "pink"},
        {"noise1Source", "BROWN", "/noise/0/kind", "brown"},
        {"noise1EnvSource", "ENV2", "/noise/0/envSource", "env2"},
        {"noise2Kind", "violet", "/noise/1/kind", "violet"},
        {"osc9Kind", "Crackle", "/noise/0/kind", "crackle"},
        {"osc10Source", "Grey", "/noise/1/kind", "grey"},
        {"osc10EnvSource", "env1", "/noise/1/envSource", "env1"},

        {"osc1Source", "Saw", "/oscs/0/source", "Saw"},
        {"osc1Mode", "PW", "/oscs/0/mode", "pw"},
        {"osc1PitchMode", "Frequency", "/oscs/0/pitchMode", "frequency"},
        {"osc1EnvSource", "Env3", "/oscs/0/envSource", "env3"},
        {"osc1KsExcite", "Harp", "/oscs/0/ksExcite", "harp"},
        {"osc8Source", "wt:12", "/oscs/7/source", "wt:12"},

        {"env1EnvLoop", " INF ", "/envs/0/envLoop", "inf"},
        {"env1StageLoop", "DelayHold", "/envs/0/stageLoop", "delayhold"},
        {"env5EnvLoop", "+5", "/envs/4/envLoop", "+5"},

        {"arpOn", "on", "/arp/enabled", true},
        {"arpLatch", "TRUE", "/arp/latch", true},
        {"dFilterOn", "off", "/dfilter/on", false},
        {"aFilterOn", "0", "/afilter/on", false},
        {"fxChorusOn", "1", "/fx/chorusOn", true},
        {"fxFlangerOn", "On", "/fx/flangerOn", true},
        {"fxPhaserOn", "true", "/fx/phaserOn", true},
        {"fxDistOn", "1", "/fx/distOn", true},
        {"fxLofiOn", "1", "/fx/lofiOn", true},
        {"fxDelayOn", "1", "/fx/delayOn", true},
        {"fxReverbOn", "1", "/fx/reverbOn", true},
        {"fxRotaryOn", "1", "/fx/rotaryOn", true},
        {"fxTremoloOn", "1", "/fx/tremoloOn", true},
        {"fxVibratoOn", "1", "/fx/vibratoOn", true},
        {"fxEqOn", "1", "/fx/eqOn", true},
        {"fxWahOn", "1", "/fx/wahOn", true},
        {"fxChorusOn", "OFF", "/fx/chorusOn", false},

        {"tuning", " Just ", "/tuning", "just"},
        {"midiChannel", " 7 ", "/midiChannel", "7"},
        {"dFilterKind", " lpLdr24 ", "/dfilter/kind", " lpLdr24 "},
        {"dFilterDrivePos", "POST", "/dfilter/drivePos", "post"},
        {"aFilterModel", " Moog ", "/afilter/model", "moog"},
        {"seqDirection", " Pendulum ", "/seq/direction", "pendulum"},
        {"arpMode", "Chord", "/arp/mode", "chord"},
        {"arpOctaveMode", "ALT2", "/arp/octaveMode", "alt2"},
        {"fxReverbType", "Plate", "/fx/reverbType", "plate"},
        {"fxDelayPan", "Bounce", "/fx/delayPan", "bounce"},
        {"fxWahMode", "Manual", "/fx/wahMode", "manual"},
    };
    SynthParams params = default_synth_params();
    // The tuning case may change the word alone: if choosing "just" also filled in tuningCents,
    // the helper would report a change at another place.
    expect_changes_in_turn(params, cases);
}

// Each case gets a fresh patch, so several spellings of one field can be tried without one result
// leaking into the next.
TEST(FlatTextParams, WordsInTheirStoredForms) {
    // An LFO destination is matched without regard to case or spaces, so " Cut off " becomes
    // "Cutoff", and short forms such as "reso" are replaced by the full name. midiChannel is
    // checked as a number but kept as text, so "05" and "+5" are not turned into "5". dFilterKind
    // likewise ignores case when matching but stores what was typed. 2 and 50 are the two ends of
    // the EnvLoop counts.
    expect_changes(std::vector<TextChange>{
        {"lfo2Dest", "", "/lfos/1/dest", "Off"},
        {"lfo2Dest", "GAIN", "/lfos/1/dest", "Level"},
        {"lfo2Dest", "reso", "/lfos/1/dest", "Resonance"},
        {"lfo2Dest", " Cut off ", "/lfos/1/dest", "Cutoff"},
        {"midiChannel", "Omni", "/midiChannel", "omni"},
        {"midiChannel", "UNISON", "/midiChannel", "unison"},
        {"midiChannel", "+5", "/midiChannel", "+5"},
        {"midiChannel", "05", "/midiChannel", "05"},
        {"midiChannel", "16", "/midiChannel", "16"},
        {"dFilterKind", "LPLDR24", "/dfilter/kind", "LPLDR24"},
        {"dFilterKind", "vowel", "/dfilter/kind", "vowel"},
        {"tuning", "Equal", "/tuning", "equal"},
        {"tuning", "WERCKMEISTER", "/tuning", "werckmeister"},
        {"env3EnvLoop", "2", "/envs/2/envLoop", "2"},
        {"env3EnvLoop", "50", "/envs/2/envLoop", "50"},
        {"env3EnvLoop", "Off", "/envs/2/envLoop", "off"},
        {"osc2Source", " Any Text ", "/oscs/1/source", " Any Text "},
        {"fxWahMode", "AUTO", "/fx/wahMode", "auto"},
    });
}

// Each refusal must leave the default record unchanged, and the message is compared in full,
// including the spaces it repeats from the input.
TEST(FlatTextParams, RefusesNamesAndWordsWithTheirMessages) {
    // Switch messages quote the word in small letters but with its spaces, so "ON " is reported as
    // "on ". Words such as " pre" or " up" fail because these fields do not trim, unlike tuning.
    // Number 0 and a number past the end get different messages for LFOs, oscillators and
    // envelopes, while noise has one for both. "osc9Source" is judged as a noise colour, so "saw"
    // fails there although "osc1Source" takes it. Names of numeric settings, such as fxChorusRate
    // and seqOn, are unknown to this setter.
    expect_refusals(std::vector<TextRefusal>{
        {"fxChorusOn", " on", "expected on or off, got  on"},
        {"fxChorusOn", "ON ", "expected on or off, got on "},
        {"fxChorusOn", "Yes", "expected on or off, got yes"},
        {"arpOn", "", "expected on or off, got "},
        {"tuning", "equal temperament", "unknown tuning: equal temperament"},
        {"tuning", "", "unknown tuning: "},
        {"midiChannel", "0", "MIDI channel must be omni, unison or 1-16, not 0"},
        {"midiChannel", "17", "MIDI channel must be omni, unison or 1-16, not 17"},
        {"midiChannel", "abc", "MIDI channel must be omni, unison or 1-16, not abc"},
        {"midiChannel", "-1", "MIDI channel must be omni, unison or 1-16, not -1"},
        {"midiChannel", "+", "MIDI channel must be omni, unison or 1-16, not +"},
        {"dFilterKind", "lpLdr36", "unknown digital filter type: lpLdr36"},
        {"dFilterDrivePos", " pre", "drive position must be pre or post, not  pre"},
        {"aFilterModel", "", "unknown analog filter model: "},
        {"aFilterModel", "korg", "unknown analog filter model: korg"},
        {"seqDirection", "sideways", "unknown sequencer direction: sideways"},
        {"arpMode", " up", "unknown arp mode:  up"},
        {"arpOctaveMode", "down", "unknown arp octave mode: down"},
        {"fxReverbType", "cave", "unknown reverb type: cave"},
        {"fxDelayPan", "left", "unknown delay pan mode: left"},
        {"fxWahMode", "pedal", "unknown wah mode: pedal"},

        {"lfo1Dest", "filter", "unknown LFO destination: filter"},
        {"lfo1TrigSync", "mono", "unknown LFO trig sync: mono"},
        {"lfo1TrigSync", " poly", "unknown LFO trig sync:  poly"},
        {"lfo1Foo", "x", "unknown LFO text field: Foo"},
        {"lfo1Rate", "1", "unknown LFO text field: Rate"},
        {"lfo0Wave", "x", "LFO numbers start at 1"},
        {"lfo6Wave", "x", "no LFO 6"},

        {"noise0Kind", "pink", "noise oscillators are 1 and 2"},
        {"noise3Kind", "pink", "noise oscillators are 1 and 2"},
        {"noise1Kind", "red", "unknown noise colour: red"},
        {"osc9Source", "saw", "unknown noise colour: saw"},
        {"noise1EnvSource", "env4", "unknown oscillator ENV source: env4"},
        {"noise1Level", "1", "unknown noise oscillator field: Level"},
        {"osc10Mode", "pw", "unknown noise oscillator field: Mode"},

        {"osc0Source", "saw", "oscillator numbers start at 1"},
        {"osc11Source", "saw", "no oscillator 11"},
        {"osc1Mode", "square", "unknown oscillator mode: square"},
        {"osc1PitchMode", "cents", "unknown pitch mode: cents"},
        {"osc1EnvSource", "env4", "unknown oscillator ENV source: env4"},
        {"osc1Attack", "1", "unknown text parameter: osc1Attack"},
        {"osc1Level", "1", "unknown text parameter: osc1Level"},

        {"env1EnvLoop", "1", "Env Loop must be off, inf or 2-50, not 1"},
        {"env1EnvLoop", "51", "Env Loop must be off, inf or 2-50, not 51"},
        {"env1EnvLoop", "forever", "Env Loop must be off, inf or 2-50, not forever"},
        {"env1EnvLoop", "", "Env Loop must be off, inf or 2-50, not "},
        {"env1StageLoop", " delayhold", "unknown stage loop:  delayhold"},
        {"env1StageLoop", "attack", "unknown stage loop: attack"},
        {"env1Attack", "1", "unknown ENV text field: Attack"},
        {"env0EnvLoop", "off", "ENV numbers start at 1"},
        {"env6EnvLoop", "off", "no ENV 6"},

        {"Tuning", "just", "unknown text parameter: Tuning"},
        {"fxChorusRate", "1", "unknown text parameter: fxChorusRate"},
        {"fxchorusOn", "1", "unknown text parameter: fxchorusOn"},
        {"seqOn", "1", "unknown text parameter: seqOn"},
        {"env1", "off", "unknown text parameter: env1"},
        {"lfoWave", "x", "unknown text parameter: lfoWave"},
        {"", "x", "unknown text parameter: "},
    });
}

TEST(FlatTextParams, StepValuesAreReadUpToSixtyFourAndClamped) {
    std::string seventy;
    // Builds "1,2,3" and so on up to 70, with an "x" in place of 66. Reading must stop after 64
    // values, so the bad item is never looked at and the text is accepted.
    for (int i = 1; i <= 70; ++i) seventy += (i == 66 ? std::string("x") : std::to_string(i)) + (i < 70 ? "," : "");
    std::vector<float> first_64;
    for (int i = 1; i <= 64; ++i) first_64.push_back(static_cast<float>(i));
    // Each item is trimmed, may start with a plus, and is clamped to -128 to 128, so "500,-500"
    // gives 128 and -128. The braces around the expected values matter: {7} is a JSON list with
    // one entry, whereas a bare 7 would be a number and would not match.
    expect_changes(std::vector<TextChange>{
        {"lfo3StepValues", "500,-500", "/lfos/2/stepValues", {128, -128}},
        {"lfo3StepValues", " +1.5e1 ,-.5", "/lfos/2/stepValues", {15, -0.5}},
        {"lfo3StepValues", "7", "/lfos/2/stepValues", {7}},
        {"lfo3StepValues", seventy, "/lfos/2/stepValues", first_64},
    });
    SynthParams with_steps = default_synth_params();
    // Two values are already stored, so a refused text that had cleared or partly replaced the
    // list would be noticed.
    with_steps.lfos[2].stepValues = {1.0f, 2.0f};
    // The list is taken whole or not at all: "1, x " starts with a good number and still stores
    // nothing. An empty item counts as bad, including the one after a trailing comma. "1e999" and
    // "inf" are refused and not clamped to 128, and the message repeats the item with its spaces.
    expect_refusals(std::vector<TextRefusal>{
                        {"lfo3StepValues", "1,,2", "bad step value: "},
                        {"lfo3StepValues", "", "bad step value: "},
                        {"lfo3StepValues", "1,2,", "bad step value: "},
                        {"lfo3StepValues", "1, x ", "bad step value:  x "},
                        {"lfo3StepValues", "nan", "bad step value: nan"},
                        {"lfo3StepValues", "1,inf", "bad step value: inf"},
                        {"lfo3StepValues", "1e999", "bad step value: 1e999"},
                        {"lfo3StepValues", "+-1", "bad step value: +-1"},
                    },
                    with_steps);
}

// Choosing "custom" fills the offsets from the tuning in force just before it, so the order of the
// calls decides the result and the steps below build on one record.
TEST(FlatTextParams, CustomTuningStartsFromTheTuningItReplaces) {
    SynthParams params = default_synth_params();
    ASSERT_TRUE(apply_text_param(params, "tuning", "just"));
    // A named tuning is stored as a word alone. The offsets are still twelve zeros here, which
    // makes the copy made by the next call visible.
    EXPECT_EQ(params.tuningCents, std::vector<float>(12, 0.0f));
    ASSERT_TRUE(apply_text_param(params, "tuning", "Custom"));
    EXPECT_EQ(params.tuning, "custom");
    // The expected offsets come from the engine's own table, so this check follows the table if
    // its numbers change.
    const auto& just = engine::just_tuning();
    EXPECT_EQ(params.tuningCents, std::vector<float>(just.begin(), just.end()));

    // Custom over custom keeps the offsets as they are now.
    ASSERT_TRUE(apply_numeric_param(params, "tuningCent2", 42.0f));
    // Degree 2 now differs from the just table, so loading that table again would be noticed.
    const std::vector<float> edited = params.tuningCents;
    ASSERT_TRUE(apply_text_param(params, "tuning", "custom"));
    EXPECT_EQ(params.tuningCents, edited);

    // A named tuning leaves the offsets alone; custom after equal, or after an empty text, is zeros.
    ASSERT_TRUE(apply_text_param(params, "tuning", "equal"));
    EXPECT_EQ(params.tuningCents, edited);
    ASSERT_TRUE(apply_text_param(params, "tuning", "custom"));
    // The edit to degree 2 is gone: the tuning being replaced was "equal", whose offsets are all
    // zero, and they overwrite what was kept until now.
    EXPECT_EQ(params.tuningCents, std::vector<float>(12, 0.0f));
    params.tuning = "";
    // The fields are set directly here to get a state with one odd offset. Twelve zeros afterwards
    // prove that the list was replaced and not just padded.
    params.tuningCents = {5.0f};
    ASSERT_TRUE(apply_text_param(params, "tuning", " CUSTOM "));
    EXPECT_EQ(params.tuningCents, std::vector<float>(12, 0.0f));

    // A text that is no tuning name keeps the offsets.
    params.tuning = "mystery";
    params.tuningCents = {5.0f};
    ASSERT_TRUE(apply_text_param(params, "tuning", "custom"));
    // With no table to copy from, the list is left alone entirely and is not even extended to
    // twelve entries.
    EXPECT_EQ(params.tuningCents, std::vector<float>{5.0f});
}

// The noise number is checked first, then the list grows to two, and the field and its word are
// judged last. A refusal can therefore leave a longer list, just as with sequencer tracks.
TEST(FlatTextParams, NoiseListGrowsToTwoBeforeTheFieldIsTested) {
    SynthParams empty = default_synth_params();
    empty.noise.clear();

    SynthParams params = empty;
    ASSERT_TRUE(apply_text_param(params, "noise2EnvSource", "ENV2"));
    // An ASSERT, because the checks below read both entries.
    ASSERT_EQ(params.noise.size(), 2u);
    // Only the second entry was addressed, so the first must be an untouched default one.
    EXPECT_EQ(params.noise[0], default_noise_osc());
    EXPECT_EQ(params.noise[1].envSource, "env2");

    // One pair fails on its word and the other on its field name; in both the two default entries
    // stay behind after the error.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{{"noise1Kind", "red"}, {"osc9Tune", "1"}}) {
        params = empty;
        EXPECT_FALSE(apply_text_param(params, name, value)) << name;
        EXPECT_EQ(params.noise, std::vector<NoiseDto>(2, default_noise_osc())) << name;
    }
    // A number out of range is refused before any growth, so the list must still be empty.
    expect_refusals(std::vector<TextRefusal>{{"noise3Kind", "pink", "noise oscillators are 1 and 2"}}, empty);
}

// Calls the parser behind the switches directly. It ignores letter case but does not trim, so a
// caller that wants to allow spaces has to remove them first.
TEST(FlatTextParams, SwitchParserWords) {
    for (const char* on : {"1", "on", "ON", "On", "true", "TRUE", "True"}) EXPECT_EQ(parse_on_off(on), true) << on;
    for (const char* off : {"0", "off", "OFF", "false", "False"}) EXPECT_EQ(parse_on_off(off), false) << off;
    EXPECT_EQ(parse_on_off("YES").error(), "expected on or off, got yes");
    // Of the digits, just 0 and 1 are switch words; 2 is not read as "not zero" and so on.
    EXPECT_EQ(parse_on_off("2").error(), "expected on or off, got 2");
    EXPECT_EQ(parse_on_off(" off").error(), "expected on or off, got  off");
}

}  // namespace
}  // namespace tamberline::params
