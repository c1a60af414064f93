/*
 * Exercises the step from raw text to a JSON tree and the limits applied on the way.
 * parse_json_text refuses repeated keys, bad syntax and nesting past json_nesting_limit;
 * params_from_json_text passes on the same depth error. parse_json_text_noting_repeats instead
 * keeps the tree, reports where a repeated key lies and can bound the number of values. Several
 * inputs are built by nested, which makes texts up to a million levels deep.
 */
#include "params/json_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/synth_params.hpp"

namespace tamberline::params {
namespace {

// Repeats are found at different depths and reported in text order: in the last case the inner x
// comes before the second a of the outer object, so x is named.
TEST(ParseJsonText, RefusesAKeyGivenTwiceInOneObject) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"level":1,"level":2})", "duplicate field `level`"},
        {R"({"fx":{"reverbMix":1,"chorusOn":true,"reverbMix":2}})", "duplicate field `reverbMix`"},
        {R"([{"on":true},{"kind":"a","kind":"b"}])", "duplicate field `kind`"},
        {R"({"b":1,"b":2,"a":1,"a":2})", "duplicate field `b`"},  // the first repeat in the text
        {R"({"a":{"x":1,"x":2},"a":3})", "duplicate field `x`"},
    };
    for (const auto& c : cases) {
        auto tree = parse_json_text(c.text);
        ASSERT_FALSE(tree) << c.text;
        EXPECT_EQ(tree.error(), c.error);
    }
}

// Keys are compared within one object only; here "on" occurs in two list elements and again at the
// top.
TEST(ParseJsonText, AcceptsTheSameKeyInDifferentObjects) {
    auto tree = parse_json_text(R"({"a":{"a":1},"list":[{"on":true},{"on":false}],"on":3})");
    ASSERT_TRUE(tree) << tree.error();
    EXPECT_EQ((*tree)["a"]["a"], 1);
    EXPECT_EQ((*tree)["list"][1]["on"], false);
}

TEST(ParseJsonText, KeepsKeysInBytewiseOrder) {
    auto tree = parse_json_text(R"({"b":1,"a":2,"B":3,"\u00e9":4})");
    ASSERT_TRUE(tree);
    std::vector<std::string> keys;
    for (const auto& [key, value] : tree->items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b", "\xc3\xa9"}));
}

TEST(ParseJsonText, ReportsSyntaxErrorsInPlainWords) {
    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "{} x"}) {
        auto tree = parse_json_text(text);
        ASSERT_FALSE(tree) << text;
        EXPECT_NE(tree.error().find("parse error"), std::string::npos) << tree.error();
        // nlohmann's own messages open with a bracketed exception name, which must not reach the
        // caller.
        EXPECT_NE(tree.error().front(), '[');
    }
}

