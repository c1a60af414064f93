/*
 * Converts between UTF-8 bytes and code points by bit arithmetic, without tables or a library.
 * Validation is repeated decoding, each step moving on by the size the decoder reports, so both
 * accept exactly the same sequences.
 */
#include "library/utf8_text.hpp"

namespace tamberline::library {

std::optional<CodePoint> decode_utf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads without a bounds check, so at must be less than text.size().
    const unsigned char lead = byte(at);
    if (lead < 0x80) return CodePoint{lead, 1};
    std::size_t size;
    char32_t value;
    char32_t least;
    // The lead byte gives the length and the top bits; least is the smallest value that needs that
    // length, so C0 80, which decodes to 0, is refused as overlong.
    if ((lead & 0xE0) == 0xC0) size = 2, value = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0) size = 3, value = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0) size = 4, value = lead & 0x07, least = 0x10000;
    else return std::nullopt;
    if (at + size > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < size; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        // Each further byte adds six bits: C3 A9 starts as 3 and becomes 0xE9.
        value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return CodePoint{value, size};
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto c = decode_utf8(text, at);
        if (!c) return false;
        at += c->size;
    }
    return true;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC comes out as E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace tamberline::library
