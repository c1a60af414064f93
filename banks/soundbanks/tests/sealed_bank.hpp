#pragma once
// A soundbank of any header and payload text, sealed as the writer seals one (deflated,
// enciphered, tagged), for banks the writer would never make: its password opens it, so the
// reader meets the crafted text only after the tag has passed.
#include <string>
#include <string_view>
#include <vector>

#include "banks/soundbanks/crypto.hpp"
#include "banks/soundbanks/raw_deflate.hpp"

namespace tamberline::banks::testing {

inline constexpr std::string_view sealed_bank_password = "crafted";

// The header is `header_prefix`, then an object of the members every reader needs and
// `header_members` (each led by a comma), then nothing more.
inline std::vector<unsigned char> sealed_bank(std::string_view payload, std::string_view header_members = "",
                                              std::string_view header_prefix = "") {
    const std::vector<unsigned char> salt(16, 0x5A);
    const std::vector<unsigned char> nonce(16, 0xA5);
    static const BankKeys keys = derive_bank_keys(bytes_of(sealed_bank_password), std::vector<unsigned char>(16, 0x5A));
    std::vector<unsigned char> body = deflate_raw(bytes_of(payload)).value();
    apply_keystream(keys.stream_key, nonce, body);
    const std::string header = std::string(header_prefix) +
                               R"({"format":"tamberline-bank","kind":"user","name":"Crafted","nonce":")" +
                               hex_encode(nonce) + R"(","packVersion":1,"salt":")" + hex_encode(salt) + "\"" +
                               std::string(header_members) + "}";
    const Digest tag = bank_tag(keys.tag_key, bytes_of(header), body);
    // The text part built whole first: growing an 8-byte vector trips a false -Warray-bounds of GCC 12 at -O3.
    const std::string head = std::string("TAMPACK1").append(header).append("\n");
    std::vector<unsigned char> file(head.begin(), head.end());
    file.insert(file.end(), body.begin(), body.end());
    file.insert(file.end(), tag.begin(), tag.end());
    return file;
}

}  // namespace tamberline::banks::testing
