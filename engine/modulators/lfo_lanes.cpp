// Unread LFOs advanced together: the time and phase sums of up to eight LFOs go through vector
// lanes side by side, so their chains of additions overlap instead of running one after another.
// A lane adds what lfo_advance_frames adds, in its order, so it gives exactly its sums. The
// lanes leave out the phase wrap: with a step that is never negative the phase only grows, so
// a lane whose phase ends a pass below 1 never wrapped in it, and one that reached 1 takes the
// pass again through lfo_advance_frames.
#include <array>
#include <cstddef>
#include <limits>

#include "engine/modulators/lfo.hpp"
#include "engine/numeric/cpu_features.hpp"

namespace tamberline::engine {

namespace {

// Internal to this file and always inlined, so the wider vectors' calling convention never applies.
#pragma GCC diagnostic ignored "-Wpsabi"
constexpr std::size_t group_size = 8;    // LFOs a pass takes at most
constexpr std::size_t pass_frames = 64;  // frames a pass runs at most, so a wrap redoes few

// A register of doubles: two on the baseline, four with AVX (lowering the wider type to SSE2
// pairs would keep the sums in memory).
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
using Quad = double __attribute__((vector_size(4 * sizeof(double))));

// The lanes take an LFO with no smoothing memory and finite steps that are never negative; the
// others go through lfo_advance_frames. Checks the smoothing first: lfo_advance_frames leaves a
// smoothing LFO's period as it is.
[[gnu::always_inline]] inline bool fits_lanes(Lfo& lfo) {
    if (lfo_smooths(lfo)) return false;
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double dt = lfo_sample_period(lfo);
    const double step = static_cast<double>(lfo.rate) * dt;
    return dt > 0.0 && dt < inf && step >= 0.0 && step < inf;
}

// The sums of a group's LFOs, one lane each; an empty lane adds 0 to 0.
template <class V>
struct GroupSums {
    static constexpr std::size_t lanes = sizeof(V) / sizeof(double);
    static constexpr std::size_t vectors = group_size / lanes;
    std::array<V, vectors> time{};
    std::array<V, vectors> dt{};
    std::array<V, vectors> phase{};
    std::array<V, vectors> step{};
};

// `frames` additions in every lane of the first `used` vectors, the sums held in registers.
template <std::size_t used, class V>
[[gnu::always_inline]] inline void add_frames(GroupSums<V>& g, std::size_t frames) {
    V t[used], p[used], d[used], s[used];
#pragma GCC unroll 4
    for (std::size_t m = 0; m < used; ++m) {
        t[m] = g.time[m];
        p[m] = g.phase[m];
        d[m] = g.dt[m];
        s[m] = g.step[m];
    }
    for (std::size_t i = 0; i < frames; ++i) {
#pragma GCC unroll 4
        for (std::size_t m = 0; m < used; ++m) {
            t[m] += d[m];
            p[m] += s[m];
        }
    }
#pragma GCC unroll 4
    for (std::size_t m = 0; m < used; ++m) {
        g.time[m] = t[m];
        g.phase[m] = p[m];
    }
}

// One pass of up to pass_frames frames for the group's LFOs, all of which fit the lanes.
template <class V>
[[gnu::always_inline]] inline void advance_group(const std::array<Lfo*, group_size>& group, std::size_t count,
                                                 std::size_t frames) {
    using Sums = GroupSums<V>;
    constexpr std::size_t lanes = Sums::lanes;
    Sums g;
    for (std::size_t k = 0; k < count; ++k) {
        const Lfo& lfo = *group[k];
        const double dt = lfo.sample_period;  // brought up to date by fits_lanes
        g.time[k / lanes][k % lanes] = lfo.time;
        g.dt[k / lanes][k % lanes] = dt;
        g.phase[k / lanes][k % lanes] = lfo.phase;
        g.step[k / lanes][k % lanes] = static_cast<double>(lfo.rate) * dt;
    }
    const std::size_t used = (count + lanes - 1) / lanes;
    if (used == 1) add_frames<1>(g, frames);
    else if (used == 2) add_frames<2>(g, frames);
    else if constexpr (Sums::vectors == 4) {
        if (used == 3) add_frames<3>(g, frames);
        else add_frames<4>(g, frames);
    }
    for (std::size_t k = 0; k < count; ++k) {
        Lfo& lfo = *group[k];
        const double phase = g.phase[k / lanes][k % lanes];
        if (lfo.finished) {  // a finished one-shot's time runs on, its phase stands
            lfo.time = g.time[k / lanes][k % lanes];
        } else if (phase < 1.0) {
            lfo.time = g.time[k / lanes][k % lanes];
            lfo.phase = phase;
        } else {
            lfo_advance_frames(lfo, frames);  // it wrapped: the pass again with the wrap
        }
    }
}

template <class V>
[[gnu::always_inline]] inline void advance_many(std::span<Lfo* const> lfos, std::size_t frames) {
    std::array<Lfo*, group_size> group{};
    std::size_t next = 0;
    while (next < lfos.size()) {
        std::size_t count = 0;
        for (; next < lfos.size() && count < group_size; ++next) {
            Lfo* lfo = lfos[next];
            if (lfo == nullptr) continue;
            if (fits_lanes(*lfo)) group[count++] = lfo;
            else lfo_advance_frames(*lfo, frames);
        }
        for (std::size_t done = 0; count != 0 && done < frames; done += pass_frames)
            advance_group<V>(group, count, frames - done < pass_frames ? frames - done : pass_frames);
    }
}

// The same code for processors with AVX, whose registers hold four doubles.
#if defined(__x86_64__) && !defined(__AVX__)
[[gnu::target("avx")]] void advance_many_avx(std::span<Lfo* const> lfos, std::size_t frames) {
    advance_many<Quad>(lfos, frames);
}
#endif

}  // namespace

void lfo_advance_many(std::span<Lfo* const> lfos, std::size_t frames) {
#if defined(__x86_64__) && !defined(__AVX__)
    if (cpu_has_avx) {
        advance_many_avx(lfos, frames);
        return;
    }
#endif
    lfo_advance_many_baseline(lfos, frames);
}

void lfo_advance_many_baseline(std::span<Lfo* const> lfos, std::size_t frames) { advance_many<Pair>(lfos, frames); }

}  // namespace tamberline::engine
