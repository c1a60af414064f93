#pragma once
// Which of the eight oscillator slots a sound's algorithm makes carriers (heard). The other
// slots are modulators that act on the carriers. The factory bank's generator reads the same
// table.
#include <array>
#include <cstddef>
#include <cstdint>

namespace tamberline::engine {

inline constexpr std::size_t slot_set_count = 144;

// Bit k set: slot k (0-based) is a carrier. Row `algorithm` mod 144.
std::uint8_t carrier_slot_mask(std::uint64_t algorithm);

// The same row as one flag per slot.
std::array<bool, 8> carrier_slots(std::uint64_t algorithm);

}  // namespace tamberline::engine
