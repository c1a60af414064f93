/*
 * Checks the JSON form of the FxDto record in both directions: default_fx as write_fx_json writes
 * it, and text that fx_from_json reads. The reader takes an object by key or an array by position,
 * fills whatever is absent from default_fx and keeps the given values as they are. Refused inputs
 * are paired with the exact message they must give.
 */
#include <gtest/gtest.h>

#include "params/fx.hpp"
#include "record_test_support.hpp"

namespace tamberline::params {
namespace {

using namespace testing;

// write_fx_json adds a member rather than a whole document, so the writer must already have an
// object open; the result is {"fx":{...}}.
TEST(FxDto, MemberTextHasAllKeysInOrder) {
    JsonWriter w;
    w.begin_object();
    write_fx_json(w, default_fx());
    w.end_object();
    const std::string text = w.take();
    EXPECT_TRUE(text.starts_with(R"({"fx":{"chorusOn":false,"chorusRate":0.5,"chorusDepth":64.0,)")) << text;
    EXPECT_TRUE(text.ends_with(R"("wahQ":5.0,"wahMix":100.0}})")) << text;
    // ordered_json keeps the keys as written, where plain json would sort them.
    const auto keys = nlohmann::ordered_json::parse(text)["fx"];
    EXPECT_EQ(keys.size(), 92u);
    EXPECT_EQ(array_form(keys, false).size(), 92u);
}

TEST(FxDto, ReadsMissingKeysFromTheDefault) {
    EXPECT_EQ(read_ok(fx_from_json, "{}"), default_fx());
    EXPECT_EQ(read_ok(fx_from_json, "[]"), default_fx());
    // Keys that are not names are skipped with their values, whatever they hold.
    EXPECT_EQ(read_ok(fx_from_json, R"({"reverbmix":"x","reverbMixx":null,"fx":{}})"), default_fx());

    FxDto expected = default_fx();
    expected.reverbMix = 40.0f;
    EXPECT_EQ(read_ok(fx_from_json, R"({"reverbMix":40})"), expected);

    // By position, 2 and 70 land in the second and third fields, chorusRate and chorusDepth; false
    // equals the default of chorusOn.
    expected = default_fx();
    expected.chorusRate = 2.0f;
    expected.chorusDepth = 70.0f;
    EXPECT_EQ(read_ok(fx_from_json, "[false,2,70]"), expected);
}

TEST(FxDto, KeepsValuesAndWordsAsGiven) {
    auto fx = read_ok(fx_from_json, R"({"reverbType":"cathedral","lofiRate":11025,"eqLowGain":-3,"delayTime":100})");
    EXPECT_EQ(fx.reverbType, "cathedral");
    EXPECT_EQ(fx.lofiRate, 11025.0f);
    EXPECT_EQ(fx.eqLowGain, -3.0f);
    EXPECT_EQ(fx.delayTime, 100.0f);
    EXPECT_NE(value_text(fx).find(R"("delayTime":100.0,)"), std::string::npos);
    EXPECT_NE(value_text(fx).find(R"("reverbType":"cathedral")"), std::string::npos);
}

// With two bad values the message is about chorusMix, although wahQ stands first in the text: the
// order of keys in the input does not decide which error is reported.
TEST(FxDto, ReadErrors) {
    expect_read_errors(fx_from_json,
                       {
                           {R"({"chorusOn":1})", "invalid type: integer `1`, expected a boolean"},
                           {R"({"delayTime":"0.3"})", R"(invalid type: string "0.3", expected f32)"},
                           {R"({"reverbMix":null})", "invalid type: null, expected f32"},
                           {R"({"delayPan":5})", "invalid type: integer `5`, expected a string"},
                           {R"({"wahQ":"x","chorusMix":"y"})", R"(invalid type: string "y", expected f32)"},
                           {"[0]", "invalid type: integer `0`, expected a boolean"},
                           {"true", "invalid type: boolean `true`, expected struct FxDto"},
                       });
    // The record has 92 fields, so one element more makes the 93 in the message.
    expect_read_errors(fx_from_json, {{one_element_too_many(default_fx()), "invalid length 93, expected fewer elements in array"}});
}

}  // namespace
}  // namespace tamberline::params
