/*
 * Turns single values of a parsed JSON tree into C++ values, or into an error text that says what
 * was found and what was expected. The readers check the JSON kind first and word a failure
 * through invalid_type or invalid_value, which take the found value's description from
 * describe_json_value. The integer readers share one template working on sign and magnitude. The
 * read_into overloads hand a reader's result to assign_result, so a field keeps its old value when
 * the read fails.
 */
#include "params/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "params/json_writer.hpp"

namespace tamberline::params {
namespace {

using nlohmann::json;
using value_t = json::value_t;

template <class Int>
void append_integer(std::string& out, Int value) {
    // The longest 64-bit integer text has 20 characters, as in -9223372036854775808, so the
    // conversion cannot run out of room and ec needs no check.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

std::string message(std::string_view head, std::string_view found, std::string_view expected) {
    std::string out;
    out.reserve(head.size() + found.size() + expected.size() + 12);
    out += head;
    out += found;
    out += ", expected ";
    out += expected;
    return out;
}

std::string quoted_message(std::string_view head, std::string_view name) {
    std::string out(head);
    out += '`';
    out += name;
    out += '`';
    return out;
}

// A JSON integer as a signed 64-bit value, or nullopt when it does not fit (a large unsigned).
struct IntegerValue {
    // Sign and magnitude held apart cover both JSON integer kinds, from -2^63 up to 2^64 - 1,
    // which no single 64-bit type spans.
    bool negative;
    std::uint64_t magnitude;
};

// Gives nullopt only for a value that is not of an integer kind, such as 8.0 or null. No integer
// is refused for its size here; read_integer checks the range.
std::optional<IntegerValue> integer_of(const json& value) {
    if (value.type() == value_t::number_unsigned) return IntegerValue{false, value.get<std::uint64_t>()};
    if (value.type() == value_t::number_integer) {
        const std::int64_t v = value.get<std::int64_t>();
        // Subtracting as unsigned avoids the overflow that -v would have for -2^63. For v = -5 the
        // cast gives 2^64 - 5 and the subtraction wraps round to 5.
        if (v < 0) return IntegerValue{true, static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(v)};
        return IntegerValue{false, static_cast<std::uint64_t>(v)};
    }
    return std::nullopt;
}

}  // namespace

std::string describe_json_value(const json& value) {
    std::string out;
    switch (value.type()) {
        case value_t::null: return "null";
        case value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case value_t::number_unsigned:
            out = "integer `";
            append_integer(out, value.get<std::uint64_t>());
            break;
        case value_t::number_integer:
            out = "integer `";
            append_integer(out, value.get<std::int64_t>());
            break;
        case value_t::number_float: {
            // The number as the writer writes it: in f32 form. One beyond the f32 range keeps
            // its own digits, since the writer would show it as null.
            out = "floating point `";
            const double number = value.get<double>();
            const float narrowed = static_cast<float>(number);
            // 1e40 is finite as a double but infinite as f32, so it is shown as `1e+40`, while 0.1
            // takes the f32 branch and is shown as `0.1`.
            if (std::isfinite(narrowed) || !std::isfinite(number)) append_f32_text(out, narrowed);
            else append_f64_text(out, number);
            break;
        }
        case value_t::string:
            out = "string ";
            append_json_string(out, value.get_ref<const std::string&>());
            return out;
        case value_t::array: return "sequence";
        case value_t::object: return "map";
        case value_t::binary: return "byte array";
        case value_t::discarded: return "null";
    }
    // Only the three number kinds get here, to close the backtick opened in their case; the other
    // kinds have already returned.
    out += '`';
    return out;
}

std::string invalid_type(const json& found, std::string_view expected) {
    return message("invalid type: ", describe_json_value(found), expected);
}

std::string invalid_value(const json& found, std::string_view expected) {
    return message("invalid value: ", describe_json_value(found), expected);
}

std::string missing_field(std::string_view field) { return quoted_message("missing field ", field); }

std::string duplicate_field(std::string_view field) { return quoted_message("duplicate field ", field); }

std::string invalid_length(std::size_t length, std::string_view expected) {
    std::string found;
    append_integer(found, length);
    return message("invalid length ", found, expected);
}

std::expected<float, std::string> read_f32(const json& value) {
    constexpr double largest = std::numeric_limits<float>::max();
    switch (value.type()) {
        // Integers need no clamp, since even 2^64 - 1 is far below the largest f32. Above 2^24
        // they may be rounded.
        case value_t::number_unsigned: return static_cast<float>(value.get<std::uint64_t>());
        case value_t::number_integer: return static_cast<float>(value.get<std::int64_t>());
        case value_t::number_float: {
            const double v = value.get<double>();
            // An infinity here would be written as null and never read again.
            if (v > largest) return std::numeric_limits<float>::max();
            if (v < -largest) return -std::numeric_limits<float>::max();
            return static_cast<float>(v);
        }
        default: return std::unexpected(invalid_type(value, "f32"));
    }
}

namespace {

// The shared rule of the integer kinds: an integer in [min, max], else the value error; any
// other value, a fraction-form number included, is the type error.
template <class Int>
std::expected<Int, std::string> read_integer(const json& value, std::string_view kind_name) {
    const auto integer = integer_of(value);
    if (!integer) return std::unexpected(invalid_type(value, kind_name));
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
    if (integer->negative) {
        // For i32 this is 2^31, one more than max, so -2147483648 passes and -2147483649 does not.
        // For an unsigned type the is_signed test refuses a negative number as a value error, not
        // a type error.
        constexpr auto min_magnitude = static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(std::numeric_limits<Int>::min());
        if (!std::numeric_limits<Int>::is_signed || integer->magnitude > min_magnitude)
            return std::unexpected(invalid_value(value, kind_name));
        // Negates without signed overflow: magnitude 5 becomes 2^64 - 5, which is -5 as int64_t
        // and fits Int by the check above.
        return static_cast<Int>(static_cast<std::int64_t>(static_cast<std::uint64_t>(0) - integer->magnitude));
    }
    if (integer->magnitude > max) return std::unexpected(invalid_value(value, kind_name));
    return static_cast<Int>(integer->magnitude);
}

}  // namespace

std::expected<std::uint8_t, std::string> read_u8(const json& value) { return read_integer<std::uint8_t>(value, "u8"); }

std::expected<std::int32_t, std::string> read_i32(const json& value) { return read_integer<std::int32_t>(value, "i32"); }

std::expected<std::uint64_t, std::string> read_u64(const json& value, std::string_view kind_name) {
    return read_integer<std::uint64_t>(value, kind_name);
}

std::expected<bool, std::string> read_bool(const json& value) {
    // Nothing is converted: the numbers 0 and 1 and the string "true" are type errors.
    if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

std::expected<std::string, std::string> read_string(const json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.get_ref<const std::string&>();
}

// The outer layer carries the error, the inner one the end of the elements. On an error `next`
// stays on the failing element. Both iterators must come from the same array.
std::expected<std::optional<float>, std::string> next_number_in_list(json::const_iterator& next, json::const_iterator end) {
    if (next == end) return std::optional<float>{};
    auto number = read_f32(*next);
    if (!number) return std::unexpected(std::move(number.error()));
    ++next;
    return std::optional<float>{*number};
}

std::expected<std::vector<float>, std::string> number_list_from_json(const json& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<float> list;
    list.reserve(value.size());
    auto next = value.cbegin();
    const auto end = value.cend();
    for (;;) {
        auto number = next_number_in_list(next, end);
        if (!number) return std::unexpected(std::move(number.error()));
        // This asks whether there was an element, not whether it is zero, so 0.0 is kept and an
        // empty array gives an empty list.
        if (!*number) return list;
        list.push_back(**number);
    }
}

Status read_into(const json& value, float& out) { return assign_result(read_f32(value), out); }
Status read_into(const json& value, bool& out) { return assign_result(read_bool(value), out); }
Status read_into(const json& value, std::string& out) { return assign_result(read_string(value), out); }
Status read_into(const json& value, std::uint8_t& out) { return assign_result(read_u8(value), out); }
Status read_into(const json& value, std::int32_t& out) { return assign_result(read_i32(value), out); }
Status read_into(const json& value, std::uint64_t& out) { return assign_result(read_u64(value, "usize"), out); }
Status read_into(const json& value, std::vector<float>& out) { return assign_result(number_list_from_json(value), out); }

}  // namespace tamberline::params
