#pragma once
// The one entry point from JSON text to a parsed tree for every reader: commands, parameter text,
// files and manifests. A parsed object keeps one value per key, so a key given twice in the text
// is refused here, before the tree could silently keep one of the two; and text nested deeper
// than any real document is refused before a tree is built, so that nothing which walks a tree
// by recursion (copies, writers, readers) can be driven off the end of its thread's stack.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tamberline::params {

// The deepest nesting of arrays and objects taken; a patch is about five levels deep.
inline constexpr std::size_t json_nesting_limit = 512;

// "JSON nested deeper than 512 levels"
std::string too_deep_text();

// No bound on the number of values, for text whose size already bounds its tree.
inline constexpr std::size_t any_number_of_values = static_cast<std::size_t>(-1);

// "JSON holding more than {} values": for a reader of text that unpacks from far fewer bytes, so
// that its tree stops growing at a size fixed in advance.
std::string too_many_values_text(std::size_t max_values);

// A key given twice in one object, and where that object lies: the member keys and array
// positions (in decimal) from the root down to it.
struct RepeatedKey {
    std::string key;
    std::vector<std::string> path;
};

struct ParsedJsonText {
    nlohmann::json tree;
    std::optional<RepeatedKey> repeated;  // the first in text order; the tree then holds the last value
};

// For callers that word the refusal of a repeated key themselves (a command names the argument
// it lies in, a soundbank keeps the last value); syntax errors, nesting beyond the limit and more
// than `max_values` values (arrays, objects and their members all count) are refused all the same.
std::expected<ParsedJsonText, std::string> parse_json_text_noting_repeats(
    std::string_view text, std::size_t max_values = any_number_of_values);

// The tree, "duplicate field `{}`" for the first key repeated within one object (in text
// order), too_deep_text(), or the parser's own description of a syntax error.
std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text);

}  // namespace tamberline::params
