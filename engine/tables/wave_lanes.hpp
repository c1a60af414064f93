#pragma once
// A wave read in vector lanes, one read a lane: the band-limited shapes, the sine table and a
// wavetable's two frames, each lane making the float operations of the scalar read in their
// order, so it gives its result bit for bit. The reads are always-inlined templates on the
// float_lanes types, instantiated by their callers in a baseline function and an AVX2 one.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/numeric/float_lanes.hpp"
#include "engine/numeric/safe_math.hpp"
#include "engine/tables/basic_wave_tables.hpp"
#include "engine/tables/loaded_wavetable.hpp"
#include "engine/tables/sine_table.hpp"

namespace tamberline::engine {

// What a wave reads for its shape or table, level and tables, resolved once for many reads.
struct WaveLaneRead {
    enum class Kind : std::uint8_t { unresolved, silent, wavetable, level, square, sine, by_copy };
    Kind kind = Kind::unresolved;
    const float* frame_a = nullptr;  // a wavetable's first frame, a level's samples, the sine table
    const float* frame_b = nullptr;  // a wavetable's second frame
    std::uint64_t length = 0;
    float blend = 0.0f;
    const BasicWaveTables* tables = nullptr;  // the tables it was resolved with
};

// Frames longer than this cannot be read in lanes (by_copy): their indices would not fit the
// lanes' integers.
inline constexpr std::uint64_t longest_lane_frame = std::uint64_t{1} << 24;

// The read of `table` at `position` where there is one, else of the basic `shape`, at `level`.
WaveLaneRead wave_lane_read(const LoadedWavetable* table, float position, std::uint8_t shape, std::uint64_t level,
                            const BasicWaveTables* tables);

// out[i] = the read at phases[i] as the scalar read gives it (band_limited_shape for a shape, a
// square's pulse 0.5 wide; wavetable_read for a table), for a read neither unresolved nor
// by_copy: eight lanes at a time with AVX2, four on the baseline.
void wave_lane_reads(const WaveLaneRead& read, std::span<const float> phases, std::span<float> out);

// The same in the baseline's lanes whatever the processor has (for tests).
void wave_lane_reads_baseline(const WaveLaneRead& read, std::span<const float> phases, std::span<float> out);

// out[i] = a square read (kind square) at phases[i] with a pulse widths[i] wide, as square_read
// gives it: for a pulse width that moves from frame to frame, or that is not a half.
void pulse_lane_reads(const WaveLaneRead& read, std::span<const float> phases, std::span<const float> widths,
                      std::span<float> out);

// The same in the baseline's lanes whatever the processor has (for tests).
void pulse_lane_reads_baseline(const WaveLaneRead& read, std::span<const float> phases, std::span<const float> widths,
                               std::span<float> out);

namespace wave_lanes {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
using float_lanes::any_lane;
using float_lanes::IntsOf;
using float_lanes::Lanes4;
using float_lanes::Lanes8;
using float_lanes::width;

template <class V>
[[gnu::always_inline]] inline V load_at(const float* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
[[gnu::always_inline]] inline IntsOf<V> truncated(V x) {  // lanes within ±2^31
    return __builtin_convertvector(x, IntsOf<V>);
}

template <class V>
[[gnu::always_inline]] inline V as_floats(IntsOf<V> i) {
    return __builtin_convertvector(i, V);
}

// phase_fraction in every lane.
template <class V>
[[gnu::always_inline]] inline V fraction_lanes(V x) {
    if (!any_lane(!((x >= 0.0f) & (x < 1.0f)))) return x;  // the common case: already fractions
    constexpr float whole = 8388608.0f;  // 2^23: every float beyond it is whole
    const IntsOf<V> finite = (x < whole) & (x > -whole);
    const V held = finite ? x : V{};
    const V f = held - as_floats<V>(truncated(held));
    return finite ? (f < 0.0f ? f + 1.0f : f) : V{};
}

// wrap_once in every lane: a phase moved by less than a cycle, back into 0..1 (NaN stays).
template <class V>
[[gnu::always_inline]] inline V wrap_once_lanes(V p) {
    return p >= 1.0f ? p - 1.0f : (p < 0.0f ? p + 1.0f : p);
}

// phase_fraction again of a fraction: only a fraction that rounded up to 1 changes (to 0).
template <class V>
[[gnu::always_inline]] inline V refraction_lanes(V d) {
    return d < 1.0f ? d : V{};
}

// The samples at the lanes' indices, one load after the other (every index in range).
template <class V>
[[gnu::always_inline]] inline V gather(const float* base, IntsOf<V> i) {
    std::uint32_t at[width<V>];
    std::memcpy(at, &i, sizeof at);
    if constexpr (width<V> == 8) {
        return V{base[at[0]], base[at[1]], base[at[2]], base[at[3]],
                 base[at[4]], base[at[5]], base[at[6]], base[at[7]]};
    } else {
        return V{base[at[0]], base[at[1]], base[at[2]], base[at[3]]};
    }
}

// base[i] and base[i + 1] at every lane's index i, both in one load; every i + 1 must be in range.
template <class V>
[[gnu::always_inline]] inline void gather_pairs(const float* base, IntsOf<V> i, V& first, V& second) {
    std::uint32_t at[width<V>];
    std::memcpy(at, &i, sizeof at);
    auto two_pairs = [&](std::size_t k) {
        const __m128 low = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(base + at[k]));
        return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(base + at[k + 1]));
    };
    const __m128 p0 = two_pairs(0);
    const __m128 p1 = two_pairs(2);
    const auto a0 = reinterpret_cast<Lanes4>(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0)));
    const auto b0 = reinterpret_cast<Lanes4>(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1)));
    if constexpr (width<V> == 8) {
        const __m128 p2 = two_pairs(4);
        const __m128 p3 = two_pairs(6);
        const auto a1 = reinterpret_cast<Lanes4>(_mm_shuffle_ps(p2, p3, _MM_SHUFFLE(2, 0, 2, 0)));
        const auto b1 = reinterpret_cast<Lanes4>(_mm_shuffle_ps(p2, p3, _MM_SHUFFLE(3, 1, 3, 1)));
        first = __builtin_shufflevector(a0, a1, 0, 1, 2, 3, 4, 5, 6, 7);
        second = __builtin_shufflevector(b0, b1, 0, 1, 2, 3, 4, 5, 6, 7);
    } else {
        first = a0;
        second = b0;
    }
}

