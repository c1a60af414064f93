/*
 * Checks how the digital filter, analog filter and amplifier records are written to and read from
 * JSON. Writing is tested by putting all three into one object, and reading by giving each reader
 * objects, arrays and malformed text. The tests also settle which keys may be left out, and show
 * that reading neither clamps numbers nor tidies strings.
 */
#include <gtest/gtest.h>

#include "params/filter_amp.hpp"
#include "record_test_support.hpp"

namespace tamberline::params {
namespace {

using namespace testing;

// Holds DFilterDto's default values without braces, and leaves out drivePos and on, so that tests
// can close the object with or without them.
constexpr const char* dfilter_keys =
    R"("kind":"lpStn12","morphDrive":0,"cutoff":128,"reso":0,"envAmt":0,"lfoAmt":0,"keytrack":0,"level":64)";
// The model and on keys are left out because both are optional.
constexpr const char* afilter_keys = R"("preDrive":16,"cutoff":128,"reso":0,"envAmt":0,"lfoAmt":0,"keytrack":100)";

TEST(FilterAmp, InitRecordsWriteTheirKeysInOrder) {
    // Each writer adds a named member, not a complete document, so the calls must sit between
    // begin_object and end_object. Their order is the order of the sections in the text.
    JsonWriter w;
    w.begin_object();
    write_dfilter_json(w, DFilterDto{});
    write_afilter_json(w, AFilterDto{});
    write_vca_json(w, VcaDto{});
    w.end_object();
    EXPECT_EQ(w.text(),
              R"({"dfilter":{"kind":"lpStn12","morphDrive":0.0,"cutoff":128.0,"reso":0.0,"envAmt":0.0,"lfoAmt":0.0,)"
              R"("keytrack":0.0,"level":64.0,"drivePos":"pre","on":true},)"
              R"("afilter":{"model":"mini","preDrive":16.0,"cutoff":128.0,"reso":0.0,"envAmt":0.0,"lfoAmt":0.0,)"
              R"("keytrack":100.0,"on":true},)"
              R"("vca":{"oscsLevel":128.0,"vcaLevel":128.0,"initialLevel":0.0,"lfo3Amount":0.0,"velocityEnv":64.0,"polyat":0.0}})");
    // These pin table positions: inserting or reordering kinds before index 17 breaks them.
    EXPECT_EQ(DIGITAL_FILTER_KINDS[14].key, "lpStn12");
    EXPECT_EQ(DIGITAL_FILTER_KINDS[17].label, "Vowel");
}

TEST(FilterAmp, OptionalKeysTakeTheirDefaults) {
    // drivePos has to be present here although it holds the default; on is the key that may be
    // absent.
    EXPECT_EQ(read_ok(dfilter_from_json, std::string("{") + dfilter_keys + R"(,"drivePos":"pre"})"), DFilterDto{});
    EXPECT_EQ(read_ok(afilter_from_json, std::string("{") + afilter_keys + "}"), AFilterDto{});
    // Nine of ten elements are enough, because the missing last one is on.
    EXPECT_EQ(read_ok(dfilter_from_json, R"(["lpStn12",0,128,0,0,0,0,64,"pre"])"), DFilterDto{});
    EXPECT_EQ(read_ok(afilter_from_json, R"(["mini",16,128,0,0,0,100])"), AFilterDto{});

    // Out-of-range numbers and odd strings survive reading: 300, -5, the capitals and the spaces
    // all come back unchanged, so a user of the record can't assume a known kind or a bounded
    // cutoff.
    auto odd = read_ok(dfilter_from_json, R"([" LPSTN12 ",0,300,-5,0,0,0,64," post",false])");
    EXPECT_EQ(odd.kind, " LPSTN12 ");
    EXPECT_EQ(odd.cutoff, 300.0f);
    EXPECT_EQ(odd.reso, -5.0f);
    EXPECT_EQ(odd.drivePos, " post");
    EXPECT_NE(value_text(odd).find(R"("cutoff":300.0,"reso":-5.0)"), std::string::npos);
}

TEST(FilterAmp, ReadErrors) {
    // Left without its closing brace, which the row below adds to show that drivePos is required.
    const std::string d = std::string("{") + dfilter_keys;
    expect_read_errors(dfilter_from_json,
                       {
                           {"{}", "missing field `kind`"},
                           {d + "}", "missing field `drivePos`"},
                           {R"({"cutoff":"64"})", R"(invalid type: string "64", expected f32)"},
                           {with_member(value_text(DFilterDto{}), "cutoff", nullptr), "invalid type: null, expected f32"},
                           {with_member(value_text(DFilterDto{}), "on", 1), "invalid type: integer `1`, expected a boolean"},
                           {R"(["lpStn12",0,128,0,0])", "invalid length 5, expected struct DFilterDto with 10 elements"},
                           {R"(["lpStn12",0,128,0,0,0,0,64,"pre",true,0])", "invalid length 11, expected fewer elements in array"},
                           {R"("lpStn12")", R"(invalid type: string "lpStn12", expected struct DFilterDto)"},
                       });
    // An empty array reports length 1, not 0: model is first and has a default, so reading gets
    // past it and stops at preDrive, position 1. The misspelt "resonance" is ignored as unknown,
    // which leaves reso missing.
    expect_read_errors(afilter_from_json,
                       {
                           {"{}", "missing field `preDrive`"},
                           {R"({"preDrive":16,"cutoff":128,"resonance":0,"envAmt":0,"lfoAmt":0,"keytrack":100})",
                            "missing field `reso`"},
                           {"[]", "invalid length 1, expected struct AFilterDto with 8 elements"},
                           {R"(["mini",16])", "invalid length 2, expected struct AFilterDto with 8 elements"},
                           {R"(["mini",16,128,0,0,0,100,true,1])", "invalid length 9, expected fewer elements in array"},
                           {"null", "invalid type: null, expected struct AFilterDto"},
                       });
    // The last element has no default here, unlike the filters' on, so five of six elements are
    // refused. Where vcaLevel and velocityEnv are both missing, the earlier one is named.
    expect_read_errors(vca_from_json,
                       {
                           {"{}", "missing field `oscsLevel`"},
                           {R"({"oscsLevel":1,"vcaLevel":1,"initialLevel":0,"lfo3Amount":0,"velocityEnv":64})", "missing field `polyat`"},
                           {R"({"oscsLevel":1,"initialLevel":0,"lfo3Amount":0,"polyat":0})", "missing field `vcaLevel`"},
                           {"[128,128,0,0,64]", "invalid length 5, expected struct VcaDto with 6 elements"},
                           {"[128,128,0,0,64,0,0]", "invalid length 7, expected fewer elements in array"},
                           {"1", "invalid type: integer `1`, expected struct VcaDto"},
                       });
}

}  // namespace
}  // namespace tamberline::params
