#include "params/json_text.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tamberline::params {
namespace {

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
        EXPECT_NE(tree.error().front(), '[');
    }
}

}  // namespace
}  // namespace tamberline::params
