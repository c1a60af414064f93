#pragma once
// The one entry point from JSON text to a parsed tree for every record reader. A parsed object
// keeps one value per key, so a key given twice in the text is refused here, before the tree
// could silently keep one of the two.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tamberline::params {

// The tree, "duplicate field `{}`" for the first key repeated within one object (in text
// order), or the parser's own description of a syntax error.
std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text);

}  // namespace tamberline::params
