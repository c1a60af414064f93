#pragma once
// The seed of an export's salt and nonce: SipHash-1-3 of the clock, a process-wide export
// counter and the process id, under a per-thread key drawn from the system's random source.
#include <array>
#include <cstdint>
#include <span>

namespace tamberline::banks {

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const unsigned char> data);

// Takes the next export counter value and moves this thread's key on.
std::uint64_t next_export_seed();

}  // namespace tamberline::banks
