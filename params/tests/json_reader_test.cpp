/*
 * Pins down how single JSON values become typed values or error text. In the table tests a reader
 * runs on parsed text through outcome, which folds its value or error into one string, and check
 * compares that string with the table. The integer readers refuse a number written with a fraction
 * or an exponent, while read_f32 takes integers too and limits magnitudes to what a float can
 * hold. Messages are compared in full, so a change of wording breaks these tests.
 */
#include "params/json_reader.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tamberline::params {
namespace {

using nlohmann::json;

// Runs a reader on parsed text and gives its value as text, or its error.
template <class Reader>
std::string outcome(Reader read, const char* text) {
    auto result = read(json::parse(text));
    if (!result) return "error: " + result.error();
    // json widens a float to double before dump, so 0.5f gives 0.5 but 0.1f would give
    // 0.10000000149011612. The read_f32 tables therefore hold values that a float represents
    // exactly.
    return "ok: " + json(*result).dump();
}

struct Case {
    const char* input;
    const char* expected;
};

void check(auto read, std::initializer_list<Case> cases) {
    // The cases share one line of code, so the input is printed to tell which of them failed.
    for (const auto& c : cases) EXPECT_EQ(outcome(read, c.input), c.expected) << c.input;
}

// Two kinds of refusal are kept apart. 300 and -1 are integers outside 0 to 255 and give "invalid
// value"; 8.0 and 8e0 are floating point to the parser and give "invalid type", although both are
// whole numbers.
TEST(ReadU8, AcceptsOnlyIntegersInRange) {
    check(read_u8, {
                       {"8", "ok: 8"},
                       {"0", "ok: 0"},
                       {"255", "ok: 255"},
                       {"8.0", "error: invalid type: floating point `8.0`, expected u8"},
                       {"8e0", "error: invalid type: floating point `8.0`, expected u8"},
                       {"300", "error: invalid value: integer `300`, expected u8"},
                       {"-1", "error: invalid value: integer `-1`, expected u8"},
                       {"\"64\"", "error: invalid type: string \"64\", expected u8"},
                       {"true", "error: invalid type: boolean `true`, expected u8"},
                       {"null", "error: invalid type: null, expected u8"},
                       {"[]", "error: invalid type: sequence, expected u8"},
                       {"{}", "error: invalid type: map, expected u8"},
                   });
}

// Takes both ends of the range and the first integer past each. 2147483648 must be refused, not
// wrapped round to -2147483648.
TEST(ReadI32, AcceptsTheSigned32BitRange) {
    check(read_i32, {
                        {"-7", "ok: -7"},
                        {"2147483647", "ok: 2147483647"},
                        {"-2147483648", "ok: -2147483648"},
                        {"2147483648", "error: invalid value: integer `2147483648`, expected i32"},
                        {"-2147483649", "error: invalid value: integer `-2147483649`, expected i32"},
                        {"3000000000", "error: invalid value: integer `3000000000`, expected i32"},
                        {"2.0", "error: invalid type: floating point `2.0`, expected i32"},
                    });
}

TEST(ReadU64, NamesTheKindItIsGiven) {
    // The second argument is the type name put after "expected" in the message; without it the
    // name is u64.
    check([](const json& v) { return read_u64(v, "usize"); },
          {
              {"18446744073709551615", "ok: 18446744073709551615"},
              {"-1", "error: invalid value: integer `-1`, expected usize"},
              {"16.0", "error: invalid type: floating point `16.0`, expected usize"},
          });
    check([](const json& v) { return read_u64(v); }, {{"1.5", "error: invalid type: floating point `1.5`, expected u64"}});
}

TEST(ReadF32, TakesAnyNumberAndNothingElse) {
    check(read_f32, {
                        {"1", "ok: 1.0"},
                        {"-3", "ok: -3.0"},
                        {"11025", "ok: 11025.0"},
                        {"0.5", "ok: 0.5"},
                        {"null", "error: invalid type: null, expected f32"},
                        {"\"64\"", "error: invalid type: string \"64\", expected f32"},
                        {"false", "error: invalid type: boolean `false`, expected f32"},
                    });
    // Compared as floats, because 0.1f has no short text once widened to double.
    EXPECT_EQ(*read_f32(json::parse("0.1")), 0.1f);
    // The largest u64, 2^64 - 1, has no exact f32. It rounds to 2^64, as the literal on the right
    // does, and is accepted rather than refused for lost digits.
    EXPECT_EQ(*read_f32(json::parse("18446744073709551615")), 18446744073709551615.0f);
}

// An infinity would be written as null and could never be read again.
TEST(ReadF32, BringsMagnitudesBeyondTheRangeToTheLargestFinite) {
    constexpr float largest = std::numeric_limits<float>::max();
    EXPECT_EQ(*read_f32(json::parse("1e39")), largest);
    EXPECT_EQ(*read_f32(json::parse("-1e39")), -largest);
    EXPECT_EQ(*read_f32(json::parse("1.7976931348623157e308")), largest);
    // JSON text has no spelling for infinity, so this value is built directly instead of parsed.
    EXPECT_EQ(*read_f32(json(std::numeric_limits<double>::infinity())), largest);
    // As a double this is slightly above the largest float, about 3.40282347e38, so it tests the
    // edge of the range from just outside.
    EXPECT_EQ(*read_f32(json::parse("3.4028235e38")), largest);
    // Only large magnitudes are limited. One below the smallest denormal, about 1.4e-45, simply
    // rounds to zero.
    EXPECT_EQ(*read_f32(json::parse("1e-50")), 0.0f);
}

// No kind is converted into another: 1 is not true, and 5 is not "5". A string keeps its outer
// spaces, and an empty one is a valid value.
TEST(ReadBoolAndString, RefuseOtherKinds) {
    check(read_bool, {
                         {"true", "ok: true"},
                         {"1", "error: invalid type: integer `1`, expected a boolean"},
                         {"\"true\"", "error: invalid type: string \"true\", expected a boolean"},
                     });
    check(read_string, {
                           {"\"\"", "ok: \"\""},
                           {"\" lpStn12 \"", "ok: \" lpStn12 \""},
                           {"5", "error: invalid type: integer `5`, expected a string"},
                           {"null", "error: invalid type: null, expected a string"},
                       });
}

TEST(DescribeJsonValue, EscapesStringsAsTheWriterDoes) {
    EXPECT_EQ(describe_json_value(json("a\"b\n")), "string \"a\\\"b\\n\"");
    EXPECT_EQ(describe_json_value(json::parse("1.5")), "floating point `1.5`");
    EXPECT_EQ(describe_json_value(json::parse("-0.0")), "floating point `-0.0`");
    // Numbers are described as the writer writes them, in f32 form; one beyond the f32 range
    // keeps its own digits rather than reading as null.
    EXPECT_EQ(describe_json_value(json::parse("2.000000001")), "floating point `2.0`");
    EXPECT_EQ(describe_json_value(json::parse("0.30000000000000004")), "floating point `0.3`");
    EXPECT_EQ(describe_json_value(json::parse("8.00000001e0")), "floating point `8.0`");
    EXPECT_EQ(describe_json_value(json::parse("1e300")), "floating point `1e+300`");
    EXPECT_EQ(describe_json_value(json::parse("-20")), "integer `-20`");
}

TEST(Messages, FillTheirPlaceholders) {
    EXPECT_EQ(missing_field("rate"), "missing field `rate`");
    EXPECT_EQ(duplicate_field("superDetune"), "duplicate field `superDetune`");
    // The second argument is free text placed after "expected", so a caller can add the element
    // count to the type name.
    EXPECT_EQ(invalid_length(2, "struct LfoDto with 15 elements"), "invalid length 2, expected struct LfoDto with 15 elements");
}

// One bad element fails the whole list, and the message is the one read_f32 gives, without the
// element's position.
TEST(NumberList, KeepsLengthAndRefusesNonNumbers) {
    check(number_list_from_json, {
                                     {"[1,-2,0.5]", "ok: [1.0,-2.0,0.5]"},
                                     {"[]", "ok: []"},
                                     {"{}", "error: invalid type: map, expected a sequence"},
                                     {"\"1,2\"", "error: invalid type: string \"1,2\", expected a sequence"},
                                     {"[1,null]", "error: invalid type: null, expected f32"},
                                     {"[1,\"2\"]", "error: invalid type: string \"2\", expected f32"},
                                 });
}

// The result has two layers: the outer one holds an error for an element that is not a number, the
// inner one is empty once the end is reached. A successful call also moves the iterator on, which
// is why the second call here meets true.
TEST(NextNumberInList, StepsThroughAnArray) {
    const json list = json::parse("[4, true]");
    auto next = list.cbegin();
    auto first = next_number_in_list(next, list.cend());
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, 4.0f);
    EXPECT_EQ(next_number_in_list(next, list.cend()).error(), "invalid type: boolean `true`, expected f32");
    // The failed call left the iterator on the bad element, so it has to be stepped over by hand
    // to reach the end.
    ++next;
    auto end = next_number_in_list(next, list.cend());
    ASSERT_TRUE(end);
    EXPECT_FALSE(*end);
}

}  // namespace
}  // namespace tamberline::params
