/*
 * Walks the bytes once, copying each valid sequence unchanged and writing one U+FFFD for each
 * invalid stretch. The helper reports either a length to copy or a length to skip; both are at
 * least 1, so the loop always advances.
 */
#include "host/lossy_utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace tamberline::host {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `at`, or 0 with `invalid_length` set to the maximal
// prefix of a valid sequence (at least 1), as the Unicode replacement practice counts it.
std::size_t valid_sequence_length(std::string_view bytes, std::size_t at, std::size_t& invalid_length) {
    // Plain char may be signed, and bytes from 0x80 up would then compare as negative numbers.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(at);
    invalid_length = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint8_t second_low = 0x80;
    std::uint8_t second_high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed second byte rules out overlong forms after E0 and F0, surrogates after ED,
        // and values above U+10FFFF after F4.
        if (lead == 0xE0) second_low = 0xA0;
        if (lead == 0xED) second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) second_low = 0x90;
        if (lead == 0xF4) second_high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) return 0;
        const std::uint8_t low = i == 1 ? second_low : 0x80;
        const std::uint8_t high = i == 1 ? second_high : 0xBF;
        if (byte(at + i) < low || byte(at + i) > high) return 0;
        // Counts the bytes accepted so far: in E2 82 41 the third byte fails, so E2 82 becomes one
        // U+FFFD and 41 is read afresh as `A`.
        invalid_length = i + 1;
    }
    return length;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t invalid_length = 1;
        const std::size_t length = valid_sequence_length(bytes, at, invalid_length);
        if (length > 0) {
            text.append(bytes.substr(at, length));
            at += length;
        } else {
            text.append(REPLACEMENT);
            at += invalid_length;
        }
    }
    return text;
}

}  // namespace tamberline::host
