/*
 * Checks the tolerant scanner for the mapping file at its three levels: finding one field's text,
 * turning pieces of text into entries, and reading the file beside the banks. The inputs are
 * mostly malformed or borderline, because the scanner skips what it cannot use instead of
 * reporting it. A bad word or a missing param drops the entry, whereas a bad scale or offset only
 * falls back to its default.
 */
#include "banks/hydra/map.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "testsupport/temporary_data_folder.hpp"

namespace tamberline::banks::hydra {
namespace {

TEST(HydraMapScanner, FieldValues) {
    EXPECT_EQ(json_field(R"({"word": 5, "param": "level"})", "word"), "5");
    EXPECT_EQ(json_field(R"({"word": 5, "param": "level"})", "param"), "level");
    EXPECT_EQ(json_field(R"({"scale":-1.5e+3,"x":1})", "scale"), "-1.5e+3");
    EXPECT_EQ(json_field("{\"scale\":\xC2\xA0\t\"0.25\"}", "scale"), "0.25");  // any White_Space, quoted numbers
    EXPECT_EQ(json_field(R"({"param": "a\"b"})", "param"), "a\\");               // no escapes: the first quote ends it
    EXPECT_EQ(json_field(R"({"param": ""})", "param"), "");
    // A value that is neither quoted nor made of number characters counts as present but empty,
    // unlike the missing parts further down, which give nothing.
    EXPECT_EQ(json_field(R"({"word": true})", "word"), "");
    EXPECT_EQ(json_field(R"({"word":   )", "word"), "");
    EXPECT_EQ(json_field(R"({"word": 12)", "word"), "12");
    EXPECT_EQ(json_field(R"({"param": "open)", "param"), std::nullopt);
    EXPECT_EQ(json_field(R"({"word" 5})", "word"), std::nullopt);
    // The key is searched with both its quotes, so "words" does not match.
    EXPECT_EQ(json_field(R"({"words": 5})", "word"), std::nullopt);
    // The first "scale" is the value of "param", and the first ":" after it belongs to "word".
    EXPECT_EQ(json_field(R"({"param": "scale", "word": 7, "scale": 2})", "scale"), "7");
}

TEST(HydraMapScanner, EntriesAndTheirDefaults) {
    const auto map = parse_hydra_map(R"([
        {"word": 1, "param": "level", "scale": "0.5", "offset": -2, "confidence": "sure"},
        {"word": "+2", "param": "pan"},
        {"word": 3},
        {"param": "glide"},
        {"word": -1, "param": "x"}, {"word": 1.5, "param": "x"}, {"word": "+", "param": "x"},
        {"word": 18446744073709551616, "param": "x"},
        {"word": 18446744073709551615, "param": "", "scale": "abc", "offset": "1e"},
        {"word": 4, "param": "outer", "nested": {"word": 9, "param": "inner"}}
    ])");
    // The five are level, pan, the largest 64-bit word, outer and inner. Dropped are the entry
    // without a param, the one without a word, and the words -1, 1.5, "+" and
    // 18446744073709551616, which is one past the largest.
    ASSERT_EQ(map.size(), 5u);
    EXPECT_EQ(map[0].word, 1u);
    EXPECT_EQ(map[0].param, "level");
    EXPECT_EQ(map[0].scale, 0.5f);
    EXPECT_EQ(map[0].offset, -2.0f);
    EXPECT_EQ(map[0].confidence, "sure");
    EXPECT_EQ(map[1].word, 2u);
    EXPECT_EQ(map[1].scale, 1.0f);
    EXPECT_EQ(map[1].offset, 0.0f);
    EXPECT_EQ(map[1].confidence, "guess");
    EXPECT_EQ(map[2].word, 18446744073709551615u);
    // An empty param is kept as an entry; only a missing one drops it.
    EXPECT_EQ(map[2].param, "");
    EXPECT_EQ(map[2].scale, 1.0f);
    EXPECT_EQ(map[2].offset, 0.0f);
    EXPECT_EQ(map[3].param, "outer");  // cut at the inner "{", which starts an entry of its own
    EXPECT_EQ(map[4].word, 9u);
    EXPECT_EQ(map[4].param, "inner");

    EXPECT_EQ(parse_hydra_map(R"({"word": 0, "param": "level", "scale": 0.1})").at(0).scale, 0.1f);
    // 1e39 is beyond the largest float, about 3.4e38, and becomes an infinity instead of falling
    // back to 1. At the other end, 1e-400 becomes 0.
    EXPECT_TRUE(std::isinf(parse_hydra_map(R"({"word":0,"param":"a","scale":1e39})").at(0).scale));
    EXPECT_TRUE(std::isinf(parse_hydra_map(R"({"word":0,"param":"a","scale":-1e400})").at(0).scale));
    EXPECT_EQ(parse_hydra_map(R"({"word":0,"param":"a","scale":1e-400})").at(0).scale, 0.0f);
    EXPECT_EQ(parse_hydra_map(R"({"word":0,"param":"a","scale":".5"})").at(0).scale, 0.5f);
    EXPECT_EQ(parse_hydra_map(R"({"word":0,"param":"a","scale":"5."})").at(0).scale, 5.0f);
    EXPECT_EQ(parse_hydra_map(R"({"word":0,"param":"a","scale":"."})").at(0).scale, 1.0f);
    EXPECT_EQ(parse_hydra_map(R"({"word":0,"param":"a","scale":"1 "})").at(0).scale, 1.0f);
    EXPECT_TRUE(parse_hydra_map("[]").empty());
}

TEST(HydraMapScanner, TheFileBesideTheBanks) {
    const tamberline::testing::TemporaryDataFolder folder;
    EXPECT_TRUE(read_hydra_map(folder.path()).empty());
    std::ofstream(folder.path() / "hydra_map.json") << R"([{"word": 0, "param": "level"}])";
    EXPECT_EQ(read_hydra_map(folder.path()).size(), 1u);
    // The stream truncates the file, so this replaces the usable map above. The single byte E9 is
    // not valid UTF-8 before "v", and it empties the whole map, not just its entry.
    std::ofstream(folder.path() / "hydra_map.json") << "[{\"word\": 0, \"param\": \"l\xE9vel\"}]";
    EXPECT_TRUE(read_hydra_map(folder.path()).empty());  // not UTF-8
}

}  // namespace
}  // namespace tamberline::banks::hydra