// Puts depth copies of open and close around inner: depth 3 with "[", "7" and "]" gives [[[7]]].
// An open text with two brackets, such as "[{\"k\":", adds two levels a copy, so 500,000 copies
// make a million levels.
std::string nested(std::size_t depth, std::string_view open, std::string_view inner, std::string_view close) {
    std::string text;
    text.reserve(depth * (open.size() + close.size()) + inner.size());
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += inner;
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(ParseJsonText, RefusesNestingBeyondTheLimitBeforeBuildingATree) {
    EXPECT_EQ(too_deep_text(), "JSON nested deeper than 512 levels");
    const std::string refused[] = {
        nested(1'000'000, "[", "", "]"),
        nested(1'000'000, "{\"a\":", "0", "}"),
        nested(500'000, "[{\"k\":", "1", "}]"),
        std::string(1'000'000, '['),  // never closed: refused for its depth, not parsed to its end
        nested(json_nesting_limit + 1, "[", "", "]"),
    };
    for (const auto& text : refused) {
        auto tree = parse_json_text(text);
        ASSERT_FALSE(tree);
        EXPECT_EQ(tree.error(), too_deep_text());
    }
    // Exactly json_nesting_limit levels still pass, while one more was refused above. Walking down
    // the same number of levels to the 7 shows that the tree is complete.
    auto deepest = parse_json_text(nested(json_nesting_limit, "[", "7", "]"));
    ASSERT_TRUE(deepest) << deepest.error();
    const nlohmann::json* inner = &*deepest;
    for (std::size_t i = 0; i < json_nesting_limit; ++i) inner = &inner->at(0);
    EXPECT_EQ(*inner, 7);
}

// The 2000 brackets inside strings are far past the limit but open nothing. The second text puts
// an escaped quote before its brackets, which must not end the string. In the third, the outer
// array and the limit - 1 inner ones come to exactly the limit.
TEST(ParseJsonText, CountsOnlyBracketsOutsideStrings) {
    const std::string brackets(2000, '[');
    for (const std::string& text : {"[\"" + brackets + "\"]", "{\"" + brackets + "\":\"\\\"" + brackets + "\"}",
                                    "[\"\\\\\"," + nested(json_nesting_limit - 1, "[", "", "]") + "]"}) {
        auto tree = parse_json_text(text);
        EXPECT_TRUE(tree) << tree.error() << " " << text.substr(0, 40);
    }
    // A backslash ending a string's escapes leaves the brackets after the string counted.
    EXPECT_EQ(parse_json_text("[\"\\\\\"," + nested(json_nesting_limit, "[", "", "]") + "]").error(), too_deep_text());
}

TEST(ParseJsonText, ParameterTextAtAnyDepthIsRefusedWithTheSameText) {
    for (const auto& text : {nested(1'000'000, "[", "", "]"), "{\"mods\":" + nested(1'000'000, "[", "", "]") + "}"}) {
        auto params = params_from_json_text(text);
        ASSERT_FALSE(params);
        EXPECT_EQ(params.error(), too_deep_text());
    }
}

// The path leads to the object that holds the repeated key, without the key itself, and gives an
// array index as text: "1" is the second track. The tree keeps the later value, so "on" is false.
TEST(ParseJsonTextNotingRepeats, KeepsTheTreeAndSaysWhereTheRepeatedKeyLies) {
    auto parsed = parse_json_text_noting_repeats(R"({"args":{"params":{"seq":{"tracks":[{},{"on":true,"on":false}]}}},"name":"set_all"})");
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_TRUE(parsed->repeated);
    EXPECT_EQ(parsed->repeated->key, "on");
    EXPECT_EQ(parsed->repeated->path, (std::vector<std::string>{"args", "params", "seq", "tracks", "1"}));
    EXPECT_EQ(parsed->tree["name"], "set_all");
    EXPECT_EQ(parsed->tree["args"]["params"]["seq"]["tracks"][1]["on"], false);

    auto top = parse_json_text_noting_repeats(R"({"name":"a","name":"b"})");
    ASSERT_TRUE(top && top->repeated);
    // An empty path means the outermost object; the absence of a repeat shows in repeated itself
    // being empty.
    EXPECT_TRUE(top->repeated->path.empty());
    EXPECT_FALSE(parse_json_text_noting_repeats(R"({"a":[1,{"b":2}]})")->repeated);
}

// Containers, members and elements count alike; the parse stops at the first value past the bound.
TEST(ParseJsonTextNotingRepeats, StopsAtTheFirstValuePastTheBound) {
    EXPECT_EQ(too_many_values_text(4), "JSON holding more than 4 values");
    // Each text holds four values: [1,2,3] is the array and its three elements. Keys are not
    // counted. A bound of 4 therefore passes and a bound of 3 refuses.
    for (const char* text : {"[1,2,3]", R"({"a":[],"b":"x","c":0})", R"({"a":{"b":null},"c":1})"}) {
        EXPECT_TRUE(parse_json_text_noting_repeats(text, 4)) << text;
        EXPECT_EQ(parse_json_text_noting_repeats(text, 3).error(), too_many_values_text(3)) << text;
    }
    // The array, 1 and 2 use up the bound, so the parse stops at the 3 and never reports the
    // syntax error at x.
    EXPECT_EQ(parse_json_text_noting_repeats("[1,2,3,4,5,x", 3).error(), too_many_values_text(3));
}

}  // namespace
}  // namespace tamberline::params
