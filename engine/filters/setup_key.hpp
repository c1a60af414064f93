#pragma once
// The bits of a filter set-up's three arguments, so a set-up repeated with the same arguments
// (a held note's, every frame) can return at once. The words are formed in registers: a key
// built in memory from single floats and read back whole would stall on every call.
#include <bit>
#include <cstdint>

namespace tamberline::engine {

struct SetupKey {
    std::uint64_t low = 0;   // the first two arguments' bits
    std::uint64_t high = 0;  // the third's, and 1 above them once there was a set-up
};

// True when a, b, c are bit for bit the arguments of the last set-up; otherwise they become them.
inline bool setup_repeats(SetupKey& key, float a, float b, float c) {
    const std::uint64_t low =
        std::uint64_t{std::bit_cast<std::uint32_t>(a)} | std::uint64_t{std::bit_cast<std::uint32_t>(b)} << 32;
    const std::uint64_t high = std::uint64_t{std::bit_cast<std::uint32_t>(c)} | std::uint64_t{1} << 32;
    if (low == key.low && high == key.high) return true;
    key = {low, high};
    return false;
}

}  // namespace tamberline::engine
