/*
 * Turns one 32-bit seed into starting positions for the effect LFOs and the two rotors. The seed
 * comes from a process-wide counter, optionally mixed with the clock. Each draw advances one
 * shared state, so the order of the draws decides which effect gets which number.
 */
#include "engine/fx/start_phases.hpp"

#include <chrono>

#include "engine/fx/common.hpp"
#include "engine/numeric/seed_counters.hpp"
#include "engine/numeric/xorshift32.hpp"

namespace tamberline::engine {

namespace {

// state × 2⁻³², kept below 1 where single precision would round it up to 1.
float unit_draw(std::uint32_t& state) noexcept {
    state = xorshift32(state);
    const auto value = static_cast<float>(static_cast<double>(state) * 0x1p-32);
    // States from 4294967168 up round to 1; 0 is the same point of the cycle.
    return value < 1.0f ? value : 0.0f;
}

std::uint32_t clock_seed() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0) return 0;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
    return static_cast<std::uint32_t>(seconds.count()) ^ static_cast<std::uint32_t>(nanos.count());
}

}  // namespace

EffectStartPhases effect_start_phases_from_seed(std::uint32_t seed) noexcept {
    // Xorshift never leaves a state of 0, so the low bit is forced on, which makes the state
    // non-zero for whatever seed comes in.
    std::uint32_t state = xorshift32(seed) | 1u;
    EffectStartPhases p;
    p.chorus = unit_draw(state);
    p.flanger = unit_draw(state);
    p.phaser = unit_draw(state);
    p.tremolo = unit_draw(state);
    p.vibrato = unit_draw(state);
    p.wah = unit_draw(state);
    p.horn_angle = unit_draw(state) * two_pi;
    p.drum_angle = unit_draw(state) * two_pi;
    return p;
}

EffectStartPhases draw_effect_start_phases(bool with_clock) {
    return effect_start_phases_from_seed(next_effect_seed() ^ (with_clock ? clock_seed() : 0u));
}

}  // namespace tamberline::engine
