/*
 * Resolves a wave once into a kind, sample pointers and a length, then fills an output buffer from
 * many phases, one vector row at a time. The public read functions choose a lane width and hand
 * over to two shared templates, one for a fixed pulse and one for a pulse width per sample, which
 * call the lane arithmetic in the header. A resolved read holds plain pointers and owns nothing,
 * so the samples behind it must stay alive and unmoved while it is used.
 */
#include "engine/tables/wave_lanes.hpp"

#include <algorithm>

#include "engine/numeric/cpu_features.hpp"
#include "engine/tables/band_limited_shape.hpp"
#include "engine/tables/table_sample.hpp"

namespace tamberline::engine {

WaveLaneRead wave_lane_read(const LoadedWavetable* table, float position, std::uint8_t shape, std::uint64_t level,
                            const BasicWaveTables* tables) {
    using Kind = WaveLaneRead::Kind;
    WaveLaneRead w;
    w.tables = tables;
    // Silent is set first so that the early returns below leave a valid read, one that gives
    // zeros.
    w.kind = Kind::silent;
    if (table != nullptr) {
        const WavetableReader wave = wavetable_reader(*table, position, level);
        if (wave.frame_a == nullptr) return w;
        // The lane functions have no case for by_copy and would return zeros, so a caller must
        // check for it and read such a frame another way.
        w.kind = wave.length <= longest_lane_frame ? Kind::wavetable : Kind::by_copy;
        w.frame_a = wave.frame_a;
        w.frame_b = wave.frame_b;
        w.length = wave.length;
        w.blend = wave.blend;
        return w;
    }
    const BandLimitedReader reader = band_limited_reader(tables, shape, level);
    // The switch goes by the shape the reader settled on, not by the argument.
    switch (reader.shape) {
    case basic_wave_triangle:
    case basic_wave_saw:
    case basic_wave_square:
        // A level without samples reads 0, as no level does.
        if (!reader.has_level || reader.length == 0) return w;
        // Length is tested before shape, so an oversized square becomes by_copy too and never
        // reaches the lane code.
        w.kind = reader.length > longest_lane_frame   ? Kind::by_copy
                 : reader.shape == basic_wave_square ? Kind::square
                                                     : Kind::level;
        w.frame_a = reader.samples;
        w.length = reader.length;
        return w;
    // Any other shape number the reader reports plays as a sine. The length stays 0 because the
    // sine lanes use the table's fixed size.
    default:
        w.kind = Kind::sine;
        w.frame_a = sine_table().data();
        return w;
    }
}

namespace {

#pragma GCC diagnostic ignored "-Wpsabi"

// Inlining is forced so that the body is compiled for the instruction set of the function that
// calls it.
template <class V>
[[gnu::always_inline]] inline void reads(const WaveLaneRead& read, std::span<const float> phases, std::span<float> out) {
    constexpr std::size_t lanes = float_lanes::width<V>;
    // The shorter span sets the count; output beyond it is left untouched.
    const std::size_t n = std::min(phases.size(), out.size());
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        const V v = wave_lanes::read_lanes(read, wave_lanes::load_at<V>(phases.data() + i));
        std::memcpy(out.data() + i, &v, sizeof v);
    }
    // This also covers empty input, for which n − 1 below would wrap around.
    if (i == n) return;
    // The last few in one more row, its lanes past the end reading the last phase again.
    float last[lanes];
    // With three phases and four lanes the row reads phases 0, 1, 2, 2. Filling the spare lane
    // with a real phase avoids reading past the span.
    for (std::size_t k = 0; k < lanes; ++k) last[k] = phases[std::min(i + k, n - 1)];
    const V v = wave_lanes::read_lanes(read, wave_lanes::load_at<V>(last));
    std::memcpy(last, &v, sizeof v);
    // Only the n − i real results are copied, so nothing is written past the end of the output.
    std::copy(last, last + (n - i), out.data() + i);
}

// The read must be of kind square: the kind is not checked here, and the lanes use frame_a and
// length as they are.
template <class V>
[[gnu::always_inline]] inline void pulse_reads(const WaveLaneRead& read, std::span<const float> phases,
                                               std::span<const float> widths, std::span<float> out) {
    constexpr std::size_t lanes = float_lanes::width<V>;
    const std::size_t n = std::min({phases.size(), widths.size(), out.size()});
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        const V v = wave_lanes::pulse_lanes(read, wave_lanes::load_at<V>(phases.data() + i),
                                            wave_lanes::load_at<V>(widths.data() + i));
        std::memcpy(out.data() + i, &v, sizeof v);
    }
    if (i == n) return;
    // The last few in one more row, its lanes past the end reading the last frame again.
    float last[lanes];
    float last_widths[lanes];
    for (std::size_t k = 0; k < lanes; ++k) {
        last[k] = phases[std::min(i + k, n - 1)];
        // The width is taken at the same index as the phase, so each lane keeps its own pair.
        last_widths[k] = widths[std::min(i + k, n - 1)];
    }
    const V v = wave_lanes::pulse_lanes(read, wave_lanes::load_at<V>(last), wave_lanes::load_at<V>(last_widths));
    std::memcpy(last, &v, sizeof v);
    std::copy(last, last + (n - i), out.data() + i);
}

#if defined(__x86_64__) && !defined(__AVX2__)
// The target attribute allows AVX2 in this function alone, and flatten pulls the calls into it. It
// may run only after cpu_has_avx2 has been tested.
[[gnu::target("avx2"), gnu::flatten]] void pulse_reads_wide(const WaveLaneRead& read, std::span<const float> phases,
                                                            std::span<const float> widths, std::span<float> out) {
    pulse_reads<float_lanes::Lanes8>(read, phases, widths, out);
}
#endif

#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2"), gnu::flatten]] void reads_wide(const WaveLaneRead& read, std::span<const float> phases,
                                                      std::span<float> out) {
    reads<float_lanes::Lanes8>(read, phases, out);
}
#endif

}  // namespace

void wave_lane_reads(const WaveLaneRead& read, std::span<const float> phases, std::span<float> out) {
#if defined(__x86_64__) && !defined(__AVX2__)
    // The test has to come first, as AVX2 instructions fault on a processor that lacks them.
    if (cpu_has_avx2) {
        reads_wide(read, phases, out);
        return;
    }
#endif
    reads<float_lanes::Lanes4>(read, phases, out);
}

// Skips the processor test, so both lane forms can be compared on one machine.
void wave_lane_reads_baseline(const WaveLaneRead& read, std::span<const float> phases, std::span<float> out) {
    reads<float_lanes::Lanes4>(read, phases, out);
}

void pulse_lane_reads(const WaveLaneRead& read, std::span<const float> phases, std::span<const float> widths,
                      std::span<float> out) {
#if defined(__x86_64__) && !defined(__AVX2__)
    if (cpu_has_avx2) {
        pulse_reads_wide(read, phases, widths, out);
        return;
    }
#endif
    pulse_reads<float_lanes::Lanes4>(read, phases, widths, out);
}

void pulse_lane_reads_baseline(const WaveLaneRead& read, std::span<const float> phases, std::span<const float> widths,
                               std::span<float> out) {
    pulse_reads<float_lanes::Lanes4>(read, phases, widths, out);
}

}  // namespace tamberline::engine
