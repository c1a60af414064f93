/*
 * Pins the JSON form of the particle and arp records: the order and number spelling of the written
 * keys, which keys a reader may miss, and the exact message for each refused input. Each reader is
 * handed as a function to read_ok or expect_read_errors, which parse the text into a tree before
 * calling it. Arp inputs with a single fault come from arp_with, so the other members stay valid
 * and the message can only come from the changed one.
 */
#include <gtest/gtest.h>

#include "params/arp.hpp"
#include "params/particle.hpp"
#include "record_test_support.hpp"

namespace tamberline::params {
namespace {

using namespace testing;

// Eleven of the twelve arp members without braces, so that a test can wrap them and leave "chance"
// as the only missing key. The gate and tempo are spelled as integers, which the float fields
// accept.
constexpr const char* arp_keys_but_chance =
    R"("enabled":false,"latch":false,"division":10,"octaveMode":"up","octaveRange":1,"gate":75,"mode":"up",)"
    R"("length":0,"tempo":120,"swing":50,"ratchet":0)";

// Starts from the default record's own text. The value keeps its JSON kind, so 2.0 is dumped as
// 2.0 and not as 2, which the integer error cases depend on.
std::string arp_with(const char* key, nlohmann::ordered_json value) { return with_member(value_text(ArpDto{}), key, std::move(value)); }

TEST(ParticleArp, InitRecordsWriteTheirKeysInOrder) {
    JsonWriter w;
    w.begin_object();
    write_particle_json(w, ParticleDto{});
    write_arp_json(w, ArpDto{});
    w.end_object();
    EXPECT_EQ(w.text(),
              R"({"particle":{"on":true,"mix":0.0,"size":0.5,"density":0.5,"spread":0.5,"pitch":0.5},)"
              R"("arp":{"enabled":false,"latch":false,"division":10,"octaveMode":"up","octaveRange":1,"gate":75.0,)"
              R"("mode":"up","length":0,"tempo":120.0,"swing":50.0,"ratchet":0.0,"chance":0.0}})");
}

TEST(ParticleArp, ParticleKeysAreOptionalArpKeysRequired) {
    ParticleDto mixed;
    mixed.mix = 0.3f;
    EXPECT_EQ(read_ok(particle_from_json, R"({"mix":0.3})"), mixed);
    EXPECT_EQ(read_ok(particle_from_json, "{}"), ParticleDto{});
    // An empty array is a record whose elements are all missing, so it reads to the defaults just
    // as the empty object does.
    EXPECT_EQ(read_ok(particle_from_json, "[]"), ParticleDto{});
    EXPECT_EQ(read_ok(arp_from_json, value_text(ArpDto{})), ArpDto{});

    // Elements are taken in declaration order. Reading checks kinds and integer ranges only, so
    // division 40, "UP" and "nonsense" stay as given.
    auto arp = read_ok(arp_from_json, R"([true,true,40,"UP",9,75,"nonsense",100,400,50,0,0])");
    EXPECT_EQ(arp.division, 40u);
    EXPECT_EQ(arp.octaveRange, 9);
    EXPECT_EQ(arp.length, 100);
    EXPECT_EQ(arp.tempo, 400.0f);
    EXPECT_EQ(arp.octaveMode, "UP");
    EXPECT_NE(value_text(arp).find(R"("division":40,"octaveMode":"UP","octaveRange":9,)"), std::string::npos);
    EXPECT_EQ(read_ok(arp_from_json, arp_with("octaveRange", 0)).octaveRange, 0);
}

TEST(ParticleArp, ReadErrors) {
    expect_read_errors(particle_from_json,
                       {
                           {"[0.5]", "invalid type: floating point `0.5`, expected a boolean"},
                           {R"({"mix":null})", "invalid type: null, expected f32"},
                           {"[true,0,0.5,0.5,0.5,0.5,1]", "invalid length 7, expected fewer elements in array"},
                           {R"("on")", R"(invalid type: string "on", expected struct ParticleDto)"},
                       });
    // With several keys missing, the first in declaration order is named. Too few elements and too
    // many give differently worded messages, hence the cases with 11 and 13.
    expect_read_errors(arp_from_json,
                       {
                           {"{}", "missing field `enabled`"},
                           {std::string("{") + arp_keys_but_chance + "}", "missing field `chance`"},
                           {R"({"latch":false,"division":10})", "missing field `enabled`"},
                           {arp_with("octaveRange", 300), "invalid value: integer `300`, expected u8"},
                           {arp_with("octaveRange", 2.0), "invalid type: floating point `2.0`, expected u8"},
                           {arp_with("length", -1), "invalid value: integer `-1`, expected u8"},
                           {arp_with("division", -1), "invalid value: integer `-1`, expected usize"},
                           {arp_with("division", 1.5), "invalid type: floating point `1.5`, expected usize"},
                           {arp_with("enabled", 0), "invalid type: integer `0`, expected a boolean"},
                           {R"([false,false,10,"up",1,75,"up",0,120,50,0])", "invalid length 11, expected struct ArpDto with 12 elements"},
                           {R"([false,false,10,"up",1,75,"up",0,120,50,0,0,0])", "invalid length 13, expected fewer elements in array"},
                           {"false", "invalid type: boolean `false`, expected struct ArpDto"},
                       });
}

}  // namespace
}  // namespace tamberline::params
