/*
 * Checks the whole synth record from written text back to an equal record. A golden file fixes the
 * init patch byte for byte, and a second record with every leaf altered shows that no field is
 * dropped, defaulted or swapped on the way. The remaining tests cover partial documents, array
 * forms, error messages, repeated keys and numbers that JSON or f32 cannot hold. The altered
 * record is derived from the init patch's own text, so a newly written field joins these checks
 * without a change here.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include "params/synth_params.hpp"
#include "record_test_support.hpp"

namespace tamberline::params {
namespace {

using namespace testing;
using nlohmann::ordered_json;

// The environment variable wins over the directory compiled in, so a built test can run against
// another source tree. Binary mode keeps the bytes exact for the golden comparison. A file that
// cannot be opened gives an empty text, not an error.
std::string fixture(const char* name) {
    const char* root = std::getenv("TAMBERLINE_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : TAMBERLINE_SOURCE_DIR) + "/params/tests/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SynthParams, InitPatchTextIsTheGoldenText) {
    const std::string golden = fixture("init_patch.json");
    // Stops here when the fixture was not found; otherwise the comparison below would print the
    // whole patch as a difference.
    ASSERT_FALSE(golden.empty());
    const std::string text = write_synth_params_json(default_synth_params());
    // Compares every byte, so even a line end added to the fixture by an editor fails the test.
    EXPECT_EQ(text, golden);
    EXPECT_TRUE(text.starts_with(R"({"mods":[{"source":"env2","dest":"cutoff","amount":40.0},{"source":"modwheel","dest":"lfo1Rate","amount":8.0})"));
    EXPECT_NE(text.find(R"("tuningRoot":0,"tuningCents":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0],"level":64.0,)"),
              std::string::npos);
    EXPECT_EQ(read_ok(params_from_json, golden), default_synth_params());
}

TEST(SynthParams, InitPatchSoundsOnlyTheFirstTwoOscillators) {
    const SynthParams p = default_synth_params();
    ASSERT_EQ(p.oscs.size(), 8u);
    EXPECT_TRUE(p.oscs[0].on && p.oscs[1].on);
    for (std::size_t i = 2; i < 8; ++i) EXPECT_FALSE(p.oscs[i].on) << i;
    // A single default oscillator is on, so oscillators 3 to 8 of the init patch are not plain
    // copies of default_osc().
    EXPECT_TRUE(default_osc().on);
    EXPECT_EQ(p.noise, default_noise_list());
    // The first LFO already points at the cutoff but has no effect there until its amount is
    // raised from 0.
    EXPECT_EQ(p.lfos[0].dest, "cutoff");
    EXPECT_EQ(p.lfos[0].amount, 0.0f);
    EXPECT_EQ(p.envs[1].sustain, 0.0f);
    EXPECT_EQ(p.envs[2], default_env());
}

// Every leaf of a written document with its path, in written order.
void collect_leaves(const ordered_json& value, const std::string& path, std::vector<std::pair<std::string, ordered_json>>& out) {
    // Only scalars are recorded, with paths such as ".oscs[0].on". An empty object or array leaves
    // no entry.
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) collect_leaves(member, path + "." + key, out);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) collect_leaves(value[i], path + "[" + std::to_string(i) + "]", out);
    } else {
        out.emplace_back(path, value);
    }
}

std::vector<std::pair<std::string, ordered_json>> leaves_of(const std::string& text) {
    std::vector<std::pair<std::string, ordered_json>> out;
    // Parsing into ordered_json keeps the written key order, so two texts of the same record can
    // be compared index by index.
    collect_leaves(ordered_json::parse(text), "", out);
    return out;
}

// Every leaf turned into a different value of the same kind.
ordered_json changed(const ordered_json& value) {
    if (value.is_object()) {
        ordered_json out = ordered_json::object();
        for (const auto& [key, member] : value.items()) out[key] = changed(member);
        return out;
    }
    if (value.is_array()) {
        ordered_json out = ordered_json::array();
        for (const auto& element : value) out.push_back(changed(element));
        return out;
    }
    if (value.is_boolean()) return !value.get<bool>();
    // The suffix holds a quote, a backslash, a tab, a two-byte UTF-8 letter and a slash, so every
    // text field also goes through escaping and back.
    if (value.is_string()) return value.get<std::string>() + "\"\\\t\xc3\xa9/";
    // The parser marks non-negative integers as unsigned, so division 10 becomes 11 and stays an
    // integer. A negative integer would fall through unchanged and be reported by the test that
    // wants every leaf to differ.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() + 1;
    // Moves 0.0 to -0.25 and 40.0 to -60.25. Only -0.1 would map to itself, so a default of -0.1
    // would need another formula.
    if (value.is_number_float()) return -1.5 * value.get<double>() - 0.25;
    return value;
}

bool same_leaf(const ordered_json& a, const ordered_json& b) {
    if (a.is_number() && b.is_number() && (a.is_number_float() || b.is_number_float()))
        return static_cast<float>(a.get<double>()) == static_cast<float>(b.get<double>());
    return a == b;
}

// Goes through the reader, so a key the reader ignored would keep its init value here. The next
// test looks for just that.
SynthParams every_field_changed() {
    const std::string text = changed(ordered_json::parse(write_synth_params_json(default_synth_params()))).dump();
    return read_ok(params_from_json, text);
}

TEST(SynthParams, RecordWithEveryFieldChangedWritesAndReadsBack) {
    const std::string init_text = write_synth_params_json(default_synth_params());
    const SynthParams p = every_field_changed();
    const std::string text = write_synth_params_json(p);

    // The record really differs in every field, and each field carries the value of its own key.
    const auto init_leaves = leaves_of(init_text);
    const auto leaves = leaves_of(text);
    // These leaves never pass through the record, which makes them an independent statement of
    // what each key should hold.
    const auto wanted = leaves_of(changed(ordered_json::parse(init_text)).dump());
    // The loop indexes three lists by one counter, so their sizes must agree before it starts.
    ASSERT_EQ(leaves.size(), init_leaves.size());
    ASSERT_EQ(leaves.size(), wanted.size());
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        ASSERT_EQ(leaves[i].first, init_leaves[i].first);
        // A field that was not read, or not written from the record, still shows its init value
        // and fails here.
        EXPECT_FALSE(same_leaf(leaves[i].second, init_leaves[i].second)) << leaves[i].first;
        // Catches two fields that were exchanged: both would differ from the init patch, but each
        // would carry the value meant for the other.
        EXPECT_TRUE(same_leaf(leaves[i].second, wanted[i].second)) << leaves[i].first;
    }

    EXPECT_EQ(read_ok(params_from_json, text), p);
    // The same text once more through the entry point that takes raw text instead of a parsed
    // tree.
    EXPECT_EQ(params_from_json_text(text), p);
}

TEST(SynthParams, ArrayFormOfEverySubRecordReadsToTheSameRecord) {
    // The changed record is needed here: with the init patch, an element lost from the array would
    // be filled from the defaults and go unnoticed.
    const SynthParams p = every_field_changed();
    // The shallow form turns only the outermost object into an array and leaves nested records as
    // objects; the deep form converts them at every level.
    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "nested arrays" : "top level array");
        expect_array_form_reads_back(p, params_from_json, deep);
        expect_array_form_reads_back(p.oscs[0], osc_from_json, deep);
        expect_array_form_reads_back(p.noise[1], noise_from_json, deep);
        expect_array_form_reads_back(p.envs[1], env_from_json, deep);
        expect_array_form_reads_back(p.lfos[0], lfo_from_json, deep);
        expect_array_form_reads_back(p.dfilter, dfilter_from_json, deep);
        expect_array_form_reads_back(p.afilter, afilter_from_json, deep);
        expect_array_form_reads_back(p.vca, vca_from_json, deep);
        expect_array_form_reads_back(p.fx, fx_from_json, deep);
        expect_array_form_reads_back(p.particle, particle_from_json, deep);
        expect_array_form_reads_back(p.arp, arp_from_json, deep);
        expect_array_form_reads_back(p.seq, seq_from_json, deep);
    }
    // Lists of records, each element in its array form.
    expect_array_form_reads_back(p.mods, mods_from_json, true);
    // These use the deep form only, because the shallow form returns a list unchanged and would
    // test nothing about its elements.
    expect_array_form_reads_back(p.seq.tracks, seq_tracks_from_json, true);
    expect_array_form_reads_back(p.seq.tracks[2].steps, seq_steps_from_json, true);
}

TEST(SynthParams, MissingKeysKeepTheInitPatchAndListsAreReplacedWhole) {
    EXPECT_EQ(read_ok(params_from_json, "{}"), default_synth_params());
    EXPECT_EQ(read_ok(params_from_json, "[]"), default_synth_params());

    SynthParams expected = default_synth_params();
    expected.level = 10.0f;
    // The unknown key "name" is passed over without an error, and the known key beside it is still
    // read.
    EXPECT_EQ(read_ok(params_from_json, R"({"name":"x","level":10.0})"), expected);

    expected = default_synth_params();
    expected.mods.clear();
    expected.oscs.clear();
    expected.noise.clear();
    expected.algorithm = 3;
    // The first four places are mods, oscs, noise and algorithm. The elements after them are
    // missing and keep the init values.
    EXPECT_EQ(read_ok(params_from_json, "[[],[],[],3]"), expected);

    // These five keys are enough for an oscillator object to be read; the fields left out take
    // defaults.
    const std::string osc = R"({"source":"saw","octave":0,"tune":0,"ratio":0,"level":1})";
    auto p = read_ok(params_from_json, R"({"mods":[],"oscs":[)" + osc + "," + osc + "," + osc + "]}");
    EXPECT_TRUE(p.mods.empty());
    // Three given oscillators replace all eight instead of overwriting the first three, while the
    // absent noise list keeps its two entries.
    EXPECT_EQ(p.oscs.size(), 3u);
    EXPECT_EQ(p.noise.size(), 2u);
}

TEST(SynthParams, ReadErrors) {
    // In the first case both members are wrong and "algorithm" is reported, since the parsed tree
    // is sorted by key. An empty "arp" array is refused although an empty array is accepted for
    // the whole record, because arp members are required.
    expect_read_errors(params_from_json,
                       {
                           {R"({"voices":"8","algorithm":"1"})", R"(invalid type: string "1", expected u8)"},
                           {R"({"voices":8.0})", "invalid type: floating point `8.0`, expected u8"},
                           {R"({"tuningRoot":300})", "invalid value: integer `300`, expected u8"},
                           {R"({"level":null})", "invalid type: null, expected f32"},
                           {R"({"mono":0})", "invalid type: integer `0`, expected a boolean"},
                           {R"({"tuning":1})", "invalid type: integer `1`, expected a string"},
                           {R"({"tuningCents":[1,"a"]})", R"(invalid type: string "a", expected f32)"},
                           {R"({"mods":{}})", "invalid type: map, expected a sequence"},
                           {R"({"oscs":[{}]})", "missing field `source`"},
                           {R"({"noise":[[true,"pink",0,0.5,false,128,0,"self",0,0,{},1]]})",
                            "invalid length 12, expected fewer elements in array"},
                           {R"({"dfilter":{}})", "missing field `kind`"},
                           {R"({"arp":[]})", "invalid length 0, expected struct ArpDto with 12 elements"},
                           {R"({"seq":{"tracks":[{"steps":[{"gate":"x"}]}]}})", R"(invalid type: string "x", expected f32)"},
                           {R"({"lfos":[{"rate":1}]})", "missing field `wave`"},
                           {R"({"envs":[null]})", "invalid type: null, expected struct EnvDto"},
                           {R"("x")", R"(invalid type: string "x", expected struct SynthParams)"},
                           {"1", "invalid type: integer `1`, expected struct SynthParams"},
                           {"true", "invalid type: boolean `true`, expected struct SynthParams"},
                           {"null", "invalid type: null, expected struct SynthParams"},
                       });
    // The record has 32 fields, so one extra element makes 33.
    expect_read_errors(params_from_json,
                       {{one_element_too_many(default_synth_params()), "invalid length 33, expected fewer elements in array"}});
}

// Only the text entry point can report this, because a parsed tree holds each key once and the
// repetition is gone by then.
TEST(SynthParams, TextWithARepeatedKeyIsRefused) {
    EXPECT_EQ(params_from_json_text(R"({"level":1,"level":2})").error(), "duplicate field `level`");
    EXPECT_EQ(params_from_json_text(R"({"oscs":[{"source":"a","source":"b"}]})").error(), "duplicate field `source`");
    // For text that ends early only the refusal is checked, not the parser's wording.
    EXPECT_FALSE(params_from_json_text(R"({"level":)"));
}

// JSON has no spelling for NaN or infinity. The written null keeps the text valid JSON, but the
// float fields refuse it, so such a patch cannot be read back.
TEST(SynthParams, NonFiniteNumbersAreWrittenAsNullAndTextsEscaped) {
    SynthParams p = default_synth_params();
    p.level = std::numeric_limits<float>::quiet_NaN();
    p.tuningCents[3] = std::numeric_limits<float>::infinity();
    p.tuning = "a\"b\\c\td\xc3\xa9/";
    const std::string text = write_synth_params_json(p);
    // The quote, backslash and tab are escaped, while the UTF-8 letter and the slash go out as
    // they are. The literal is split because a raw string would take \xc3 as four characters.
    EXPECT_NE(text.find(R"("tuning":"a\"b\\c\td)" "\xc3\xa9" R"(/")"), std::string::npos);
    EXPECT_NE(text.find(R"("tuningCents":[0.0,0.0,0.0,null,0.0,)"), std::string::npos);
    EXPECT_NE(text.find(R"("level":null,)"), std::string::npos);
    EXPECT_EQ(params_from_json_text(text).error(), "invalid type: null, expected f32");
}

// A number beyond the f32 range must not make the sound impossible to open again.
TEST(SynthParams, OutOfRangeNumbersReadAsTheLargestFiniteAndSurviveARoundTrip) {
    // All three numbers fit a double but not an f32, whose largest finite value is about 3.4e38.
    // The sign is kept, so -1e300 becomes the most negative finite value.
    const auto p = read_ok(params_from_json, R"({"level":1e39,"tuningCents":[-1e300],"fx":{"delayTime":1e200}})");
    EXPECT_EQ(p.level, std::numeric_limits<float>::max());
    EXPECT_EQ(p.tuningCents, std::vector<float>{-std::numeric_limits<float>::max()});
    const std::string text = write_synth_params_json(p);
    // The largest f32 needs an exponent spelling that reads back to the same float; otherwise the
    // equality below would fail.
    EXPECT_NE(text.find(R"("level":3.4028235e+38,)"), std::string::npos);
    EXPECT_EQ(params_from_json_text(text), p);
}

}  // namespace
}  // namespace tamberline::params
