/*
 * Cleans user text for use as a file name, as a single line, or without surrounding white space.
 * The three public functions walk the text one UTF-8 code point at a time and share the same
 * character classes, but treat undecodable bytes differently: the file name replaces them, the
 * other two leave them in place. Letters and digits beyond ASCII are judged by the C library's
 * tables together with a list of extra number ranges.
 */
#include "library/file_name_rules.hpp"

#include <algorithm>
#include <array>
#include <locale.h>
#include <wctype.h>

#include "library/utf8_text.hpp"

namespace tamberline::library {
namespace {

// The Unicode White_Space set.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Both ends belong to the range.
struct Range {
    char32_t first, last;
};

// Digits of category No (superscripts, fractions, circled and other numbers), which the C
// library counts neither as letters nor as digits.
constexpr Range other_numbers[] = {
    {0x00B2, 0x00B3},   {0x00B9, 0x00B9},   {0x00BC, 0x00BE},   {0x09F4, 0x09F9},   {0x0B72, 0x0B77},
    {0x0BF0, 0x0BF2},   {0x0C78, 0x0C7E},   {0x0D58, 0x0D5E},   {0x0D70, 0x0D78},   {0x0F2A, 0x0F33},
    {0x1369, 0x137C},   {0x17F0, 0x17F9},   {0x19DA, 0x19DA},   {0x2070, 0x2070},   {0x2074, 0x2079},
    {0x2080, 0x2089},   {0x2150, 0x215F},   {0x2189, 0x2189},   {0x2460, 0x249B},   {0x24EA, 0x24FF},
    {0x2776, 0x2793},   {0x2CFD, 0x2CFD},   {0x3192, 0x3195},   {0x3220, 0x3229},   {0x3248, 0x324F},
    {0x3251, 0x325F},   {0x3280, 0x3289},   {0x32B1, 0x32BF},   {0xA830, 0xA835},   {0x10107, 0x10133},
    {0x10175, 0x10178}, {0x1018A, 0x1018B}, {0x102E1, 0x102FB}, {0x10320, 0x10323}, {0x10858, 0x1085F},
    {0x10879, 0x1087F}, {0x108A7, 0x108AF}, {0x108FB, 0x108FF}, {0x10916, 0x1091B}, {0x109BC, 0x109BD},
    {0x109C0, 0x109CF}, {0x109D2, 0x109FF}, {0x10A40, 0x10A48}, {0x10A7D, 0x10A7E}, {0x10A9D, 0x10A9F},
    {0x10AEB, 0x10AEF}, {0x10B58, 0x10B5F}, {0x10B78, 0x10B7F}, {0x10BA9, 0x10BAF}, {0x10CFA, 0x10CFF},
    {0x10E60, 0x10E7E}, {0x10F1D, 0x10F26}, {0x10F51, 0x10F54}, {0x10FC5, 0x10FCB}, {0x11052, 0x11065},
    {0x111E1, 0x111F4}, {0x1173A, 0x1173B}, {0x118EA, 0x118F2}, {0x11C5A, 0x11C6C}, {0x11FC0, 0x11FD4},
    {0x16B5B, 0x16B61}, {0x16E80, 0x16E96}, {0x1D2C0, 0x1D2D3}, {0x1D2E0, 0x1D2F3}, {0x1D360, 0x1D378},
    {0x1E8C7, 0x1E8CF}, {0x1EC71, 0x1ECAB}, {0x1ECAD, 0x1ECAF}, {0x1ECB1, 0x1ECB4}, {0x1ED01, 0x1ED2D},
    {0x1ED2F, 0x1ED3D}, {0x1F100, 0x1F10C},
};

// The C library's Unicode tables give the Alphabetic property and the decimal digits.
locale_t unicode_ctype() {
    // Created once and kept for the life of the process. newlocale returns a null locale on
    // failure, which the caller has to test.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

bool is_letter_or_digit(char32_t c) {
    // ASCII is decided directly, without touching the table or the locale.
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    for (const Range& r : other_numbers)
        if (c >= r.first && c <= r.last) return true;
    if (const locale_t locale = unicode_ctype()) return iswalnum_l(static_cast<wint_t>(c), locale) != 0;
    return !is_control(c) && !is_white_space(c);  // no tables: keep foreign letters rather than lose them
}

// Names that Windows reserves for devices, in capitals because the comparison raises only the
// tested text.
constexpr std::array<std::string_view, 22> device_names = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

bool is_device_name(std::string_view text) {
    // Changes only a to z, so the process's locale has no influence on the match.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return std::any_of(device_names.begin(), device_names.end(), [&](std::string_view name) {
        return name.size() == text.size() && std::equal(name.begin(), name.end(), text.begin(),
                                                        [&](char a, char b) { return a == upper(b); });
    });
}

std::string_view trim(std::string_view text, char c) {
    while (!text.empty() && text.front() == c) text.remove_prefix(1);
    while (!text.empty() && text.back() == c) text.remove_suffix(1);
    return text;
}

}  // namespace

// Replaces what is not allowed instead of deleting it, so "a/b:c" becomes "a_b_c". The result is
// never empty.
std::string sanitize_file_name(std::string_view text) {
    std::string mapped;
    mapped.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = decode_utf8(text, at);
        if (!c) {
            // Advances a single byte, so each undecodable byte gives its own underscore and
            // decoding resumes at the next one.
            mapped += '_';
            ++at;
            continue;
        }
        const bool keep = c->value == ' ' || c->value == '-' || c->value == '.' || c->value == '_' ||
                          is_letter_or_digit(c->value);
        if (keep) mapped.append(text.substr(at, c->size));
        else mapped += '_';
        at += c->size;
    }
    // After the mapping the only white space left is the blank.
    const std::string_view name = trim(trim(trim(mapped, ' '), '.'), ' ');
    if (name.empty()) return "Untitled";
    std::string answer(name);
    // Windows also reserves these names when an extension follows, so only the part before the
    // first dot is compared: "con.txt" becomes "con.txt_", while "console" stays.
    if (is_device_name(name.substr(0, name.find('.')))) answer += '_';
    return answer;
}

// Each control character becomes one blank, so a carriage return plus line feed gives two.
std::string to_single_line(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = decode_utf8(text, at);
        const std::size_t size = c ? c->size : 1;
        if (c && is_control(c->value)) line += ' ';
        else line.append(text.substr(at, size));
        at += size;
    }
    return line;
}

// Returns a view into `text`, valid only as long as the caller's characters are. Text made up of
// white space alone gives an empty view.
std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto c = decode_utf8(text, begin);
        if (!c || !is_white_space(c->value)) break;
        begin += c->size;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the first byte of the last code point.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const auto c = decode_utf8(text, start);
        // The decoded character must end exactly at `end`; stray continuation bytes fail this test
        // and stop the trimming, so they stay in the result.
        if (!c || start + c->size != end || !is_white_space(c->value)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace tamberline::library