// frame_sample in every lane, `length` at most longest_lane_frame and d in 0..1.
template <class V>
[[gnu::always_inline]] inline V frame_lanes(const float* frame, std::uint64_t length, V d) {
    using I = IntsOf<V>;
    const V x = index_as<float>(length) * d;
    const auto n = static_cast<std::int32_t>(length);
    const I whole = truncated(x);
    const I i0 = whole < n - 1 ? whole : I{} + (n - 1);
    const V t = x - as_floats<V>(i0);
    V a;
    V b;
    const I at_end = i0 == n - 1;
    if (!any_lane(at_end)) {
        gather_pairs<V>(frame, i0, a, b);
    } else {  // the sample after the last is the first
        const I next = i0 + 1;
        a = gather<V>(frame, i0);
        b = gather<V>(frame, at_end ? I{} : next);
    }
    return a + (b - a) * t;
}

// sine_interpolate in every lane, d in 0..1.
template <class V>
[[gnu::always_inline]] inline V sine_lanes(const float* sine, V d) {
    using I = IntsOf<V>;
    const V x = d * static_cast<float>(sine_table_size);
    constexpr auto last = static_cast<std::int32_t>(sine_table_size - 1);
    const I whole = truncated(x);
    const I i = whole < last ? whole : I{} + last;
    V t = x - as_floats<V>(i);
    t = t >= 0.0f ? t : V{};
    t = t > 1.0f ? V{} + 1.0f : t;
    V a;
    V b;
    gather_pairs<V>(sine, i, a, b);  // the table repeats its first entry at its end
    return a + (b - a) * t;
}

// Every lane's wave sample; a square's pulse is 0.5 wide.
template <class V>
[[gnu::always_inline]] inline V read_lanes(const WaveLaneRead& w, V phase) {
    using Kind = WaveLaneRead::Kind;
    switch (w.kind) {
    case Kind::wavetable: {
        const V d = fraction_lanes(phase);
        const V va = frame_lanes(w.frame_a, w.length, d);
        const V vb = frame_lanes(w.frame_b, w.length, d);
        return va + (vb - va) * w.blend;
    }
    case Kind::level:
        return frame_lanes(w.frame_a, w.length, refraction_lanes(fraction_lanes(phase)));
    case Kind::square: {
        constexpr float pulse_width = 0.5f;
        const V x = refraction_lanes(fraction_lanes(phase));
        const V shifted = refraction_lanes(fraction_lanes(phase + pulse_width));
        return (frame_lanes(w.frame_a, w.length, x) - frame_lanes(w.frame_a, w.length, shifted)) * 0.5f /
               std::max(pulse_width, 1.0f - pulse_width);
    }
    case Kind::sine:
        return sine_lanes(w.frame_a, fraction_lanes(phase));
    default:
        break;
    }
    return V{};
}

// A square read's lanes at pulse widths of their own (each in 0..1).
template <class V>
[[gnu::always_inline]] inline V pulse_lanes(const WaveLaneRead& w, V phase, V width) {
    const V x = refraction_lanes(fraction_lanes(phase));
    const V shifted = refraction_lanes(fraction_lanes(phase + width));
    const V rest = 1.0f - width;
    const V wider = width < rest ? rest : width;  // std::max(width, 1 − width)
    return (frame_lanes(w.frame_a, w.length, x) - frame_lanes(w.frame_a, w.length, shifted)) * 0.5f / wider;
}

#pragma GCC diagnostic pop

}  // namespace wave_lanes

}  // namespace tamberline::engine
