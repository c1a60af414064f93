/*
 * Checks the JSON forms of the oscillator and noise records and of lists of them. Text goes
 * through the readers by way of read_ok or expect_read_errors, and value_text gives the written
 * form. The two records treat absent keys differently: OscDto has five required keys and reader
 * defaults that partly differ from default_osc, while NoiseDto requires none and falls back on
 * default_noise_osc. In both, a given env object is completed from default_env.
 */
#include <gtest/gtest.h>

#include <limits>

#include "params/noise.hpp"
#include "params/oscillator.hpp"
#include "record_test_support.hpp"

namespace tamberline::params {
namespace {

using namespace testing;

// The five keys that OscDto cannot do without; leaving one out is a "missing field" error.
constexpr const char* required_keys = R"("source":"saw","octave":0,"tune":0,"ratio":0,"level":1)";

// The text in more must be empty or start with a comma, since it directly follows the last
// required member.
std::string osc_object(const std::string& more) { return std::string("{") + required_keys + more + "}"; }

TEST(OscDto, DefaultTextListsEveryKeyInOrder) {
    EXPECT_EQ(value_text(default_osc()),
              R"({"source":"sine","wtName":"","octave":0,"tune":0.0,"ratio":0.0,"level":0.0,"on":true,"pan":0.5,)"
              R"("mode":"freq","width":64.0,"pitchMode":"semitone","invert":false,"phase":0.0,"feedback":0.0,)"
              R"("keytrack":100.0,"initialLevel":128.0,"envLevel":0.0,"envSource":"self","velocity":0.0,"polyat":0.0,)"
              R"("env":{"delay":0.0,"attack":0.005,"hold":0.0,"decay":0.1,"sustain":0.7,"release":0.2,"attackCurve":0.0,)"
              R"("decayCurve":0.0,"releaseCurve":0.0,"quantize":0.0,"legato":false,"reset":false,"freerun":false,)"
              R"("invert":false,"envLoop":"off","stageLoop":"delayAttack","level":128.0,"velCurve":0.0,"velEnv":0.0},)"
              R"("superDetune":0.5,"superMix":0.6,"ksDamping":0.3,"ksBrightness":0.5,"ksDispersion":0.3,"ksDecay":0.5,)"
              R"("ksExcite":"guitar","dx7Algorithm":0.0,"dx7Feedback":0.3,"dx7Ratios":[1.0,1.0,1.0,1.0,1.0,1.0],)"
              R"("dx7Levels":[0.8,0.8,0.8,0.8,0.8,0.8],"dx7Decay":0.5})");
}

// A missing key reads as the reader's own value, which is not default_osc's for six fields.
TEST(OscDto, MissingKeysTakeTheReadersValuesNotTheDefaultRecords) {
    OscDto expected = default_osc();
    // source and level differ from default_osc because osc_object supplies them, not because of a
    // reader default.
    expected.source = "saw";
    expected.level = 1.0f;
    // The written default is 0.5 here, yet an absent key reads as 64, so dropping keys that equal
    // default_osc from saved text would change the record.
    expected.superDetune = 64.0f;
    expected.superMix = 0.3f;
    expected.ksBrightness = 64.0f;
    expected.ksDecay = 64.0f;
    expected.dx7Decay = 64.0f;
    expected.env = default_env();
    EXPECT_EQ(read_ok(osc_from_json, osc_object("")), expected);
    // Key names are case-sensitive: "Source" is an unknown key, skipped with its value, and does
    // not replace "saw".
    EXPECT_EQ(read_ok(osc_from_json, osc_object(R"(,"Source":"x","other":{"a":null},"zz":null)")), expected);
    // By position, wtName stands between source and octave, so it has to be given to reach the
    // required fields behind it. Six elements are the least that can be read.
    EXPECT_EQ(read_ok(osc_from_json, R"(["saw","",0,0,0,1])"), expected);
}

// superSpread is read into superDetune and superMangle into superMix. Giving a field under both of
// its names counts as a duplicate.
TEST(OscDto, AliasesFillTheirFields) {
    auto osc = read_ok(osc_from_json, osc_object(R"(,"superSpread":0.25,"superMangle":0.75)"));
    EXPECT_EQ(osc.superDetune, 0.25f);
    EXPECT_EQ(osc.superMix, 0.75f);
}

// The reader checks types, not meaning: unknown words, an octave of 100 and a fractional
// dx7Algorithm all pass. The dx7 lists keep the length given, here 3 and 0 instead of the default
// 6, so code that uses them cannot count on six entries.
TEST(OscDto, ValuesAreStoredUnchanged) {
    auto osc = read_ok(osc_from_json, R"({"source":"?","octave":-7,"tune":3,"ratio":0,"level":-1,"pan":5,)"
                                      R"("dx7Algorithm":5.7,"dx7Ratios":[1,2,3],"dx7Levels":[],"mode":"nonsense"})");
    EXPECT_EQ(osc.octave, -7);
    EXPECT_EQ(osc.tune, 3.0f);
    EXPECT_EQ(osc.level, -1.0f);
    EXPECT_EQ(osc.pan, 5.0f);
    EXPECT_EQ(osc.dx7Algorithm, 5.7f);
    EXPECT_EQ(osc.dx7Ratios, (std::vector<float>{1, 2, 3}));
    EXPECT_TRUE(osc.dx7Levels.empty());
    EXPECT_EQ(osc.mode, "nonsense");
    EXPECT_EQ(read_ok(osc_from_json, R"({"source":"","octave":100,"tune":0,"ratio":0,"level":0})").octave, 100);
    // Beyond the f32 range: the largest finite value, so the record can be written and read again.
    EXPECT_EQ(read_ok(osc_from_json, osc_object(R"(,"width":1e39)")).width, std::numeric_limits<float>::max());
}

TEST(OscDto, ReadErrors) {
    // Given values are read before absent keys are reported: {"pan":"x","octave":0} fails on the
    // type of pan, not on the missing source. Absent required keys are then named in record order.
    // A field given under both its names is reported as a duplicate rather than for the wrong type
    // of "x". In array form the length in the message is the position of the first required
    // element not found: ["saw"] gives 2, because wtName at position 1 may be absent but octave at
    // 2 may not.
    expect_read_errors(
        osc_from_json,
        {
            {"{}", "missing field `source`"},
            {R"({"source":"saw"})", "missing field `octave`"},
            {R"({"source":"saw","octave":0,"ratio":0})", "missing field `tune`"},
            {R"({"source":"saw","octave":0,"tune":0,"ratio":0})", "missing field `level`"},
            {R"({"Source":"saw","octave":0,"tune":0,"ratio":0,"level":1})", "missing field `source`"},
            {osc_object(R"(,"superDetune":1,"superSpread":"x")"), "duplicate field `superDetune`"},
            {osc_object(R"(,"superMix":"x","superMangle":1)"), "duplicate field `superMix`"},
            {R"({"source":"saw","octave":2.0,"tune":0,"ratio":0,"level":1})", "invalid type: floating point `2.0`, expected i32"},
            {R"({"source":"saw","octave":3000000000,"tune":0,"ratio":0,"level":1})",
             "invalid value: integer `3000000000`, expected i32"},
            {osc_object(R"(,"on":1)"), "invalid type: integer `1`, expected a boolean"},
            {osc_object(R"(,"wtName":null)"), "invalid type: null, expected a string"},
            {osc_object(R"(,"pan":null)"), "invalid type: null, expected f32"},
            {osc_object(R"(,"dx7Ratios":["a"])"), R"(invalid type: string "a", expected f32)"},
            {osc_object(R"(,"dx7Levels":5)"), "invalid type: integer `5`, expected a sequence"},
            {osc_object(R"(,"env":null)"), "invalid type: null, expected struct EnvDto"},
            {osc_object(R"(,"env":{"attack":"x"})"), R"(invalid type: string "x", expected f32)"},
            {R"({"pan":"x","octave":0})", R"(invalid type: string "x", expected f32)"},
            {"[]", "invalid length 0, expected struct OscDto with 33 elements"},
            {R"(["saw"])", "invalid length 2, expected struct OscDto with 33 elements"},
            {R"(["saw","",0,0,0])", "invalid length 5, expected struct OscDto with 33 elements"},
            {R"(["saw","",0,0,0,1,null])", "invalid type: null, expected a boolean"},
            {R"("saw")", R"(invalid type: string "saw", expected struct OscDto)"},
            {"3", "invalid type: integer `3`, expected struct OscDto"},
            {"true", "invalid type: boolean `true`, expected struct OscDto"},
            {"null", "invalid type: null, expected struct OscDto"},
        });
    // 34 elements: the surplus is reported after the first 33 were read.
    expect_read_errors(osc_from_json, {{one_element_too_many(default_osc()), "invalid length 34, expected fewer elements in array"}});
    // An element's error comes out of the list reader unchanged, without the element's position,
    // and one bad element fails the whole list.
    expect_read_errors(osc_list_from_json, {
                                               {"{}", "invalid type: map, expected a sequence"},
                                               {"[" + osc_object("") + ",{}]", "missing field `source`"},
                                           });
    EXPECT_TRUE(read_ok(osc_list_from_json, "[]").empty());
}

// The env written here is the noise record's own, with attack 0.005 and sustain 0.7; it is not
// default_env.
TEST(NoiseDto, DefaultTextListsEveryKeyInOrder) {
    EXPECT_EQ(value_text(default_noise_osc()),
              R"({"on":false,"kind":"white","level":0.0,"pan":0.5,"invert":false,"initialLevel":128.0,"envLevel":0.0,)"
              R"("envSource":"self","velocity":0.0,"polyat":0.0,"env":{"delay":0.0,"attack":0.005,"hold":0.0,)"
              R"("decay":0.1,"sustain":0.7,"release":0.2,"attackCurve":0.0,"decayCurve":0.0,"releaseCurve":0.0,)"
              R"("quantize":0.0,"legato":false,"reset":false,"freerun":false,"invert":false,"envLoop":"off",)"
              R"("stageLoop":"delayAttack","level":128.0,"velCurve":0.0,"velEnv":0.0}})");
    // The default list holds two equal records.
    EXPECT_EQ(default_noise_list(), std::vector<NoiseDto>(2, default_noise_osc()));
}

TEST(NoiseDto, MissingKeysTakeTheDefaultRecordButAGivenEnvIsCompletedByTheEnvelopeReader) {
    // An empty object is a complete noise record, as no key is required.
    EXPECT_EQ(read_ok(noise_list_from_json, R"([{}])"), std::vector<NoiseDto>{default_noise_osc()});
    NoiseDto on = default_noise_osc();
    on.on = true;
    EXPECT_EQ(read_ok(noise_from_json, R"({"on":true,"colour":"red"})"), on);
    on.kind = "pink";
    // By position, true fills on and "pink" fills kind; the nine fields after them keep their
    // defaults.
    EXPECT_EQ(read_ok(noise_from_json, R"([true,"pink"])"), on);

    // An env that is present but empty differs from an absent one. {"env":{}} goes through the
    // envelope reader and gets attack 0.01 from default_env, while {} keeps the 0.005 of
    // default_noise_osc.
    const NoiseDto with_empty_env = read_ok(noise_from_json, R"({"env":{}})");
    EXPECT_EQ(with_empty_env.env, default_env());
    EXPECT_EQ(with_empty_env.env.attack, 0.01f);
    const NoiseDto without_env = read_ok(noise_from_json, "{}");
    EXPECT_EQ(without_env.env.attack, 0.005f);
    EXPECT_EQ(without_env.env.sustain, 0.7f);
}

TEST(NoiseDto, ReadErrors) {
    // A noise record has 11 fields. Twelve times false fails at the second element, where kind
    // wants a string, before the surplus is noticed; twelve elements with fitting types get as far
    // as the length error.
    expect_read_errors(noise_list_from_json,
                       {
                           {R"([{"level":"x"}])", R"(invalid type: string "x", expected f32)"},
                           {R"([{}, {"on":null}])", "invalid type: null, expected a boolean"},
                           {R"([{"kind":1}])", "invalid type: integer `1`, expected a string"},
                           {R"([{"env":null}])", "invalid type: null, expected struct EnvDto"},
                           {R"([{"env":3}])", "invalid type: integer `3`, expected struct EnvDto"},
                           {"[5]", "invalid type: integer `5`, expected struct NoiseDto"},
                           {"[" + repeated("false", 12) + "]", "invalid type: boolean `false`, expected a string"},
                           {R"([[true,"pink",0,0.5,false,128,0,"self",0,0,{},1]])",
                            "invalid length 12, expected fewer elements in array"},
                           {"{}", "invalid type: map, expected a sequence"},
                           {R"("noise")", R"(invalid type: string "noise", expected a sequence)"},
                       });
    // An empty list stays empty and is not filled up with the two records of default_noise_list.
    EXPECT_TRUE(read_ok(noise_list_from_json, "[]").empty());
}

}  // namespace
}  // namespace tamberline::params
