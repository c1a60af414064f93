#pragma once
// Writing one mapped number into the parameter text of a converted patch, editing the text in
// place so that everything around the number stays byte for byte.
#include <string>
#include <string_view>

namespace tamberline::banks::hydra {

// The text is a JSON object (checked once per conversion through the parameter reader), so its
// top-level fields can be told from the same names deeper down.
bool is_json_object(std::string_view text);

// Replaces the number held by the top-level field `key` of the object text with `value` written
// with four decimals ("0.5000", "-12.0000"). Only there: a field of that name inside a
// sub-record, or the same text as a modulation route's destination, is left alone. False, and
// nothing changed, when there is no such field, it holds no number, or the value is not finite.
bool write_top_level_number(std::string& object_text, std::string_view key, float value);

}  // namespace tamberline::banks::hydra
