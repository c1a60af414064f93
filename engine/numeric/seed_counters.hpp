#pragma once
// The process-wide 32-bit counters that seed random start phases. They are shared by every
// engine and layer in the process and advanced atomically, so two renders of the same notes
// start from different phases unless a test resets the counters first.
#include <cstdint>

namespace tamberline::engine {

inline constexpr std::uint32_t voice_seed_start = 0x12345678u;
inline constexpr std::uint32_t effect_seed_start = 0u;
inline constexpr std::uint32_t effect_seed_step = 0x6D2B79F5u;

// Voice LFO and super-stack phases: returns the counter, then adds 1.
std::uint32_t next_voice_seed();

// Effect phases of a new layer: returns the counter, then adds 0x6D2B79F5.
std::uint32_t next_effect_seed();

// Puts both counters at values drawn from `seed` (seed 0: the start values), so that a render
// started after it, with the clock left out of its phases, repeats exactly. For a process that
// renders alone, like the offline render tool; racing renders on other threads would see the jump.
void start_seed_counters_from(std::uint32_t seed);

// Test use only: puts both counters back to their start values so a render repeats exactly.
// Not for production code; racing renders on other threads would see the jump.
void reset_seed_counters_for_testing();

}  // namespace tamberline::engine
