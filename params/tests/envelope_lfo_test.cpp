/*
 * Checks the JSON text forms of the envelope, LFO and modulation route records, in both
 * directions. Default or newly built records are written out and compared as exact text, which
 * fixes key order and number format. The readers take a record as an object with named keys or as
 * an array whose elements follow the written key order, and both forms must give equal records.
 * Refused input is compared by its full message, so the tables also fix which of several errors is
 * reported first.
 */
#include <gtest/gtest.h>

#include "params/envelope.hpp"
#include "params/lfo.hpp"
#include "params/mod_route.hpp"
#include "record_test_support.hpp"

namespace tamberline::params {
namespace {

using namespace testing;

TEST(EnvDto, DefaultTextListsEveryKeyInOrder) {
    // The comparison is on the whole text, so moving a field, renaming a key or printing 0.0 as 0
    // breaks it. The same order gives the array form its positions.
    EXPECT_EQ(value_text(default_env()),
              R"({"delay":0.0,"attack":0.01,"hold":0.0,"decay":0.1,"sustain":0.8,"release":0.2,"attackCurve":0.0,)"
              R"("decayCurve":0.0,"releaseCurve":0.0,"quantize":0.0,"legato":false,"reset":false,"freerun":false,)"
              R"("invert":false,"envLoop":"off","stageLoop":"delayAttack","level":128.0,"velCurve":0.0,"velEnv":0.0})");
}

TEST(EnvDto, MissingKeysTakeTheDefaults) {
    // No envelope key is required, so an empty object and an empty array both give the default
    // record.
    EXPECT_EQ(read_ok(env_from_json, "{}"), default_env());
    EXPECT_EQ(read_ok(env_from_json, "[]"), default_env());
    // Keys match by exact case: "Attack" is not "attack", so its 5 is dropped along with the
    // unknown "other", whatever value that holds.
    EXPECT_EQ(read_ok(env_from_json, R"({"Attack":5,"other":[null]})"), default_env());
    EnvDto expected;
    expected.attack = 0.3f;
    // Array elements fill fields by position: 0 goes to delay and 0.3 to attack, and the remaining
    // 17 fields keep their defaults.
    EXPECT_EQ(read_ok(env_from_json, "[0, 0.3]"), expected);
}

TEST(EnvDto, ReadErrors) {
    // Null is refused rather than treated as a missing key, and 1 does not pass for true. With
    // both sustain and attack wrong, the message is about "b", because fields are checked in
    // record order and attack comes before sustain, whatever the order in the text. The record has
    // 19 fields, so one element too many gives length 20.
    expect_read_errors(env_from_json,
                       {
                           {R"("x")", R"(invalid type: string "x", expected struct EnvDto)"},
                           {"null", "invalid type: null, expected struct EnvDto"},
                           {R"({"attack":null})", "invalid type: null, expected f32"},
                           {R"({"legato":1})", "invalid type: integer `1`, expected a boolean"},
                           {R"({"envLoop":2})", "invalid type: integer `2`, expected a string"},
                           {R"({"sustain":"a","attack":"b"})", R"(invalid type: string "b", expected f32)"},
                           {one_element_too_many(default_env()), "invalid length 20, expected fewer elements in array"},
                           {"[0, true]", "invalid type: boolean `true`, expected f32"},
                       });
    // An error inside an element is passed up as it is, with no mention of the element's index.
    expect_read_errors(env_list_from_json, {
                                               {"{}", "invalid type: map, expected a sequence"},
                                               {R"([{}, {"delay":"1"}])", R"(invalid type: string "1", expected f32)"},
                                           });
}

TEST(LfoDto, DefaultTextListsEveryKeyInOrder) {
    EXPECT_EQ(value_text(default_lfo()),
              R"({"rate":4.0,"wave":"Sine","dest":"off","amount":0.0,"delay":0.0,"fadeIn":0.0,"phase":0.0,"level":1.0,)"
              R"("trigSync":"poly","oneShot":false,"quantize":0.0,"smooth":0.0,"steps":8.0,"semiLock":false,"stepValues":[]})");
}

TEST(LfoDto, OptionalKeysTakeTheirMissingValues) {
    // rate, wave, dest and amount are the required keys; the other eleven may be left out.
    auto lfos = read_ok(lfo_list_from_json, R"([{"rate":2,"wave":"Saw","dest":"pitch","amount":3}])");
    // This has to stop the test on a wrong size, since lfos[0] is read below.
    ASSERT_EQ(lfos.size(), 1u);
    LfoDto expected;
    expected.rate = 2.0f;
    expected.wave = "Saw";
    expected.dest = "pitch";
    expected.amount = 3.0f;
    EXPECT_EQ(lfos[0], expected);
    EXPECT_EQ(read_ok(lfo_from_json, R"([2,"Saw","pitch",3])"), expected);
}

TEST(LfoDto, ReadErrors) {
    // Kept without braces so that rows can append a stepValues member to an otherwise complete
    // record.
    const std::string required = R"("rate":1,"wave":"Sine","dest":"off","amount":0)";
    // A wrong type in a key that is present wins over missing keys: {"steps":"8"} complains about
    // the string, not about rate. An array needs its first four elements, so lengths 0 to 3 are
    // refused with the actual length. Types are checked before surplus length: sixteen 1s fail at
    // wave, the second element, while sixteen elements of the right types reach the length error.
    expect_read_errors(lfo_from_json,
                       {
                           {"{}", "missing field `rate`"},
                           {R"({"rate":1,"dest":"off","amount":0})", "missing field `wave`"},
                           {R"({"wave":"Sine","dest":"off"})", "missing field `rate`"},
                           {R"({"steps":"8"})", R"(invalid type: string "8", expected f32)"},
                           {"{" + required + R"(,"stepValues":["a"]})", R"(invalid type: string "a", expected f32)"},
                           {"{" + required + R"(,"stepValues":{}})", "invalid type: map, expected a sequence"},
                           {"[]", "invalid length 0, expected struct LfoDto with 15 elements"},
                           {R"([1,"Sine"])", "invalid length 2, expected struct LfoDto with 15 elements"},
                           {R"([1,"Sine","off"])", "invalid length 3, expected struct LfoDto with 15 elements"},
                           {repeated("1", 16), "invalid type: integer `1`, expected a string"},
                           {R"([1,"a","b",0,0,0,0,0,"poly",false,0,0,8,false,[],1])",
                            "invalid length 16, expected fewer elements in array"},
                           {"true", "invalid type: boolean `true`, expected struct LfoDto"},
                       });
    expect_read_errors(lfo_list_from_json, {
                                               {R"("lfos")", R"(invalid type: string "lfos", expected a sequence)"},
                                               {"[{}]", "missing field `rate`"},
                                           });
    EXPECT_TRUE(read_ok(lfo_from_json, "{" + required + R"(,"stepValues":[]})").stepValues.empty());
}

TEST(ModDto, NewRouteWritesItsThreeKeys) {
    // The amount 40 is written as 40.0, since floats keep a decimal part even when whole.
    EXPECT_EQ(value_text(new_mod_route("env2", "cutoff", 40)), R"({"source":"env2","dest":"cutoff","amount":40.0})");
}

TEST(ModDto, ListReadsBothFormsInOrder) {
    // One list may mix the object and array forms, and the unknown key "x" is ignored.
    auto mods = read_ok(mods_from_json, R"([{"source":"a","dest":"b","amount":1,"x":0},["","c",-2.5]])");
    EXPECT_EQ(mods, (std::vector<ModDto>{new_mod_route("a", "b", 1), new_mod_route("", "c", -2.5f)}));
    EXPECT_TRUE(read_ok(mods_from_json, "[]").empty());
}

TEST(ModDto, ReadErrors) {
    // All three route keys are required, and the first one missing in record order is named. In
    // the last row both 5 and {} are bad; elements are read from the front, so the message is
    // about 5.
    expect_read_errors(mods_from_json,
                       {
                           {"{}", "invalid type: map, expected a sequence"},
                           {"null", "invalid type: null, expected a sequence"},
                           {R"([{"dest":"x","amount":1}])", "missing field `source`"},
                           {R"([{"source":"a","amount":1}])", "missing field `dest`"},
                           {R"([{"source":"a","dest":"b"}])", "missing field `amount`"},
                           {"[{}]", "missing field `source`"},
                           {R"([["a","b"]])", "invalid length 2, expected struct ModDto with 3 elements"},
                           {"[[]]", "invalid length 0, expected struct ModDto with 3 elements"},
                           {R"([["a","b",1,2]])", "invalid length 4, expected fewer elements in array"},
                           {"[5]", "invalid type: integer `5`, expected struct ModDto"},
                           {R"([{"source":1,"dest":"b","amount":1}])", "invalid type: integer `1`, expected a string"},
                           {R"([{"source":"a","dest":"b","amount":"1"}])", R"(invalid type: string "1", expected f32)"},
                           {R"([{"source":"a","dest":"b","amount":1},5,{}])", "invalid type: integer `5`, expected struct ModDto"},
                       });
}

}  // namespace
}  // namespace tamberline::params
