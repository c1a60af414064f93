// The numeric flat names of the sequencer, the tuning degrees and the fixed global, filter,
// amplifier, particle, arpeggiator and effect names.
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "flat_test_support.hpp"

namespace tamberline::params {
namespace {

using namespace testing;

// Checks the numeric setter through tables that pair a flat name and a value with the JSON pointer
// it must change and the value stored there. The tables go to the shared helpers, which write the
// record to JSON before and after a call and fail on a change at another place. Accepted values
// run either in turn on one record or each on a fresh default patch, while refused ones must give
// an exact message and leave the record equal to its start. The last three tests call the setter
// directly, because they look at how the track, step and tuning lists are resized.
constexpr float inf = std::numeric_limits<float>::infinity();
// NaN appears below just in refusals, even for clamped fields such as voices, since no bound can
// be picked for it. Infinity is different: voices takes it and stores 16, while modIndex, which
// has no bound here, refuses it.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The 77 numeric effect names, and the bounds of those kept in a range.
const std::vector<std::string> fx_number_names{
    "fxChorusRate", "fxChorusDepth", "fxChorusOffset", "fxChorusFeedback", "fxChorusMix",
    "fxFlangerRate", "fxFlangerDepth", "fxFlangerOffset", "fxFlangerFeedback", "fxFlangerMix",
    "fxPhaserRate", "fxPhaserDepth", "fxPhaserOffset", "fxPhaserFeedback", "fxPhaserStages", "fxPhaserMix",
    "fxDistDrive", "fxDistTone", "fxDistAsym", "fxDistCurve", "fxDistOutput", "fxDistMix",
    "fxLofiBits", "fxLofiRate", "fxLofiTone", "fxLofiMix",
    "fxDelayTime", "fxDelayFeedback", "fxDelayWetTone", "fxDelayFeedbackTone", "fxDelayTaps", "fxDelayMix", "fxDelayPanSpeed",
    "fxReverbPredelay", "fxReverbTime", "fxReverbSize", "fxReverbDiffusion", "fxReverbDensity", "fxReverbErLevel",
    "fxReverbModDepth", "fxReverbModRate", "fxReverbWidth", "fxReverbTone", "fxReverbHiDamp", "fxReverbLoDamp", "fxReverbMix",
    "fxRotarySpeed", "fxRotaryCrossover", "fxRotaryDepth", "fxRotaryInertia", "fxRotarySpread", "fxRotaryMix",
    "fxTremoloRate", "fxTremoloDepth", "fxTremoloMix",
    "fxVibratoRate", "fxVibratoDepth", "fxVibratoMix",
    "fxWahRate", "fxWahDepth", "fxWahCutoff", "fxWahQ", "fxWahMix",
    "fxEqLowGain", "fxEqLowFreq", "fxEqP1Gain", "fxEqP1Freq", "fxEqP1Q", "fxEqP2Gain", "fxEqP2Freq", "fxEqP2Q",
    "fxEqP3Gain", "fxEqP3Freq", "fxEqP3Q", "fxEqHighGain", "fxEqHighFreq", "fxEqMix",
};

// A name missing from this map is expected to keep the sent number unchanged, so giving an effect
// field a range means adding it here too. At present that covers the fxEq names and
// fxDelayPanSpeed.
const std::map<std::string, std::pair<float, float>> fx_bounds{
    {"fxEqLowGain", {-24.0f, 24.0f}}, {"fxEqP1Gain", {-24.0f, 24.0f}},   {"fxEqP2Gain", {-24.0f, 24.0f}},
    {"fxEqP3Gain", {-24.0f, 24.0f}},  {"fxEqHighGain", {-24.0f, 24.0f}}, {"fxEqLowFreq", {20.0f, 1000.0f}},
    {"fxEqP1Freq", {20.0f, 8000.0f}}, {"fxEqP2Freq", {100.0f, 12000.0f}}, {"fxEqP3Freq", {500.0f, 16000.0f}},
    {"fxEqHighFreq", {1000.0f, 16000.0f}}, {"fxEqP1Q", {0.1f, 10.0f}},  {"fxEqP2Q", {0.1f, 10.0f}},
    {"fxEqP3Q", {0.1f, 10.0f}},       {"fxEqMix", {0.0f, 100.0f}},      {"fxDelayPanSpeed", {0.0f, 128.0f}},
};

// "fxReverbMix" sets "/fx/reverbMix".
std::string fx_pointer(const std::string& name) {
    // Drops the two letters "fx", so the name must be longer than that and go on with a capital:
    // "fxEqP1Q" leaves "EqP1Q".
    std::string key = name.substr(2);
    // Shifts an ASCII capital to its small letter and leaves the rest alone, giving "eqP1Q". A
    // first character that is not a capital would turn into some other character and the pointer
    // would match no field.
    key[0] = static_cast<char>(key[0] - 'A' + 'a');
    return "/fx/" + key;
}

// All cases share one record, so each is compared with the state the previous one left. The
// written default patch must already show the eight tracks, 64 steps and twelve tuning offsets,
// because a list that grew during a case would count as a change elsewhere.
TEST(FlatSectionNumbers, EveryNameSetsOnlyItsField) {
    // Numbers in names count from 1 and may carry a plus sign or leading zeros: "seqStep+2_01Note"
    // lands in track index 1, step index 0. Whole-number fields differ in how they drop a
    // fraction: seqDivision turns 3.5 into 4, but algorithm turns 2.7 into 2 and voices turns 3.9
    // into 3. bendRange stores the size of the number, so -12 becomes 12. The names without a
    // track number may change the whole track list, so their pointer is the list and null skips
    // the value check; the all-track test below checks the contents.
    std::vector<NumericChange> cases{
        {"seqOn", 1.0f, "/seq/enabled", true},
        {"seqLatch", 1.0f, "/seq/latch", true},
        {"seqSwing", 60.0f, "/seq/swing", 60.0f},
        {"seqDivision", 3.5f, "/seq/division", 4},
        {"seqTrack1On", 1.0f, "/seq/tracks/0/on", true},
        {"seqTrack8Length", 32.0f, "/seq/tracks/7/length", 32},
        {"seqStep1_1On", 1.0f, "/seq/tracks/0/steps/0/on", true},
        {"seqStep1_1Note", 2.5f, "/seq/tracks/0/steps/0/note", 2.5f},
        {"seqStep1_1Velocity", 0.5f, "/seq/tracks/0/steps/0/velocity", 0.5f},
        {"seqStep1_1Gate", 100.0f, "/seq/tracks/0/steps/0/gate", 100.0f},
        {"seqStep1_1Chance", 50.0f, "/seq/tracks/0/steps/0/chance", 50.0f},
        {"seqStep1_1Ratchet", 2.6f, "/seq/tracks/0/steps/0/ratchet", 2.6f},
        {"seqStep1_1Nudge", 10.0f, "/seq/tracks/0/steps/0/nudge", 10.0f},
        {"seqStep1_1Mod", -0.5f, "/seq/tracks/0/steps/0/modValue", -0.5f},
        {"seqStep8_64On", 1.0f, "/seq/tracks/7/steps/63/on", true},
        {"seqStep+2_01Note", -3.0f, "/seq/tracks/1/steps/0/note", -3.0f},
        {"seqGate", 100.0f, "/seq/tracks", nullptr},
        {"seqVelocity", 0.5f, "/seq/tracks", nullptr},
        {"seqChance", 50.0f, "/seq/tracks", nullptr},
        {"seqLength", 8.0f, "/seq/tracks", nullptr},
        {"tuningCent1", -30.0f, "/tuningCents/0", -30.0f},
        {"tuningCent12", 40.0f, "/tuningCents/11", 40.0f},
        {"tuningCent+3", 5.0f, "/tuningCents/2", 5.0f},

        {"algorithm", 2.7f, "/algorithm", 2},
        {"modIndex", 3.5f, "/modIndex", 3.5f},
        {"ringAmount", 0.4f, "/ringAmount", 0.4f},
        {"fmOn", 0.0f, "/fmOn", false},
        {"ringOn", 0.0f, "/ringOn", false},
        {"voices", 3.9f, "/voices", 3},
        {"mono", 1.0f, "/mono", true},
        {"glide", 2.0f, "/glide", 2.0f},
        {"mpe", 1.0f, "/mpe", true},
        {"bendRange", -12.0f, "/bendRange", 12.0f},
        {"globalPitch", -7.0f, "/globalPitch", -7.0f},
        {"tuningRoot", 2.5f, "/tuningRoot", 3},
        {"level", 100.0f, "/level", 100.0f},
        {"pan", -0.5f, "/pan", -0.5f},
        {"analog", 0.3f, "/analog", 0.3f},
        {"analogOn", 0.0f, "/analogOn", false},
        {"finalGain", 1.5f, "/finalGain", 1.5f},

        {"dFilterCutoff", 60.0f, "/dfilter/cutoff", 60.0f},
        {"dFilterReso", 30.0f, "/dfilter/reso", 30.0f},
        {"dFilterMorph", 20.0f, "/dfilter/morphDrive", 20.0f},
        {"dFilterEnvAmt", -20.0f, "/dfilter/envAmt", -20.0f},
        {"dFilterLfoAmt", 10.0f, "/dfilter/lfoAmt", 10.0f},
        {"dFilterKeytrack", 50.0f, "/dfilter/keytrack", 50.0f},
        {"dFilterLevel", 100.0f, "/dfilter/level", 100.0f},
        {"aFilterCutoff", 70.0f, "/afilter/cutoff", 70.0f},
        {"aFilterReso", 40.0f, "/afilter/reso", 40.0f},
        {"aFilterPreDrive", 32.0f, "/afilter/preDrive", 32.0f},
        {"aFilterEnvAmt", 20.0f, "/afilter/envAmt", 20.0f},
        {"aFilterLfoAmt", -10.0f, "/afilter/lfoAmt", -10.0f},
        {"aFilterKeytrack", -50.0f, "/afilter/keytrack", -50.0f},

        {"vcaOscsLevel", 100.0f, "/vca/oscsLevel", 100.0f},
        {"vcaLevel", 90.0f, "/vca/vcaLevel", 90.0f},
        {"vcaInitialLevel", 10.0f, "/vca/initialLevel", 10.0f},
        {"vcaLfo3Amount", 5.0f, "/vca/lfo3Amount", 5.0f},
        {"vcaVelocityEnv", -5.0f, "/vca/velocityEnv", -5.0f},
        {"vcaPolyat", 3.0f, "/vca/polyat", 3.0f},
        {"particleOn", 0.0f, "/particle/on", false},
        {"particleMix", 0.5f, "/particle/mix", 0.5f},
        {"particleSize", 0.1f, "/particle/size", 0.1f},
        {"particleDensity", 0.9f, "/particle/density", 0.9f},
        {"particleSpread", 0.2f, "/particle/spread", 0.2f},
        {"particlePitch", 0.8f, "/particle/pitch", 0.8f},

        {"arpDivision", 16.9f, "/arp/division", 16},
        {"arpOctaveRange", 1.5f, "/arp/octaveRange", 2},
        {"arpGate", 100.0f, "/arp/gate", 100.0f},
        {"arpLength", 40.0f, "/arp/length", 32},
        {"arpTempo", 90.0f, "/arp/tempo", 90.0f},
        {"arpSwing", 60.0f, "/arp/swing", 60.0f},
        {"arpRatchet", 3.0f, "/arp/ratchet", 3.0f},
        {"arpChance", 50.0f, "/arp/chance", 50.0f},
    };
    // Every effect number at a large value of each sign: unclamped ones keep it, the others
    // take their bound.
    for (float sent : {5000.0f, -5000.0f}) {
        // The full list runs with 5000 first and then with -5000, so in the second pass each field
        // has to move away from what the first pass stored.
        for (const auto& name : fx_number_names) {
            const auto bounds = fx_bounds.find(name);
            // Works out the expected value the way the setter should: fxReverbMix has no entry and
            // keeps 5000, fxEqLowGain becomes 24 and later -24. fxEqP1Freq reaches up to 8000, so
            // it keeps 5000 and falls to 20 for -5000.
            const float stored = bounds == fx_bounds.end() ? sent : std::clamp(sent, bounds->second.first, bounds->second.second);
            cases.push_back({name, sent, fx_pointer(name), stored});
        }
    }
    // The effect cases are generated from the list, so a name dropped from it would just mean
    // fewer cases and no failure. The fixed count catches that; change it together with the list.
    ASSERT_EQ(fx_number_names.size(), 77u);
    SynthParams params = default_synth_params();
    // Give a new case a value its field does not hold yet at that point in the sequence. The
    // helper compares the record after the call, so a repeated value looks the same whether or not
    // it was written.
    expect_changes_in_turn(params, cases);
}

// Each row is split by both_ends into two cases, one with the low input and one with the high
// input, and each case starts from a fresh default patch. The order of the rows therefore has no
// effect on the results.
TEST(FlatSectionNumbers, ClampsAndWholeNumbersAtBothEnds) {
    // Columns are name, pointer, low input, its result, high input, its result. In two fields the
    // results are not bounds. tuningRoot rounds and then wraps around twelve: -1 gives 11, 12.4
    // rounds to 12 and gives 0, -13 gives 11. bendRange takes the size first and then caps it at
    // 24, so both -30 and minus infinity give 24 while 0.5 stays. Rows with infinity show that a
    // clamped whole-number field takes its bound instead of refusing, and 16.5 shows a half being
    // rounded up to 17.
    expect_changes(both_ends({
        {"seqSwing", "/seq/swing", 0.0f, 25.0f, 100.0f, 75.0f},
        {"seqDivision", "/seq/division", -3.0f, 0, 16.5f, 17},
        {"seqDivision", "/seq/division", -inf, 0, inf, 17},
        {"seqTrack3Length", "/seq/tracks/2/length", 0.0f, 1, 16.5f, 17},
        {"seqTrack3Length", "/seq/tracks/2/length", 0.4f, 1, 100.0f, 64},
        {"seqTrack3Length", "/seq/tracks/2/length", -4.0f, 1, inf, 64},
        {"seqStep2_3Note", "/seq/tracks/1/steps/2/note", -30.0f, -24.0f, 30.0f, 24.0f},
        {"seqStep2_3Velocity", "/seq/tracks/1/steps/2/velocity", -1.0f, 0.0f, 2.0f, 1.0f},
        {"seqStep2_3Gate", "/seq/tracks/1/steps/2/gate", 0.0f, 5.0f, 200.0f, 150.0f},
        {"seqStep2_3Chance", "/seq/tracks/1/steps/2/chance", -1.0f, 0.0f, 200.0f, 100.0f},
        {"seqStep2_3Ratchet", "/seq/tracks/1/steps/2/ratchet", 0.0f, 1.0f, 9.0f, 4.0f},
        {"seqStep2_3Nudge", "/seq/tracks/1/steps/2/nudge", -1.0f, 0.0f, 99.0f, 50.0f},
        {"seqStep2_3Mod", "/seq/tracks/1/steps/2/modValue", -1.5f, -1.0f, 1.5f, 1.0f},
        {"tuningCent5", "/tuningCents/4", -150.0f, -100.0f, 150.0f, 100.0f},

        {"algorithm", "/algorithm", -5.0f, 0, 150.0f, 143},
        {"ringAmount", "/ringAmount", -1.0f, 0.0f, 2.0f, 1.0f},
        {"voices", "/voices", 0.0f, 1, 40.0f, 16},
        {"voices", "/voices", -inf, 1, inf, 16},
        {"glide", "/glide", -1.0f, 0.0f, 9.0f, 5.0f},
        {"bendRange", "/bendRange", -30.0f, 24.0f, 30.0f, 24.0f},
        {"bendRange", "/bendRange", -inf, 24.0f, 0.5f, 0.5f},
        {"globalPitch", "/globalPitch", -30.0f, -24.0f, 30.0f, 24.0f},
        {"tuningRoot", "/tuningRoot", -1.0f, 11, 12.4f, 0},
        {"tuningRoot", "/tuningRoot", -13.0f, 11, 13.0f, 1},
        {"level", "/level", -1.0f, 0.0f, 200.0f, 128.0f},
        {"analog", "/analog", -1.0f, 0.0f, 2.0f, 1.0f},
        {"finalGain", "/finalGain", -1.0f, 0.0f, 3.0f, 2.0f},

        {"dFilterCutoff", "/dfilter/cutoff", -1.0f, 0.0f, 200.0f, 128.0f},
        {"dFilterReso", "/dfilter/reso", -1.0f, 0.0f, 200.0f, 128.0f},
        {"dFilterMorph", "/dfilter/morphDrive", -1.0f, 0.0f, 200.0f, 128.0f},
        {"dFilterEnvAmt", "/dfilter/envAmt", -100.0f, -64.0f, 100.0f, 64.0f},
        {"dFilterLfoAmt", "/dfilter/lfoAmt", -100.0f, -64.0f, 100.0f, 64.0f},
        {"dFilterKeytrack", "/dfilter/keytrack", -300.0f, -200.0f, 300.0f, 200.0f},
        {"dFilterLevel", "/dfilter/level", -1.0f, 0.0f, 200.0f, 128.0f},
        {"aFilterCutoff", "/afilter/cutoff", -1.0f, 0.0f, 200.0f, 128.0f},
        {"aFilterReso", "/afilter/reso", -1.0f, 0.0f, 200.0f, 128.0f},
        {"aFilterPreDrive", "/afilter/preDrive", -1.0f, 0.0f, 200.0f, 128.0f},
        {"aFilterEnvAmt", "/afilter/envAmt", -100.0f, -64.0f, 100.0f, 64.0f},
        {"aFilterLfoAmt", "/afilter/lfoAmt", -100.0f, -64.0f, 100.0f, 64.0f},
        {"aFilterKeytrack", "/afilter/keytrack", -300.0f, -200.0f, 300.0f, 200.0f},

        {"vcaOscsLevel", "/vca/oscsLevel", -1.0f, 0.0f, 200.0f, 128.0f},
        {"vcaLevel", "/vca/vcaLevel", -1.0f, 0.0f, 200.0f, 128.0f},
        {"vcaInitialLevel", "/vca/initialLevel", -1.0f, 0.0f, 200.0f, 128.0f},
        {"vcaLfo3Amount", "/vca/lfo3Amount", -100.0f, -64.0f, 100.0f, 64.0f},
        {"vcaVelocityEnv", "/vca/velocityEnv", -100.0f, -64.0f, 100.0f, 64.0f},
        {"vcaPolyat", "/vca/polyat", -100.0f, -64.0f, 100.0f, 64.0f},
        {"particleMix", "/particle/mix", -1.0f, 0.0f, 2.0f, 1.0f},
        {"particleSize", "/particle/size", -1.0f, 0.0f, 2.0f, 1.0f},
        {"particleDensity", "/particle/density", -1.0f, 0.0f, 2.0f, 1.0f},
        {"particleSpread", "/particle/spread", -1.0f, 0.0f, 2.0f, 1.0f},
        {"particlePitch", "/particle/pitch", -1.0f, 0.0f, 2.0f, 1.0f},

        {"arpDivision", "/arp/division", -3.0f, 0, 40.0f, 17},
        {"arpOctaveRange", "/arp/octaveRange", 0.0f, 1, 9.0f, 6},
        {"arpGate", "/arp/gate", 0.0f, 5.0f, 200.0f, 150.0f},
        {"arpLength", "/arp/length", -2.0f, 0, 40.0f, 32},
        {"arpTempo", "/arp/tempo", 0.0f, 30.0f, 999.0f, 240.0f},
        {"arpSwing", "/arp/swing", 0.0f, 25.0f, 100.0f, 75.0f},
        {"arpRatchet", "/arp/ratchet", -1.0f, 0.0f, 200.0f, 127.0f},
        {"arpChance", "/arp/chance", -1.0f, 0.0f, 200.0f, 100.0f},
    }));
    // These inputs tell the rounding rules apart. 2.5 must give 3, which rounding halves to the
    // even number would not. -2.5 goes away from zero to -3 and wraps to 9, where rounding up to
    // -2 would give 10. arpDivision and algorithm cut the fraction instead, so 142.99 stays 142
    // and does not reach the top value 143. fxPhaserStages keeps its fraction although it sounds
    // like a count.
    expect_changes(std::vector<NumericChange>{
        {"tuningRoot", 2.5f, "/tuningRoot", 3},
        {"tuningRoot", -2.5f, "/tuningRoot", 9},
        {"arpLength", 2.5f, "/arp/length", 3},
        {"arpDivision", 16.9f, "/arp/division", 16},
        {"seqDivision", 2.5f, "/seq/division", 3},
        {"algorithm", 142.99f, "/algorithm", 142},
        {"fxPhaserStages", 4.5f, "/fx/phaserStages", 4.5f},
    });
}

// The helper compares the whole record with its start after each refusal. That works for an
// unknown field such as "seqTrack1Foo" because the default lists are already full; on shorter
// lists the same call leaves them grown, as the next test shows.
TEST(FlatSectionNumbers, RefusesNamesNumbersAndFieldsWithTheirMessages) {
    // The setter appends the number as text, so the cases add "inf", "-inf" or "nan" to this
    // prefix.
    const std::string not_finite = "value must be a finite number, not ";
    // The table fixes which message wins. "seqStep9_65On" has both numbers out of range and
    // reports the track. A name that does not split into number and field, or whose number is too
    // long to read, is an unknown parameter and not a range error. A minus sign is not read as
    // part of a number, unlike a plus. Step fields use the short "Mod", so "ModValue" is refused
    // even though the JSON key is modValue. Letter case counts, and names of text settings such as
    // arpMode or fxChorusOn are refused here.
    expect_refusals(std::vector<NumericRefusal>{
        {"seqTrack0On", 1.0f, "sequencer tracks are 1 to 8"},
        {"seqTrack9On", 1.0f, "sequencer tracks are 1 to 8"},
        {"seqTrack1Foo", 1.0f, "unknown sequencer track field: Foo"},
        {"seqTrack1", 1.0f, "unknown parameter: seqTrack1"},
        {"seqTrackOn", 1.0f, "unknown parameter: seqTrackOn"},
        {"seqTrack99999999999999999999On", 1.0f, "unknown parameter: seqTrack99999999999999999999On"},
        {"seqStep9_65On", 1.0f, "sequencer tracks are 1 to 8"},
        {"seqStep0_1On", 1.0f, "sequencer tracks are 1 to 8"},
        {"seqStep1_65On", 1.0f, "a track has 64 steps"},
        {"seqStep1_0On", 1.0f, "a track has 64 steps"},
        {"seqStep1_1Foo", 1.0f, "unknown sequencer step field: Foo"},
        {"seqStep1_1ModValue", 1.0f, "unknown sequencer step field: ModValue"},
        {"seqStep1_On", 1.0f, "unknown parameter: seqStep1_On"},
        {"seqStep_1On", 1.0f, "unknown parameter: seqStep_1On"},
        {"seqStep1_1", 1.0f, "unknown parameter: seqStep1_1"},
        {"seqStep1x_1On", 1.0f, "unknown parameter: seqStep1x_1On"},
        {"seqStep+_1On", 1.0f, "unknown parameter: seqStep+_1On"},
        {"seqStep1On", 1.0f, "unknown parameter: seqStep1On"},
        {"tuningCent0", 1.0f, "tuning degrees are 1-12"},
        {"tuningCent13", 1.0f, "tuning degrees are 1-12"},
        {"tuningCent-3", 1.0f, "unknown parameter: tuningCent-3"},
        {"tuningCent", 1.0f, "unknown parameter: tuningCent"},
        {"tuningCents", 1.0f, "unknown parameter: tuningCents"},
        {"tuningCent3a", 1.0f, "unknown parameter: tuningCent3a"},
        {"tuningCent+", 1.0f, "unknown parameter: tuningCent+"},
        {"tuning", 1.0f, "unknown parameter: tuning"},
        {"seqDirection", 1.0f, "unknown parameter: seqDirection"},
        {"arpMode", 1.0f, "unknown parameter: arpMode"},
        {"arpOn", 1.0f, "unknown parameter: arpOn"},
        {"dFilterOn", 1.0f, "unknown parameter: dFilterOn"},
        {"dfilterCutoff", 1.0f, "unknown parameter: dfilterCutoff"},
        {"fxChorusOn", 1.0f, "unknown parameter: fxChorusOn"},
        {"fxDelayPan", 1.0f, "unknown parameter: fxDelayPan"},
        {"fxchorusRate", 1.0f, "unknown parameter: fxchorusRate"},
        {"fxChorusRatex", 1.0f, "unknown parameter: fxChorusRatex"},
        {"fx", 1.0f, "unknown parameter: fx"},
        {"reverbMix", 1.0f, "unknown parameter: reverbMix"},
        {"Level", 1.0f, "unknown parameter: Level"},

        {"tuningRoot", inf, not_finite + "inf"},
        {"modIndex", inf, not_finite + "inf"},
        {"pan", -inf, not_finite + "-inf"},
        {"fxReverbMix", inf, not_finite + "inf"},
        {"seqOn", nan, not_finite + "nan"},
        {"seqStep1_1Note", nan, not_finite + "nan"},
        {"seqTrack1Length", nan, not_finite + "nan"},
        {"tuningCent1", nan, not_finite + "nan"},
        {"seqGate", nan, not_finite + "nan"},
        {"voices", nan, not_finite + "nan"},
        {"fxEqMix", nan, not_finite + "nan"},
    });
}

// Pins down the order inside the setter: track and step numbers are checked first, then the lists
// grow, and the field name is looked at last. An unknown field therefore returns an error and
// still leaves longer lists behind.
TEST(FlatSectionNumbers, TrackAndStepListsGrowBeforeTheFieldIsTested) {
    SynthParams short_lists = default_synth_params();
    // Three tracks without steps are short in both directions. The on flag is set so that a check
    // below can tell that growing kept an existing track.
    short_lists.seq.tracks.assign(3, SeqTrackDto{.on = true, .length = 4, .steps = {}});

    // Each part works on its own copy, so the growth from one call cannot hide what the next one
    // does.
    SynthParams params = short_lists;
    // expect_refusals cannot be used for this call, because it demands an unchanged record and
    // this refusal grows the lists.
    EXPECT_EQ(apply_numeric_param(params, "seqStep2_5Foo", 1.0f).error(), "unknown sequencer step field: Foo");
    // An ASSERT, since the loop below indexes up to track 7 and would run past the end of a
    // shorter list.
    ASSERT_EQ(params.seq.tracks.size(), 8u);
    // Just the addressed track receives its 64 steps; its neighbour stays empty.
    EXPECT_TRUE(params.seq.tracks[0].steps.empty());
    EXPECT_EQ(params.seq.tracks[1].steps, std::vector<SeqStepDto>(64));
    EXPECT_TRUE(params.seq.tracks[1].on);
    // Tracks 0 to 2 were there before, so the added ones start at index 3 and must equal a default
    // track.
    for (std::size_t t = 3; t < 8; ++t) EXPECT_EQ(params.seq.tracks[t], SeqTrackDto{}) << t;

    params = short_lists;
    // A track name needs no steps, so the track list grows to eight but the step lists stay as
    // they were.
    EXPECT_EQ(apply_numeric_param(params, "seqTrack1Foo", 1.0f).error(), "unknown sequencer track field: Foo");
    EXPECT_EQ(params.seq.tracks.size(), 8u);
    EXPECT_TRUE(params.seq.tracks[1].steps.empty());

    params = short_lists;
    // The highest step number on a track with no steps: the list must reach its full 64 before
    // index 63 can be written.
    ASSERT_TRUE(apply_numeric_param(params, "seqStep3_64Velocity", 0.25f));
    ASSERT_EQ(params.seq.tracks[2].steps.size(), 64u);
    // 0.25 has an exact binary form, so a plain equality is enough here.
    EXPECT_EQ(params.seq.tracks[2].steps[63].velocity, 0.25f);
    EXPECT_EQ(params.seq.tracks[2].steps[0], SeqStepDto{});

    // Refused numbers and values grow nothing.
    expect_refusals(std::vector<NumericRefusal>{{"seqTrack9On", 1.0f, "sequencer tracks are 1 to 8"},
                                                {"seqStep1_65On", 1.0f, "a track has 64 steps"},
                                                {"seqStep1_1Note", nan, "value must be a finite number, not nan"},
                                                {"seqLength", nan, "value must be a finite number, not nan"}},
                    short_lists);
}

// The names without a number reach all the tracks at once and fill up the lists on the way,
// whichever field they set.
TEST(FlatSectionNumbers, AllTrackNamesSetEveryStepOrTrack) {
    SynthParams params = default_synth_params();
    // With no tracks at all, one call has to build the eight tracks and their 64 steps before it
    // writes the gate.
    params.seq.tracks.clear();
    ASSERT_TRUE(apply_numeric_param(params, "seqGate", 200.0f));
    // The expected step is a default one with the gate at its upper bound, since 200 is clamped to
    // 150. Comparing whole tracks also shows that no other field was touched.
    SeqStepDto gated;
    gated.gate = 150.0f;
    EXPECT_EQ(params.seq.tracks, std::vector<SeqTrackDto>(8, SeqTrackDto{.steps = std::vector<SeqStepDto>(64, gated)}));

    // A longer track list keeps its length and every track gets 64 steps.
    params = default_synth_params();
    // Ten tracks are more than the usual eight and two steps are fewer than 64, so this start
    // shows that tracks are not cut while steps are still filled up.
    params.seq.tracks.assign(10, SeqTrackDto{.length = 3, .steps = std::vector<SeqStepDto>(2)});
    // 0 is raised to the shortest length, 1. The steps are extended as well, although a length is
    // stored on the track and not in them.
    ASSERT_TRUE(apply_numeric_param(params, "seqLength", 0.0f));
    ASSERT_EQ(params.seq.tracks.size(), 10u);
    for (const auto& track : params.seq.tracks) {
        EXPECT_EQ(track.length, 1u);
        EXPECT_EQ(track.steps, std::vector<SeqStepDto>(64));
    }
    // The three calls build on each other, and the loop below then checks that no later call undid
    // an earlier one: -1 becomes 0, 250 becomes 100 and 99 becomes 64.
    ASSERT_TRUE(apply_numeric_param(params, "seqVelocity", -1.0f));
    ASSERT_TRUE(apply_numeric_param(params, "seqChance", 250.0f));
    ASSERT_TRUE(apply_numeric_param(params, "seqLength", 99.0f));
    for (const auto& track : params.seq.tracks) {
        EXPECT_EQ(track.length, 64u);
        for (const auto& step : track.steps) {
            EXPECT_EQ(step.velocity, 0.0f);
            EXPECT_EQ(step.chance, 100.0f);
        }
    }
}

// Setting one degree brings the offset list to exactly twelve entries, by cutting or by padding
// with zeros, and keeps the entries that fit.
TEST(FlatSectionNumbers, TuningDegreesMakeTheListTwelveLong) {
    SynthParams params = default_synth_params();
    // Fifteen equal offsets: the last three must go, and the 7s in places 2 to 12 show that the
    // rest was kept and not reset.
    params.tuningCents.assign(15, 7.0f);
    ASSERT_TRUE(apply_numeric_param(params, "tuningCent1", 3.0f));
    std::vector<float> expected(12, 7.0f);
    expected[0] = 3.0f;
    EXPECT_EQ(params.tuningCents, expected);

    // From an empty list, setting degree 12 must first add eleven zeros before it, so that -5
    // lands at index 11.
    params.tuningCents.clear();
    ASSERT_TRUE(apply_numeric_param(params, "tuningCent12", -5.0f));
    expected.assign(12, 0.0f);
    expected[11] = -5.0f;
    EXPECT_EQ(params.tuningCents, expected);

    SynthParams short_list = default_synth_params();
    // A single entry makes a resize visible. The degree number has to be checked before the list
    // is touched, or the refused call would leave twelve entries.
    short_list.tuningCents = {1.0f};
    expect_refusals(std::vector<NumericRefusal>{{"tuningCent13", 1.0f, "tuning degrees are 1-12"}}, short_list);
}

}  // namespace
}  // namespace tamberline::params
