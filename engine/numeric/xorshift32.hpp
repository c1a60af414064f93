#pragma once
// The engine's small pseudo-random step (shifts 13, 17, 5); every generator of the engine
// advances its 32-bit state with it.
#include <cstdint>

namespace tamberline::engine {

constexpr std::uint32_t xorshift32(std::uint32_t x) noexcept {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

}  // namespace tamberline::engine
