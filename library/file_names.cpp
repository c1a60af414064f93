/*
 * Turns typed text into file names and one-line values. Both name mappings walk the text through
 * for_each_character, put "_" for whatever may not pass, trim the ends, then guard against an
 * empty result or a device name. For the ASCII form that guard sits in patch_file_name, so a
 * direct caller of ascii_file_name_form has to handle an empty answer. to_single_line decodes in a
 * loop of its own and neither trims nor checks names.
 */
#include "library/file_names.hpp"

#include <array>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "library/unicode_text.hpp"

namespace tamberline::library {

namespace {

// Entries must be upper case: is_reserved_device_name folds only the candidate's letters, so a
// lower-case entry would never match.
constexpr std::array<std::string_view, 22> reserved_device_names = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_ascii_letter_or_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Other numbers count as digits too, so "²" and "½" stay in a name.
bool is_letter_or_digit(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto category = u_charType(c);
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

bool is_control(UChar32 c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Calls visit(code point, its bytes) for each character; a malformed byte is visited alone as -1.
template <class Visit>
void for_each_character(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        visit(c, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
}

std::string_view trim_dots(std::string_view text) {
    while (!text.empty() && text.front() == '.') text.remove_prefix(1);
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    return text;
}

}  // namespace

// Compares the whole name: "con" matches, "con.txt" does not, so callers test the part without an
// extension.
bool is_reserved_device_name(std::string_view name) {
    for (std::string_view reserved : reserved_device_names) {
        if (reserved.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) same = ascii_upper(name[i]) == reserved[i];
        if (same) return true;
    }
    return false;
}

std::string sanitize_file_name(const std::string& text) {
    std::string mapped;
    mapped.reserve(text.size());
    for_each_character(text, [&](UChar32 c, std::string_view bytes) {
        // c is negative for malformed bytes; they skip the property lookup and become "_".
        const bool keep = c == ' ' || c == '-' || c == '.' || c == '_' || (c >= 0 && is_letter_or_digit(c));
        if (keep) mapped.append(bytes);
        else mapped.push_back('_');
    });
    // Blanks can hide dots and dots can hide blanks, hence three trims: " . Pad . " becomes ". Pad
    // .", then " Pad ", then "Pad".
    const std::string_view cleaned = trim_white_space(trim_dots(trim_white_space(mapped)));
    // One pass of trimming can leave "." or ".." (from ". .. ."): those name the folder itself or
    // its parent, so a name of only dots and blanks is "Untitled" however they are arranged.
    if (cleaned.find_first_not_of(". ") == std::string_view::npos) return "Untitled";
    std::string answer(cleaned);
    // Only the part before the first dot is tested, but the "_" goes at the very end: "Com1.old"
    // becomes "Com1.old_".
    if (is_reserved_device_name(cleaned.substr(0, cleaned.find('.')))) answer.push_back('_');
    return answer;
}

std::string ascii_file_name_form(const std::string& text) {
    std::string mapped;
    mapped.reserve(text.size());
    for_each_character(text, [&](UChar32 c, std::string_view bytes) {
        // A two-byte "é" is one visit and so gives one "_", not two.
        const bool keep = bytes.size() == 1 && (is_ascii_letter_or_digit(bytes[0]) || c == '-' || c == ' ');
        mapped.push_back(keep ? bytes[0] : '_');
    });
    return std::string(trim_white_space(mapped));
}

std::string patch_file_name(const std::string& patch_name) {
    std::string name = ascii_file_name_form(patch_name);
    name.reserve(name.size() + patch_extension.size());
    // Must come before the extension is added, since the device check compares whole names: "con"
    // ends as "con_.tamberline".
    if (name.empty()) name = "Untitled";
    else if (is_reserved_device_name(name)) name.push_back('_');
    // Outer blanks are already trimmed, so only inner ones turn into "_": " My Pad " gives
    // "My_Pad.tamberline".
    for (char& c : name)
        if (c == ' ') c = '_';
    name.append(patch_extension);
    return name;
}

std::string to_single_line(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {  // the usual case: one byte, one character
            line.push_back(is_control(b) ? ' ' : static_cast<char>(b));
            ++i;
            continue;
        }
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // Without c >= 0 the negative value of malformed bytes would pass is_control and become a
        // blank; instead they are copied unchanged.
        if (c >= 0 && is_control(c)) line.push_back(' ');
        else line.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    }
    return line;
}

}  // namespace tamberline::library
