#pragma once
// The cryptography of the soundbank container: SHA-256 over several parts, the password's
// stretched keys, the SHA-256 counter keystream, the HMAC tag, and the salt and nonce generator.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamberline::banks {

using Digest = std::array<unsigned char, 32>;
using ByteView = std::span<const unsigned char>;

// Rounds of the key stretching: slow enough that guessing a password is expensive, fast enough
// that the reader's two candidates open a bank well inside half a second.
inline constexpr std::uint32_t bank_key_rounds = 250'000;

struct BankKeys {
    Digest stream_key{};
    Digest tag_key{};
};

inline ByteView bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// SHA-256 of the parts' concatenation, without joining them.
Digest sha256_parts(std::initializer_list<ByteView> parts);

// d = SHA-256(S‖P), stretched by bank_key_rounds rounds of d = SHA-256(d‖S‖P), then one labelled
// hash for each key.
BankKeys derive_bank_keys(ByteView password, ByteView salt);

// XOR with blocks SHA-256(K‖V‖LE64(i)); enciphers and deciphers alike. `first_block` is the
// block number of data[0], for a body handled in pieces of whole blocks.
void apply_keystream(const Digest& stream_key, ByteView nonce, std::span<unsigned char> data,
                     std::uint64_t first_block = 0);

// HMAC-SHA-256 under the tag key over the header line and the enciphered body.
Digest bank_tag(const Digest& tag_key, ByteView header_text, ByteView body);

// Equal in time that does not depend on where they differ.
bool tags_equal(ByteView a, ByteView b);

// Marsaglia's xorshift64 from `seed | 1`, two steps, each step's state as 8 little-endian bytes.
std::array<unsigned char, 16> xorshift_bytes(std::uint64_t seed);

std::string hex_encode(ByteView bytes);
// Even length of 0-9, a-f, A-F only.
std::optional<std::vector<unsigned char>> hex_decode(std::string_view text);

// False only for "factory" in any ASCII letter case.
bool is_not_factory_word(std::string_view text);

}  // namespace tamberline::banks
