/*
 * Produces a 64-bit seed per export by hashing the time, a counter and the process id under a
 * random key. The key belongs to the calling thread, while the counter is shared by all threads,
 * so two exports in the same nanosecond still hash different messages.
 */
#include "banks/soundbanks/export_seed.hpp"

#include <openssl/rand.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <random>

namespace tamberline::banks {

namespace {

std::atomic<std::uint64_t> export_counter{0};

struct SipState {
    std::uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
        v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
    }
};

// Reads n bytes, lowest first; n may be 0, giving 0, but not above 8, where the shift would exceed
// the word.
std::uint64_t load_le64(const unsigned char* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{p[i]} << (8 * i);
    return v;
}

// Built on a thread's first export. If OpenSSL cannot deliver random bytes, std::random_device
// fills in, with two 32-bit draws joined for each half.
struct ThreadKey {
    std::uint64_t k0 = 0, k1 = 0;
    ThreadKey() {
        unsigned char random[16];
        if (RAND_bytes(random, sizeof random) == 1) {
            k0 = load_le64(random, 8);
            k1 = load_le64(random + 8, 8);
        } else {
            std::random_device device;
            k0 = std::uint64_t{device()} << 32 | device();
            k1 = std::uint64_t{device()} << 32 | device();
        }
    }
};

void put_le(unsigned char* out, std::uint64_t value, int bytes) {
    // Bytes past the eighth are written as zero, because shifting a 64-bit value by 64 or more is
    // undefined.
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(i < 8 ? value >> (8 * i) : 0);
}

}  // namespace

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const unsigned char> data) {
    SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
               k1 ^ 0x7465646279746573ULL};
    std::size_t at = 0;
    for (; at + 8 <= data.size(); at += 8) {
        const std::uint64_t m = load_le64(data.data() + at, 8);
        s.v3 ^= m;
        s.round();
        s.v0 ^= m;
    }
    // The last word holds the remaining 0 to 7 bytes, with the length in its top byte. A 28-byte
    // message gives three full words, then 4 bytes and the value 28 on top.
    const std::uint64_t last = load_le64(data.data() + at, data.size() - at) | std::uint64_t{data.size() & 0xff} << 56;
    s.v3 ^= last;
    s.round();
    s.v0 ^= last;
    s.v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t next_export_seed() {
    thread_local ThreadKey key;
    // The old k0 is used and the stored one moves on, so consecutive calls on a thread hash under
    // different keys.
    const std::uint64_t k0 = key.k0++;
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before the epoch counts as 0.
    const auto nanos = since_epoch.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    unsigned char message[16 + 8 + 4];
    put_le(message, static_cast<std::uint64_t>(nanos), 16);
    put_le(message + 16, export_counter.fetch_add(1), 8);
    // A forked child inherits the key and the counter; its process id keeps its messages apart
    // from the parent's.
    put_le(message + 24, static_cast<std::uint32_t>(::getpid()), 4);
    return siphash13(k0, key.k1, message);
}

}  // namespace tamberline::banks
