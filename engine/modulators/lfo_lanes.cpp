// Unread LFOs advanced together: the time and phase sums of up to eight LFOs go through vector
// lanes side by side, so their chains of additions overlap instead of running one after another.
// A lane adds what lfo_advance_frames adds, in its order, so it gives exactly its sums. The
// lanes leave out the phase wrap: with a step that is never negative the phase only grows, so
// a lane whose phase ends a pass below 1 never wrapped in it, and one that reached 1 takes the
// pass again through lfo_advance_frames.
#include <array>
#include <cstddef>
#include <limits>

#include "engine/modulators/lane_sums.hpp"
#include "engine/modulators/lfo.hpp"
#include "engine/numeric/cpu_features.hpp"

namespace tamberline::engine {

namespace {

constexpr std::size_t group_size = 8;    // LFOs a pass takes at most
constexpr std::size_t pass_frames = 64;  // frames a pass runs at most, so a wrap redoes few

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

// One pass of up to pass_frames frames for the group's LFOs, all of which fit the lanes: their
// times in the first `count` lanes, their phases in the next.
template <class V>
[[gnu::always_inline]] inline void advance_group(const std::array<Lfo*, group_size>& group, std::size_t count,
                                                 std::size_t frames) {
    lane_sums::Sums<V, 2 * group_size * sizeof(double) / sizeof(V)> g;
    for (std::size_t k = 0; k < count; ++k) {
        const Lfo& lfo = *group[k];
        const double dt = lfo.sample_period;  // brought up to date by fits_lanes
        g.set(k, lfo.time, dt);
        g.set(count + k, lfo.phase, static_cast<double>(lfo.rate) * dt);
    }
    lane_sums::add_lanes(g, 2 * count, frames);
    for (std::size_t k = 0; k < count; ++k) {
        Lfo& lfo = *group[k];
        const double phase = g.at(count + k);
        if (lfo.finished) {  // a finished one-shot's time runs on, its phase stands
            lfo.time = g.at(k);
        } else if (phase < 1.0) {
            lfo.time = g.at(k);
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
    advance_many<lane_sums::Quad>(lfos, frames);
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

void lfo_advance_many_baseline(std::span<Lfo* const> lfos, std::size_t frames) { advance_many<lane_sums::Pair>(lfos, frames); }

}  // namespace tamberline::engine
