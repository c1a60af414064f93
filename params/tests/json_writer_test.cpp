/*
 * Covers how JSON text is produced, from single numbers and strings up to whole nested structures.
 * f32_text gives the shortest digits that read back as the same float, append_json_string adds a
 * quoted and escaped string, and JsonWriter joins such pieces with its own commas and colons.
 * Numbers that are not finite are written as null.
 */
#include "params/json_writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

namespace tamberline::params {
namespace {

// The pairs 0.000001 and 1e-7, and 1e12 and 1e13, fix where the layout changes from plain digits
// to an exponent. Plain whole numbers keep a ".0", so they parse as floating point.
TEST(F32Text, LaysOutShortestDigits) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.1f, "0.1"},
        {0.2f, "0.2"},
        {0.005f, "0.005"},
        {0.5f, "0.5"},
        {1.0f, "1.0"},
        {64.0f, "64.0"},
        {128.0f, "128.0"},
        {-24.0f, "-24.0"},
        {12.25f, "12.25"},
        {-1.5f, "-1.5"},
        {1.0f / 3.0f, "0.33333334"},
        {123456789.0f, "123456790.0"},  // the f32 is 123456792; its shortest digits are 12345679
        {16777216.0f, "16777216.0"},
        {0.000001f, "0.000001"},
        {0.0000001f, "1e-7"},
        {1.5e-7f, "1.5e-7"},
        {1e12f, "1000000000000.0"},
        {1e13f, "1e+13"},
        {2.5e15f, "2.5e+15"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {inf, "null"},
        {-inf, "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(f32_text(c.value), c.text) << "bits " << std::bit_cast<std::uint32_t>(c.value);
}

// Every written number must read back as the very same f32, across all magnitudes.
TEST(F32Text, ReadsBackBitForBit) {
    // A fixed seed makes the sequence the same on each run. Unsigned arithmetic wraps at 2^32, and
    // each state is taken as the bits of a float, which reaches denormals and both signs.
    std::uint32_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1664525u + 1013904223u;
        const float value = std::bit_cast<float>(state);
        // Infinities and NaNs are written as null and have no number to read back.
        if (!std::isfinite(value)) continue;
        const std::string text = f32_text(value);
        const float back = static_cast<float>(nlohmann::json::parse(text).get<double>());
        // Bits are compared because 0.0f == -0.0f would hide a lost sign.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back), state) << text;
    }
}

// The text with a zero byte needs its length given, or it would end at that byte. The slash, 0x7f
// and the UTF-8 bytes pass through unescaped.
TEST(JsonString, EscapesQuotesBackslashesAndControlCharacters) {
    const struct {
        std::string text;
        const char* json;
    } cases[] = {
        {"", R"("")"},
        {"a\"b\\c\td", R"("a\"b\\c\td")"},
        {"\b\f\n\r", R"("\b\f\n\r")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"caf\xc3\xa9/x\x7f", "\"caf\xc3\xa9/x\x7f\""},
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_string(out, c.text);
        EXPECT_EQ(out, c.json);
    }
}

// The empty array and object check that a comma follows a closed container but does not appear
// inside an empty one.
TEST(JsonWriter, WritesCompactNestedStructure) {
    JsonWriter w;
    w.begin_object();
    w.key("level");
    w.number(std::numeric_limits<float>::quiet_NaN());
    w.key("cents");
    w.begin_array();
    w.number(0.0f);
    w.number(std::numeric_limits<float>::quiet_NaN());
    w.end_array();
    w.key("empty");
    w.begin_array();
    w.end_array();
    w.key("inner");
    w.begin_object();
    w.end_object();
    w.key("voices");
    w.unsigned_integer(8);
    w.key("octave");
    w.signed_integer(-3);
    w.key("on");
    w.boolean(true);
    w.key("tuning");
    w.string("equal");
    w.end_object();
    EXPECT_EQ(w.text(), R"({"level":null,"cents":[0.0,null],"empty":[],"inner":{},"voices":8,"octave":-3,"on":true,"tuning":"equal"})");
}

}  // namespace
}  // namespace tamberline::params
