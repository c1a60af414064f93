#pragma once
// Reading field values out of a parsed JSON tree, with the error texts every record reader
// shares ("invalid type: string \"64\", expected f32").
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tamberline::params {

// Success or the error text of a failed read.
using Status = std::expected<void, std::string>;

// The found value in the reader's words: "boolean `true`", "integer `300`",
// "floating point `8.0`", "string \"64\"", "null", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);

std::string invalid_type(const nlohmann::json& found, std::string_view expected);
std::string invalid_value(const nlohmann::json& found, std::string_view expected);
std::string missing_field(std::string_view field);
std::string duplicate_field(std::string_view field);
std::string invalid_length(std::size_t length, std::string_view expected);

// Any JSON number, converted to the nearest f32. A magnitude beyond the f32 range becomes the
// largest finite f32 of its sign, so that what is read can always be written and read again.
std::expected<float, std::string> read_f32(const nlohmann::json& value);
// JSON integers within the type's range; a fraction-form number (also 8.0) is the wrong type.
std::expected<std::uint8_t, std::string> read_u8(const nlohmann::json& value);
std::expected<std::int32_t, std::string> read_i32(const nlohmann::json& value);
// `kind_name` is the expected kind in messages: "u64", or "usize" for counts and indices.
std::expected<std::uint64_t, std::string> read_u64(const nlohmann::json& value, std::string_view kind_name = "u64");
std::expected<bool, std::string> read_bool(const nlohmann::json& value);
std::expected<std::string, std::string> read_string(const nlohmann::json& value);

// A JSON array of numbers of any length, each converted as read_f32 does.
std::expected<std::vector<float>, std::string> number_list_from_json(const nlohmann::json& value);

// One f32 element of an array being read by position: nullopt at the end of the elements,
// otherwise the number (advancing `next`) or the f32 type error.
std::expected<std::optional<float>, std::string> next_number_in_list(nlohmann::json::const_iterator& next,
                                                                     nlohmann::json::const_iterator end);

// Reading into a field of each kind. Record kinds add their own overloads beside the record.
Status read_into(const nlohmann::json& value, float& out);
Status read_into(const nlohmann::json& value, bool& out);
Status read_into(const nlohmann::json& value, std::string& out);
Status read_into(const nlohmann::json& value, std::uint8_t& out);
Status read_into(const nlohmann::json& value, std::int32_t& out);
// Unsigned 64-bit fields of the records are counts and indices: their expected kind is "usize".
Status read_into(const nlohmann::json& value, std::uint64_t& out);
Status read_into(const nlohmann::json& value, std::vector<float>& out);

// Moves a reader's result into a field, or passes its error on.
template <class T>
Status assign_result(std::expected<T, std::string>&& result, T& out) {
    if (!result) return std::unexpected(std::move(result.error()));
    out = std::move(*result);
    return {};
}

}  // namespace tamberline::params
