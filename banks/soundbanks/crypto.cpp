/*
 * Turns a password and salt into two keys, then enciphers and tags a soundbank body with them,
 * using SHA-256 as the one primitive. derive_bank_keys feeds the keystream and the HMAC tag with
 * separate keys, so neither step reuses the other's. Keystream blocks are numbered, so a body can
 * be processed from any block boundary. The hex, xorshift and word-check helpers at the end are
 * independent of the keys and of each other. Allocation and algorithm lookup failures are thrown
 * as std::runtime_error.
 */
#include "banks/soundbanks/crypto.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>
#include <stdexcept>

namespace tamberline::banks {

namespace {

// The two labels that split the stretched digest into the stream key and the tag key.
constexpr std::string_view stream_label = "enc";
constexpr std::string_view tag_label = "mac";

// The digest implementation is fetched once; every hash then only resets a context.
const EVP_MD* sha256_md() {
    // The static initialiser runs once even when several threads arrive together. The fetched
    // object is kept until the process ends, and a failed fetch is kept too, so later calls throw
    // again.
    static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!md) throw std::runtime_error("SHA-256 is not available");
    return md;
}

struct ContextFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// One reusable hashing context. The order is start, any number of add calls, then finish; after
// finish the context needs another start before it takes more data. Reusing one object spares the
// long loops an allocation per hash.
class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new()) {
        if (!context_) throw std::runtime_error("out of memory for SHA-256");
    }
    void start() { EVP_DigestInit_ex2(context_.get(), sha256_md(), nullptr); }
    void add(ByteView part) { EVP_DigestUpdate(context_.get(), part.data(), part.size()); }
    void finish(Digest& out) {
        // OpenSSL reports the length here, but SHA-256 output is 32 bytes, exactly the size of
        // Digest, so the value is not needed.
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_.get(), out.data(), &length);
    }

private:
    std::unique_ptr<EVP_MD_CTX, ContextFree> context_;
};

// Writes the lowest byte first whatever the machine's byte order, so 0x0102 becomes 02 01 followed
// by six zero bytes. `out` must have room for 8 bytes.
void put_le64(unsigned char* out, std::uint64_t value) {
    for (int b = 0; b < 8; ++b) out[b] = static_cast<unsigned char>(value >> (8 * b));
}

}  // namespace

Digest sha256_parts(std::initializer_list<ByteView> parts) {
    Sha256 hash;
    hash.start();
    for (ByteView part : parts) hash.add(part);
    Digest out;
    hash.finish(out);
    return out;
}

// Runs one initial hash and then bank_key_rounds more, all on the same context. Changing the order
// of the parts, the round count or a label yields other keys, and banks written before could no
// longer be opened.
BankKeys derive_bank_keys(ByteView password, ByteView salt) {
    Sha256 hash;
    Digest d;
    hash.start();
    hash.add(salt);
    hash.add(password);
    hash.finish(d);
    for (std::uint32_t round = 0; round < bank_key_rounds; ++round) {
        hash.start();
        // d is both input and output: it is absorbed here before finish overwrites it with the
        // round's result.
        hash.add(d);
        hash.add(salt);
        hash.add(password);
        hash.finish(d);
    }
    BankKeys keys;
    // The differing labels give two unrelated keys from one stretched digest, so the costly loop
    // runs once for both.
    keys.stream_key = sha256_parts({d, bytes_of(stream_label)});
    keys.tag_key = sha256_parts({d, bytes_of(tag_label)});
    // OPENSSL_cleanse is used because a plain memset on a variable about to go out of scope may be
    // optimised away.
    OPENSSL_cleanse(d.data(), d.size());
    return keys;
}

void apply_keystream(const Digest& stream_key, ByteView nonce, std::span<unsigned char> data,
                     std::uint64_t first_block) {
    Sha256 hash;
    Digest block;
    unsigned char counter[8];
    // `at` counts bytes and `i` counts blocks. For 70 bytes from block 0, blocks 0, 1 and 2 are
    // hashed and the last covers 6 bytes. A later piece starting at byte 64 must pass first_block
    // 2 to continue the same stream. Empty data hashes nothing.
    for (std::uint64_t at = 0, i = first_block; at < data.size(); at += 32, ++i) {
        put_le64(counter, i);
        hash.start();
        hash.add(stream_key);
        hash.add(nonce);
        hash.add(counter);
        hash.finish(block);
        const std::size_t n = std::min<std::size_t>(32, data.size() - at);
        for (std::size_t k = 0; k < n; ++k) data[at + k] ^= block[k];
    }
    OPENSSL_cleanse(block.data(), block.size());
}

Digest bank_tag(const Digest& tag_key, ByteView header_text, ByteView body) {
    static EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!hmac) throw std::runtime_error("HMAC is not available");
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> context(EVP_MAC_CTX_new(hmac), EVP_MAC_CTX_free);
    if (!context) throw std::runtime_error("out of memory for HMAC");
    // The parameter constructor takes a non-const char pointer, hence a local array instead of a
    // literal. The size 0 passed below tells OpenSSL to measure the string itself.
    char digest_name[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
                                 OSSL_PARAM_construct_end()};
    Digest out{};
    std::size_t length = 0;
    // The calls are chained so that the first failure stops the rest. A tag of a length other than
    // 32 also counts as failure, so a partly filled digest is never returned.
    if (EVP_MAC_init(context.get(), tag_key.data(), tag_key.size(), params) != 1 ||
        EVP_MAC_update(context.get(), header_text.data(), header_text.size()) != 1 ||
        EVP_MAC_update(context.get(), body.data(), body.size()) != 1 ||
        EVP_MAC_final(context.get(), out.data(), &length, out.size()) != 1 || length != out.size())
        throw std::runtime_error("HMAC-SHA-256 failed");
    return out;
}

bool tags_equal(ByteView a, ByteView b) {
    // Sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both sides.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::array<unsigned char, 16> xorshift_bytes(std::uint64_t seed) {
    std::array<unsigned char, 16> out{};
    // Zero is a fixed point of xorshift, which would give 16 zero bytes; setting the lowest bit
    // rules it out. Seeds 6 and 7 therefore give the same output.
    std::uint64_t x = seed | 1;
    for (int step = 0; step < 2; ++step) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        put_le64(out.data() + 8 * step, x);
    }
    return out;
}

std::string hex_encode(ByteView bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xf];
    }
    return out;
}

// Returns nullopt for an odd length or a foreign character, while empty text decodes to an empty
// vector. The pair "4B" becomes 4 << 4 | 11, which is 75.
std::optional<std::vector<unsigned char>> hex_decode(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    const auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<unsigned char> out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = value(text[i]), low = value(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<unsigned char>(high << 4 | low));
    }
    return out;
}

// The length test comes first, so the loop can index text by the word's positions, and "factory "
// with a trailing space counts as another word.
bool is_not_factory_word(std::string_view text) {
    constexpr std::string_view word = "factory";
    if (text.size() != word.size()) return true;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return true;
    }
    return false;
}

}  // namespace tamberline::banks
