#pragma once
// Running sums of doubles in vector lanes, each adding its own step once per frame: the time
// and phase sums of modulators that nobody reads, side by side so that their chains of
// additions overlap. A lane adds as the scalar sum does, so it gives exactly its result.
// For files that build these into a baseline function and an AVX one with a target attribute:
// every function here is always inlined, so it takes the instruction set of its caller.
#include <array>
#include <cstddef>

namespace tamberline::engine::lane_sums {

// Internal to the files that include this, always inlined, so the wider vectors' calling
// convention never applies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// A register of doubles: two on the baseline, four with AVX (lowering the wider type to SSE2
// pairs would keep the sums in memory).
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
using Quad = double __attribute__((vector_size(4 * sizeof(double))));

// Up to `vectors` registers of sums and their steps; an unused lane adds 0 to 0.
template <class V, std::size_t vectors>
struct Sums {
    static constexpr std::size_t lanes = sizeof(V) / sizeof(double);
    static constexpr std::size_t capacity = vectors * lanes;
    std::array<V, vectors> sum{};
    std::array<V, vectors> step{};

    [[gnu::always_inline]] void set(std::size_t k, double start, double step_size) {
        sum[k / lanes][k % lanes] = start;
        step[k / lanes][k % lanes] = step_size;
    }
    [[gnu::always_inline]] double at(std::size_t k) const { return sum[k / lanes][k % lanes]; }
};

// `frames` additions in every lane of the first `used` registers, the sums held in registers.
template <std::size_t used, class V, std::size_t vectors>
[[gnu::always_inline]] inline void add_frames(Sums<V, vectors>& s, std::size_t frames) {
    static_assert(used <= vectors);
    V sum[used], step[used];
#pragma GCC unroll 8
    for (std::size_t m = 0; m < used; ++m) {
        sum[m] = s.sum[m];
        step[m] = s.step[m];
    }
    for (std::size_t i = 0; i < frames; ++i) {
#pragma GCC unroll 8
        for (std::size_t m = 0; m < used; ++m) sum[m] += step[m];
    }
#pragma GCC unroll 8
    for (std::size_t m = 0; m < used; ++m) s.sum[m] = sum[m];
}

// add_frames over the registers that the first `count` lanes fill.
template <std::size_t used = 1, class V, std::size_t vectors>
[[gnu::always_inline]] inline void add_lanes(Sums<V, vectors>& s, std::size_t count, std::size_t frames) {
    if (count <= used * Sums<V, vectors>::lanes) add_frames<used>(s, frames);
    else if constexpr (used < vectors) add_lanes<used + 1>(s, count, frames);
}

#pragma GCC diagnostic pop

}  // namespace tamberline::engine::lane_sums
