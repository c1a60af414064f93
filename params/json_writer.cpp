/*
 * Builds JSON text by appending to a string, with number and string formatting in free functions
 * that JsonWriter calls after placing any comma. Floats go through the shortest round-trip digits
 * and are then laid out by append_decimal_layout. The writer keeps one comma flag and no stack of
 * open containers, so the caller must pair each begin with its end and follow each key with one
 * value.
 */
#include "params/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace tamberline::params {
namespace {

// Lays out shortest digits d1..dn times 10^exponent: plain notation from 1e-6 to below 1e13,
// scientific outside it.
void append_decimal_layout(std::string& out, std::string_view digits, int exponent) {
    // The decimal point belongs after the first digit, so "125" with exponent 1 means 12.5. The
    // three plain forms are, by example, "125" with -3 giving 0.00125, "125" with 1 giving 12.5,
    // and "15" with 3 giving 1500.0.
    const int n = static_cast<int>(digits.size());
    if (exponent >= -6 && exponent <= 12) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else if (exponent < n - 1) {
            out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(exponent + 1));
        } else {
            out += digits;
            out.append(static_cast<std::size_t>(exponent - n + 1), '0');
            out += ".0";
        }
        return;
    }
    out += digits[0];
    if (n > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    char buf[8];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::abs(exponent));
    out.append(buf, end);
}

// std::to_chars in scientific form gives the shortest round-trip digits ("1.25e+02");
// split them into the digit string and the exponent and lay them out ourselves.
template <class Float>
void append_floating_text(std::string& out, Float value) {
    // Tested before the sign is written, so negative infinity gives null and not -null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // signbit also sees the sign of negative zero, which comes out as -0.0; a comparison with 0
    // would lose it.
    if (std::signbit(value)) out += '-';
    if (value == 0) {
        out += "0.0";
        return;
    }
    char buf[48];
    // The value stays in its own type here: 0.1 as f32 gives the single digit 1, but widened to
    // double it would give 0.10000000149011612.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    const std::size_t e = sci.find('e');
    char digits[24];
    std::size_t n = 0;
    for (std::size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits[n++] = sci[i];
    int exponent = 0;
    const char* exp_begin = sci.data() + e + 1;
    // from_chars accepts a minus sign but no plus, so "+02" would leave the exponent at 0.
    if (*exp_begin == '+') ++exp_begin;
    std::from_chars(exp_begin, end, exponent);
    append_decimal_layout(out, std::string_view(digits, n), exponent);
}

}  // namespace

void append_f32_text(std::string& out, float value) { append_floating_text(out, value); }

void append_f64_text(std::string& out, double value) { append_floating_text(out, value); }

std::string f32_text(float value) {
    std::string out;
    append_f32_text(out, value);
    return out;
}

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative control
        // characters; they are copied unchanged.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Copies the plain bytes before the escape in one go. For a"b this appends a, then the
        // escaped quote, and the final append adds b.
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xf];
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

JsonWriter::JsonWriter() { out_.reserve(128); }

void JsonWriter::before_value() {
    if (need_comma_) out_ += ',';
    need_comma_ = true;
}

void JsonWriter::begin_object() {
    before_value();
    out_ += '{';
    // Must come after before_value, which sets the flag; otherwise the first member would get a
    // comma before it.
    need_comma_ = false;
}

void JsonWriter::end_object() {
    out_ += '}';
    // The closed container now counts as a finished value of its parent, whatever it held, even
    // nothing.
    need_comma_ = true;
}

void JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    need_comma_ = false;
}

void JsonWriter::end_array() {
    out_ += ']';
    need_comma_ = true;
}

void JsonWriter::key(std::string_view name) {
    // The comma is written here and not by before_value because the flag must end up false, or the
    // value would get a comma after the colon.
    if (need_comma_) out_ += ',';
    append_json_string(out_, name);
    out_ += ':';
    need_comma_ = false;
}

void JsonWriter::number(float value) {
    before_value();
    append_f32_text(out_, value);
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
    before_value();
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, end);
}

void JsonWriter::signed_integer(std::int64_t value) {
    before_value();
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, end);
}

void JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
}

void JsonWriter::string(std::string_view text) {
    before_value();
    append_json_string(out_, text);
}

}  // namespace tamberline::params
