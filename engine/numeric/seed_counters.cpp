#include "engine/numeric/seed_counters.hpp"

#include <atomic>

namespace tamberline::engine {

namespace {
constinit std::atomic<std::uint32_t> voice_seed{voice_seed_start};
constinit std::atomic<std::uint32_t> effect_seed{effect_seed_start};
}  // namespace

// Only atomicity matters: no other memory is published through these counters.
std::uint32_t next_voice_seed() { return voice_seed.fetch_add(1u, std::memory_order_relaxed); }

std::uint32_t next_effect_seed() { return effect_seed.fetch_add(effect_seed_step, std::memory_order_relaxed); }

void start_seed_counters_from(std::uint32_t seed) {
    // Scrambled, so that neighbouring seeds do not give overlapping runs of the counters.
    const std::uint32_t mixed = seed * 0x9E3779B1u;
    voice_seed.store(voice_seed_start ^ mixed, std::memory_order_relaxed);
    effect_seed.store(effect_seed_start ^ (mixed * 0x85EBCA6Bu), std::memory_order_relaxed);
}

void reset_seed_counters_for_testing() {
    voice_seed.store(voice_seed_start, std::memory_order_relaxed);
    effect_seed.store(effect_seed_start, std::memory_order_relaxed);
}

}  // namespace tamberline::engine
