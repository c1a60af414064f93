/*
 * Checks and trims UTF-8 text, taking plain ASCII bytes on short paths and passing the rest to
 * ICU's macros. Validation walks forward and stops at the first malformed sequence. Trimming moves
 * one index in from each end and returns a view into the caller's bytes, so the result lives only
 * as long as the text it came from.
 */
#include "library/unicode_text.hpp"

#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tamberline::library {

namespace {

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The code point that starts at `at`, or a negative value for a malformed sequence.
UChar32 code_point_at(std::string_view text, std::size_t at, std::size_t& next) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    auto i = static_cast<std::int32_t>(at);
    UChar32 c = 0;
    // U8_NEXT moves i past at least one byte even when it sets c negative, so next is always
    // beyond at.
    U8_NEXT(bytes, i, length, c);
    next = static_cast<std::size_t>(i);
    return c;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Patch files are almost all ASCII: skip it eight bytes at a time.
        while (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            // The mask is the same for each byte, so the test does not depend on the machine's
            // byte order.
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= size) break;
        // Reached with under eight bytes left or a non-ASCII byte among the next eight; leading
        // ASCII bytes then go singly.
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        std::size_t next = i;
        if (code_point_at(text, i, next) < 0) return false;
        i = next;
    }
    return true;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto c = static_cast<unsigned char>(text[begin]);
        if (c < 0x80) {
            if (!is_ascii_white_space(c)) break;
            ++begin;
            continue;
        }
        std::size_t next = begin;
        const UChar32 cp = code_point_at(text, begin, next);
        if (cp < 0 || !u_isUWhiteSpace(cp)) break;
        begin = next;
    }
    std::size_t end = text.size();
    // Stopping at begin means text that is all white space ends with both indices equal and yields
    // an empty view.
    while (end > begin) {
        const auto c = static_cast<unsigned char>(text[end - 1]);
        if (c < 0x80) {
            if (!is_ascii_white_space(c)) break;
            --end;
            continue;
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        auto i = static_cast<std::int32_t>(end);
        UChar32 cp = 0;
        // Steps back over a whole sequence, so the three bytes of U+3000 go together; begin keeps
        // it from reading into the part already trimmed.
        U8_PREV(bytes, static_cast<std::int32_t>(begin), i, cp);
        if (cp < 0 || !u_isUWhiteSpace(cp)) break;
        end = static_cast<std::size_t>(i);
    }
    return text.substr(begin, end - begin);
}

}  // namespace tamberline::library
