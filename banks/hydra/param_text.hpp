#pragma once
// Writing one mapped number into the parameter text of a converted patch, editing the text in
// place so that everything around the number stays byte for byte.
#include <expected>
#include <string>
#include <string_view>

namespace tamberline::banks::hydra {

// Nothing when the text is a JSON object (read through the parameter reader's entry), else why it
// cannot take mapped values.
std::expected<void, std::string> check_json_object(std::string_view text);

// Replaces the number held by the first field named `key` in the object text, at any depth (a
// name that several sub-records share is met where the text first has it), with `value` written
// with four decimals ("0.5000", "-12.0000"). Only keys count: the same text as a string value,
// such as a modulation route's destination, is passed over. False, and nothing changed, when no
// field has that name, the first one holds no number, or the value is not finite.
bool write_first_number_field(std::string& object_text, std::string_view key, float value);

}  // namespace tamberline::banks::hydra
