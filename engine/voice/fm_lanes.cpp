#include "engine/voice/fm_lanes.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/numeric/cpu_features.hpp"
#include "engine/numeric/float_lanes.hpp"
#include "engine/numeric/safe_math.hpp"
#include "engine/voice/fm_routing.hpp"

namespace tamberline::engine {

bool fm_lanes_fit(const FmOperatorSet& set) { return set.algorithm < fm_algorithm_count; }

bool fm_lanes_hold(const FmOperatorSet& set) { return fm_lanes_fit(set) && set.envelopes_steady; }

#if defined(__SSE2__)

namespace {

using namespace fm_detail;
using float_lanes::any_lane;
using float_lanes::IntsOf;
using float_lanes::Lanes4;
using float_lanes::Lanes8;
using float_lanes::width;

// Vectors of eight floats pass only between always-inlined functions of this file.
#pragma GCC diagnostic ignored "-Wpsabi"

// One vector an operator, a lane a set: V holds four sets (SSE2) or eight (AVX2).
template <class V>
struct Lanes {
    V op[fm_operator_count];
    [[gnu::always_inline]] V& operator[](std::size_t k) { return op[k]; }
    [[gnu::always_inline]] const V& operator[](std::size_t k) const { return op[k]; }
};

// What a sample's passes carry from one computation to the next, as PassValues does for one set:
// W rows of lanes.
template <class V, std::size_t W>
struct LaneValues {
    Lanes<V> out[W];
    Lanes<V> raw[W];
    Lanes<V> x[W];  // phase plus input at the last computation
    Lanes<V> phase[W];
    IntsOf<V> nan;  // all ones in a lane whose input went NaN
};

// What stands through the samples: the levels, the operators that sound (all ones where not
// silent, so an output is kept by one bitwise and),
// the increments and the feedback gain.
template <class V, std::size_t W>
struct LaneSettings {
    Lanes<V> half_level[W];
    Lanes<V> env_level[W];
    Lanes<IntsOf<V>> audible[W];
    Lanes<V> increment[W];
    V g[W];
};

template <class V>
[[gnu::always_inline]] inline V splat(float x) {
    return V{} + x;
}

// phase_fraction in every lane: x minus its truncation, plus 1 below 0, which is x itself (−0
// included) in 0..1; 0 where x is not finite or too large to have a fraction (from 2^23 on every
// float is whole, so the fraction is 0 anyway).
template <class V>
[[gnu::always_inline]] inline V lane_phase_fraction(V x) {
    if constexpr (width<V> == 4) {
        // Truncation through 32 bits gives its one out-of-range answer for what has no fraction:
        // one compare marks it, where SSE2 has no blend to hold such lanes out first.
        const __m128i whole = _mm_cvttps_epi32(reinterpret_cast<__m128>(x));
        const V f = x - reinterpret_cast<V>(_mm_cvtepi32_ps(whole));
        const V fraction = f < 0.0f ? f + 1.0f : f;
        const IntsOf<V> out_of_range = reinterpret_cast<IntsOf<V>>(
            _mm_cmpeq_epi32(whole, _mm_set1_epi32(std::numeric_limits<std::int32_t>::min())));
        return out_of_range ? V{} : fraction;
    } else {
        const IntsOf<V> in_range = (x < 2147483648.0f) & (x >= -2147483648.0f);
        const V held = in_range ? x : V{};
        const V f = held - __builtin_convertvector(__builtin_convertvector(held, IntsOf<V>), V);
        const V fraction = f < 0.0f ? f + 1.0f : f;
        return in_range ? fraction : V{};
    }
}

// Two lanes' (value, step) pairs in one register: value a, step a, value b, step b. The indices
// are read unsigned, so each addresses the table as it is, with no sign extension first.
[[gnu::always_inline]] inline __m128 two_pairs(const SineSteps& sine, std::uint32_t a, std::uint32_t b) {
    const __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&sine[a])));
    return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(&sine[b]));
}

// The table's entries and steps at every lane's index: a pair of lanes a register, then the
// values and the steps of four lanes split out of two such registers by one shuffle each.
template <class V>
[[gnu::always_inline]] inline void sine_pairs(const SineSteps& sine, IntsOf<V> index, V& value, V& step) {
    std::uint32_t at[width<V>];
    std::memcpy(at, &index, sizeof at);
    auto four = [&](std::size_t first, Lanes4& values, Lanes4& steps) {
        const __m128 a = two_pairs(sine, at[first], at[first + 1]);
        const __m128 b = two_pairs(sine, at[first + 2], at[first + 3]);
        values = reinterpret_cast<Lanes4>(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        steps = reinterpret_cast<Lanes4>(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    };
    if constexpr (width<V> == 4) {
        four(0, value, step);
    } else {
        Lanes4 v0, s0, v1, s1;
        four(0, v0, s0);
        four(4, v1, s1);
        value = __builtin_shufflevector(v0, v1, 0, 1, 2, 3, 4, 5, 6, 7);
        step = __builtin_shufflevector(s0, s1, 0, 1, 2, 3, 4, 5, 6, 7);
    }
}

#if defined(__x86_64__)
// lane_sine in eight lanes with AVX2, whose rounding gives the fraction in three steps: x −
// floor(x) is one rounding of the same exact value as x − trunc(x) plus 1 below 0, so the same
// bits, and NaN where x is not finite, which the max makes 0 as phase_fraction does (it also
// turns a −0 into +0, whose sine is the same +0). The entries come by single loads: this
// processor's gathers cost more than they save. Not always inlined, as it cannot be into code
// built for the baseline: only the flattened AVX2 functions take it in.
[[gnu::target("avx2")]] inline Lanes8 avx2_sine(const SineSteps& sine, Lanes8 x) {
    const __m256 v = reinterpret_cast<__m256>(x);
    const __m256 fraction = _mm256_max_ps(_mm256_sub_ps(v, _mm256_floor_ps(v)), _mm256_setzero_ps());
    const __m256 scaled = _mm256_mul_ps(fraction, _mm256_set1_ps(static_cast<float>(sine_table_size)));
    const __m256i index = _mm256_cvttps_epi32(scaled);  // 0..size
    const __m256 t = _mm256_sub_ps(scaled, _mm256_cvtepi32_ps(index));
    // Lanes 0, 1, 4, 5 in one register and 2, 3, 6, 7 in the other, so that one in-lane shuffle
    // of the two gives the eight values in order, and another the eight steps.
    std::uint32_t at[8];
    std::memcpy(at, &index, sizeof at);
    const __m256 first = _mm256_insertf128_ps(_mm256_castps128_ps256(two_pairs(sine, at[0], at[1])),
                                              two_pairs(sine, at[4], at[5]), 1);
    const __m256 second = _mm256_insertf128_ps(_mm256_castps128_ps256(two_pairs(sine, at[2], at[3])),
                                               two_pairs(sine, at[6], at[7]), 1);
    const __m256 value = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 step = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
    return reinterpret_cast<Lanes8>(_mm256_add_ps(value, _mm256_mul_ps(step, t)));
}
#endif

// operator_sine in every lane: the fraction, then the interpolation between an entry and its
// step. Every lane takes the long way to the fraction, which gives the short way's result too.
template <class V>
[[gnu::always_inline]] inline V lane_sine(const SineSteps& sine, V x) {
#if defined(__x86_64__)
    if constexpr (width<V> == 8) return avx2_sine(sine, x);
#endif
    const V scaled = lane_phase_fraction(x) * static_cast<float>(sine_table_size);
    const IntsOf<V> index = __builtin_convertvector(scaled, IntsOf<V>);  // 0..size
    const V t = scaled - __builtin_convertvector(index, V);
    V value, step;
    sine_pairs(sine, index, value, step);
    return value + step * t;
}

template <class V, std::size_t W>
[[gnu::always_inline]] inline void note_nan(LaneValues<V, W>& v, V x) {
    v.nan |= x != x;
}

// One step of a sample's passes: an operator's input, or its sine and output. Each pass takes
// its inputs in operator order, then its outputs, as routed_passes does.
struct LaneStep {
    std::uint8_t op = 0;
    bool output = false;
    std::uint8_t mod_count = 0;
    std::array<std::uint8_t, fm_operator_count> mods{};  // summed in this order
    bool fed_back = false;  // the input adds the feedback gain times the operator's last sine
    bool put_off = false;   // the input's sine is put off, so a NaN is noted at the input
};

// The steps of a sample under one algorithm, from the same schedule as the compiled passes.
struct LaneProgram {
    std::array<LaneStep, 2 * fm_pass_count * fm_operator_count> steps{};
    std::size_t count = 0;
    std::array<bool, fm_operator_count> carrier{};
    std::array<bool, fm_operator_count> put_off{};
    std::uint8_t feedback_op = 0;
};

constexpr LaneProgram program_of(const FmRouting& routing, const FmSchedule& schedule, bool fed) {
    LaneProgram program;
    for (std::size_t pass = 0; pass < fm_pass_count; ++pass) {
        const bool last = pass + 1 == fm_pass_count;
        for (std::size_t k = 0; k < fm_operator_count; ++k) {
            if (!schedule.compute[pass][k]) continue;
            LaneStep& step = program.steps[program.count++];
            step.op = static_cast<std::uint8_t>(k);
            step.mod_count = routing.mod_lists[k].count;
            step.mods = routing.mod_lists[k].ops;
            step.fed_back = fed && k == routing.feedback_op;
            step.put_off = last && !schedule.kept[k];
        }
        for (std::size_t k = 0; k < fm_operator_count; ++k) {
            if (!schedule.compute[pass][k] || (last && !schedule.kept[k])) continue;
            LaneStep& step = program.steps[program.count++];
            step.op = static_cast<std::uint8_t>(k);
            step.output = true;
        }
    }
    for (std::size_t k = 0; k < fm_operator_count; ++k) {
        program.carrier[k] = !routing.modulates[k];
        program.put_off[k] = put_off_in(schedule, k);
    }
    program.feedback_op = routing.feedback_op;
    return program;
}

template <bool Fed>
constexpr std::array<LaneProgram, fm_algorithm_count> programs = [] {
    std::array<LaneProgram, fm_algorithm_count> all{};
    for (std::size_t a = 0; a < fm_algorithm_count; ++a) all[a] = program_of(routings[a], schedules<Fed>[a], Fed);
    return all;
}();

// One step of a sample for every row before the next step, so that the rows' chains of passes
// run side by side: every lane takes each sine, and a silent operator's output is 0 (its sine
// is never read: only the fed-back operator's is, which is never taken as silent).
template <class V, std::size_t W>
[[gnu::always_inline]] inline void lane_step(const LaneStep& step, const LaneSettings<V, W>& s, const SineSteps& sine,
                                             LaneValues<V, W>& v) {
    const std::size_t k = step.op;
    for (std::size_t w = 0; w < W; ++w) {
        if (step.output) {
            note_nan(v, v.x[w][k]);  // either way a set meets a NaN input here
            v.raw[w][k] = lane_sine(sine, v.x[w][k]);
            const V out = s.half_level[w][k] * v.raw[w][k] * s.env_level[w][k];
            v.out[w][k] = reinterpret_cast<V>(reinterpret_cast<IntsOf<V>>(out) & s.audible[w][k]);
            continue;
        }
        // The sum starts from its first term, as the compiled passes' does.
        V in{};
        if (step.mod_count > 0) {
            in = v.out[w][step.mods[0]];
            for (std::size_t m = 1; m < step.mod_count; ++m) in = in + v.out[w][step.mods[m]];
            if (step.fed_back) in = in + s.g[w] * v.raw[w][k];
        } else if (step.fed_back) {
            in = s.g[w] * v.raw[w][k];
        }
        v.x[w][k] = v.phase[w][k] + in;
        if (step.put_off) note_nan(v, v.x[w][k]);
    }
}

template <bool Fed, std::size_t A, class V, std::size_t W, std::size_t... J>
[[gnu::always_inline]] inline void compiled_steps(std::index_sequence<J...>, const LaneSettings<V, W>& s,
                                                  const SineSteps& sine, LaneValues<V, W>& v) {
    (lane_step(programs<Fed>[A].steps[J], s, sine, v), ...);
}

// An algorithm's steps known when compiled: straight code with every step's branches decided.
template <bool Fed, std::size_t A>
struct CompiledSteps {
    static constexpr const LaneProgram& program = programs<Fed>[A];
    template <class V, std::size_t W>
    [[gnu::always_inline]] void operator()(const LaneSettings<V, W>& s, const SineSteps& sine,
                                           LaneValues<V, W>& v) const {
        compiled_steps<Fed, A>(std::make_index_sequence<program.count>{}, s, sine, v);
    }
};

// The same steps read from the table as a sample runs.
struct TableSteps {
    const LaneProgram& program;
    template <class V, std::size_t W>
    [[gnu::always_inline]] void operator()(const LaneSettings<V, W>& s, const SineSteps& sine,
                                           LaneValues<V, W>& v) const {
        for (std::size_t j = 0; j < program.count; ++j) lane_step(program.steps[j], s, sine, v);
    }
};

// step_phases, a set a lane: a phase at 1 or more or not finite comes back through
// phase_fraction, any other one stays as the addition leaves it.
template <class V>
[[gnu::always_inline]] inline void step_lane_phases(Lanes<V>& phase, const Lanes<V>& increment) {
    IntsOf<V> any{};
    Lanes<IntsOf<V>> outside;
    for (std::size_t k = 0; k < fm_operator_count; ++k) {
        phase[k] = phase[k] + increment[k];
        outside[k] = ~(phase[k] < 1.0f) | (phase[k] == -std::numeric_limits<float>::infinity());
        any |= outside[k];
    }
    if (any_lane(any)) [[unlikely]] {
        for (std::size_t k = 0; k < fm_operator_count; ++k)
            phase[k] = outside[k] ? lane_phase_fraction(phase[k]) : phase[k];
    }
}

// Set `q` of the call in row q / lanes, lane q % lanes; lanes past the last set repeat the
// first, and their results are never stored.
template <class V, class T = float>
[[gnu::always_inline]] inline auto gather(std::span<FmOperatorSet* const> sets, std::size_t row, auto value) {
    using Out = std::conditional_t<std::is_same_v<T, float>, V, IntsOf<V>>;
    T lanes[width<V>];
    for (std::size_t l = 0; l < width<V>; ++l) {
        const std::size_t q = row * width<V> + l;
        lanes[l] = value(q < sets.size() ? q : 0);
    }
    Out out;
    std::memcpy(&out, lanes, sizeof out);
    return out;
}

template <class V>
[[gnu::always_inline]] inline float lane_of(V v, std::size_t lane) {
    float lanes[width<V>];
    std::memcpy(lanes, &v, sizeof lanes);
    return lanes[lane];
}

// Each frame's envelope levels and silent operators (bit k for operator k) while some set's
// envelopes move, a lane a set: what the sets' frames stepped ahead hold for a moving set, its
// standing values for a held one.
template <class V, std::size_t W>
struct MovingFrames {
    Lanes<V> env_level[W][fm_envelope_batch];
    IntsOf<V> silent_bits[W][fm_envelope_batch];
};

// The sets' samples in W rows of lanes.
template <class V, std::size_t W>
struct LaneRun {
    static constexpr std::size_t lanes = width<V>;
    std::span<FmOperatorSet* const> sets;
    std::span<float* const> outs;
    std::size_t first_frame = 0;  // where in `outs` the next samples go
    std::array<std::uint8_t, W * lanes> silent_ops{};
    LaneSettings<V, W> s;
    LaneValues<V, W> v;

    // The sets' state as the samples taken so far leave it.
    [[gnu::always_inline]] void gather_sets(const LaneProgram& program) {
        for (std::size_t w = 0; w < W; ++w) {
            for (std::size_t k = 0; k < fm_operator_count; ++k) {
                auto of = [&](auto field) { return gather<V>(sets, w, [&](std::size_t q) { return field(*sets[q]); }); };
                s.half_level[w][k] = of([&](const FmOperatorSet& set) { return set.half_levels[k]; });
                s.env_level[w][k] = of([&](const FmOperatorSet& set) { return set.ops[k].env_level; });
                s.audible[w][k] = gather<V, std::int32_t>(sets, w, [&](std::size_t q) {
                    return k != program.feedback_op && (silent_ops[q] >> k) & 1u ? std::int32_t{0} : std::int32_t{-1};
                });
                s.increment[w][k] = of([&](const FmOperatorSet& set) { return set.increments[k]; });
                v.phase[w][k] = of([&](const FmOperatorSet& set) { return set.phases[k]; });
                v.out[w][k] = of([&](const FmOperatorSet& set) { return set.ops[k].out; });
                v.raw[w][k] = of([&](const FmOperatorSet& set) { return set.ops[k].raw; });
                v.x[w][k] = V{};
            }
            s.g[w] = gather<V>(sets, w, [&](std::size_t q) { return sets[q]->feedback * 0.9f; });
        }
    }

    // Up to `frames` samples; answers how many were taken before one whose input went NaN in some
    // set, after which `v` holds that sample's values, which must not be stored.
    template <class Steps>
    [[gnu::always_inline]] std::size_t samples(const Steps& steps, const SineSteps& sine, std::size_t frames,
                                               const MovingFrames<V, W>* moving) {
        // Locals, which no store of a sample can reach, so they stay in registers.
        LaneSettings<V, W> s = this->s;
        LaneValues<V, W> v = this->v;
        const std::size_t taken = samples(steps, s, v, sine, frames, moving);
        this->v = v;
        return taken;
    }

    template <class Steps>
    [[gnu::always_inline]] std::size_t samples(const Steps& steps, LaneSettings<V, W>& s, LaneValues<V, W>& v,
                                               const SineSteps& sine, std::size_t frames,
                                               const MovingFrames<V, W>* moving) {
        const LaneProgram& program = steps.program;
        // Each frame's outputs go to a tile of `lanes` frames a row, one store a row, and a full
        // tile is turned into runs of frames a set as it goes out.
        alignas(sizeof(V)) V tile[W][lanes];
        for (std::size_t i = 0; i < frames; ++i) {
            if (moving != nullptr) take_frame_envelopes(s, *moving, i, program.feedback_op);
            for (std::size_t w = 0; w < W; ++w) step_lane_phases(v.phase[w], s.increment[w]);
            v.nan = IntsOf<V>{};
            steps(s, sine, v);
            if (any_lane(v.nan)) [[unlikely]] {
                store_tile_part(tile, i - i % lanes, i % lanes);
                return i;
            }
            for (std::size_t w = 0; w < W; ++w) {
                // The carriers in operator order from +0, then safe_clamp(sum, −2, 2), which lets a
                // NaN through.
                V sum{};
                for (std::size_t k = 0; k < fm_operator_count; ++k)
                    if (program.carrier[k]) sum = sum + v.out[w][k];
                const V raised = sum < -2.0f ? splat<V>(-2.0f) : sum;
                tile[w][i % lanes] = 2.0f < raised ? splat<V>(2.0f) : raised;
            }
            if (i % lanes == lanes - 1) store_tile(tile, i + 1 - lanes);
        }
        store_tile_part(tile, frames - frames % lanes, frames % lanes);
        return frames;
    }

    // A full tile: frames `from` on of every set, the tile's rows turned into its columns.
    [[gnu::always_inline]] void store_tile(V (&tile)[W][lanes], std::size_t from) const {
        for (std::size_t w = 0; w < W; ++w) {
            V columns[lanes];
            transpose(tile[w], columns);
            // A full row stores every lane with no test of where the sets end.
            const std::size_t count = w * lanes + lanes <= sets.size() ? lanes : sets.size() - std::min(sets.size(), w * lanes);
            for (std::size_t l = 0; l < count; ++l)
                std::memcpy(outs[w * lanes + l] + first_frame + from, &columns[l], sizeof(V));
        }
    }

    // The first `count` frames of a tile, from frame `from`, one by one.
    [[gnu::always_inline]] void store_tile_part(const V (&tile)[W][lanes], std::size_t from, std::size_t count) const {
        for (std::size_t w = 0; w < W; ++w) {
            for (std::size_t j = 0; j < count; ++j) {
                float ys[lanes];
                std::memcpy(ys, &tile[w][j], sizeof ys);
                for (std::size_t l = 0; w * lanes + l < sets.size() && l < lanes; ++l)
                    outs[w * lanes + l][first_frame + from + j] = ys[l];
            }
        }
    }

    // rows[j][l] into columns[l][j]: pairs of rows interleaved, then pairs of those, then (eight
    // lanes) the halves swapped, each step one shuffle within the register's halves or across them.
    [[gnu::always_inline]] static void transpose(const V (&r)[lanes], V (&c)[lanes]) {
        if constexpr (lanes == 4) {
            const V t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);
            const V t1 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
            const V t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
            const V t3 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
            c[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
            c[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
            c[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
            c[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
        } else {
            V t[8], s[8];
            for (std::size_t p = 0; p < 4; ++p) {
                t[2 * p] = __builtin_shufflevector(r[2 * p], r[2 * p + 1], 0, 8, 1, 9, 4, 12, 5, 13);
                t[2 * p + 1] = __builtin_shufflevector(r[2 * p], r[2 * p + 1], 2, 10, 3, 11, 6, 14, 7, 15);
            }
            for (std::size_t h = 0; h < 2; ++h) {
                for (std::size_t u = 0; u < 2; ++u) {
                    const V x = t[4 * h + u];
                    const V y = t[4 * h + u + 2];
                    s[4 * h + 2 * u] = __builtin_shufflevector(x, y, 0, 1, 8, 9, 4, 5, 12, 13);
                    s[4 * h + 2 * u + 1] = __builtin_shufflevector(x, y, 2, 3, 10, 11, 6, 7, 14, 15);
                }
            }
            for (std::size_t j = 0; j < 4; ++j) {
                c[j] = __builtin_shufflevector(s[j], s[j + 4], 0, 1, 2, 3, 8, 9, 10, 11);
                c[j + 4] = __builtin_shufflevector(s[j], s[j + 4], 4, 5, 6, 7, 12, 13, 14, 15);
            }
        }
    }

    // Frame i's envelope levels and silent operators; the fed-back operator is never taken as
    // silent, as in gather_sets.
    [[gnu::always_inline]] static void take_frame_envelopes(LaneSettings<V, W>& s, const MovingFrames<V, W>& moving,
                                                            std::size_t i, std::size_t feedback_op) {
        for (std::size_t w = 0; w < W; ++w) {
            const IntsOf<V> bits = moving.silent_bits[w][i];
            for (std::size_t k = 0; k < fm_operator_count; ++k) {
                s.env_level[w][k] = moving.env_level[w][i][k];
                s.audible[w][k] = k == feedback_op ? ~IntsOf<V>{} : ((bits >> static_cast<int>(k)) & 1) == 0;
            }
        }
    }

    // The next `frames` frames' envelope levels and silent operators of every lane, each moving
    // set holding at least that many frames stepped ahead.
    void fill_moving_frames(MovingFrames<V, W>& moving, std::size_t frames) const {
        for (std::size_t w = 0; w < W; ++w) {
            // Each lane's rows of levels: its frames stepped ahead, or its standing levels repeated.
            std::array<std::array<const float*, fm_operator_count>, lanes> rows;
            float standing[lanes][fm_operator_count][fm_envelope_batch];
            for (std::size_t l = 0; l < lanes; ++l) {
                const std::size_t q = w * lanes + l < sets.size() ? w * lanes + l : 0;
                const FmOperatorSet& set = *sets[q];
                if (set.envelopes_steady) {
                    for (std::size_t k = 0; k < fm_operator_count; ++k) {
                        std::fill_n(standing[l][k], frames, set.ops[k].env_level);
                        rows[l][k] = standing[l][k];
                    }
                    for (std::size_t i = 0; i < frames; ++i) moving.silent_bits[w][i][l] = silent_ops[q];
                    continue;
                }
                for (std::size_t k = 0; k < fm_operator_count; ++k) rows[l][k] = set.env_ahead[k].data() + set.ahead_next;
                const std::uint8_t* silent = set.silent_ahead.data() + set.ahead_next;
                for (std::size_t i = 0; i < frames; ++i) moving.silent_bits[w][i][l] = silent[i];
            }
            // An operator's levels of `lanes` frames of every lane, turned into each frame's lanes
            // by one transpose; the frames past the last whole tile lane by lane.
            std::size_t i = 0;
            for (; i + lanes <= frames; i += lanes) {
                for (std::size_t k = 0; k < fm_operator_count; ++k) {
                    V tile[lanes];
                    for (std::size_t l = 0; l < lanes; ++l) std::memcpy(&tile[l], rows[l][k] + i, sizeof(V));
                    V by_frame[lanes];
                    transpose(tile, by_frame);
                    for (std::size_t j = 0; j < lanes; ++j) moving.env_level[w][i + j][k] = by_frame[j];
                }
            }
            for (; i < frames; ++i)
                for (std::size_t k = 0; k < fm_operator_count; ++k)
                    for (std::size_t l = 0; l < lanes; ++l) moving.env_level[w][i][k][l] = rows[l][k][i];
        }
    }

    // What the last sample leaves in each set, as its compiled passes store it.
    [[gnu::always_inline]] void store_sets(const LaneProgram& program) {
        for (std::size_t q = 0; q < sets.size(); ++q) {
            FmOperatorSet& set = *sets[q];
            const std::size_t w = q / lanes;
            const std::size_t l = q % lanes;
            PassValues last{};
            for (std::size_t k = 0; k < fm_operator_count; ++k) {
                set.phases[k] = lane_of(v.phase[w][k], l);
                last.out[k] = lane_of(v.out[w][k], l);
                last.raw[k] = lane_of(v.raw[w][k], l);
                last.x[k] = lane_of(v.x[w][k], l);
            }
            last.silent = silent_ops[q];
            for (std::size_t k = 0; k < fm_operator_count; ++k)
                store_operator(set, last, k, k == program.feedback_op, program.put_off[k]);
        }
    }
};

template <class V, std::size_t W, class Steps>
[[gnu::always_inline]] inline std::size_t samples_in_lanes(const Steps& steps, std::span<FmOperatorSet* const> sets,
                                                           std::span<float* const> outs, std::size_t frames) {
    const SineSteps& sine = sine_steps();
    LaneRun<V, W> run{sets, outs, 0, {}, {}, {}};
    MovingFrames<V, W> moving;  // filled only where some set's envelopes move
    std::size_t total = 0;
    // Runs as far as every moving set has frames stepped ahead, each stepping its next ones where
    // it has none left, as its next sample would.
    while (total < frames) {
        std::size_t run_frames = frames - total;
        bool any_moving = false;
        for (std::size_t q = 0; q < sets.size(); ++q) {
            FmOperatorSet& set = *sets[q];
            if (set.envelopes_steady) {
                run.silent_ops[q] = silent_operators_of(set);
                continue;
            }
            any_moving = true;
            if (set.ahead_next == set.ahead_count) fill_envelopes_ahead(set);
            run_frames = std::min<std::size_t>(run_frames, set.ahead_count - set.ahead_next);
        }
        if (any_moving) run.fill_moving_frames(moving, run_frames);
        const MovingFrames<V, W>* frames_moving = any_moving ? &moving : nullptr;
        run.gather_sets(steps.program);
        std::size_t taken = run.samples(steps, sine, run_frames, frames_moving);
        if (taken == 0) return total;
        if (taken < run_frames) {
            // A NaN met: the samples before it again from the start, which the sets still hold.
            run.gather_sets(steps.program);
            taken = run.samples(steps, sine, taken, frames_moving);
        }
        // A moving set leaves its envelopes at the last frame taken.
        for (std::size_t q = 0; q < sets.size() && any_moving; ++q) {
            FmOperatorSet& set = *sets[q];
            if (set.envelopes_steady) continue;
            const std::size_t last = set.ahead_next + taken - 1;
            for (std::size_t k = 0; k < fm_operator_count; ++k) set.ops[k].env_level = set.env_ahead[k][last];
            set.silent_ops = run.silent_ops[q] = set.silent_ahead[last];
            set.silent_known = true;
        }
        run.store_sets(steps.program);
        for (std::size_t q = 0; q < sets.size() && any_moving; ++q) {
            FmOperatorSet& set = *sets[q];
            if (set.envelopes_steady) continue;
            set.ahead_next = static_cast<std::uint8_t>(set.ahead_next + taken);
            if (set.ahead_next == set.ahead_count) finish_envelopes_ahead(set);
        }
        total += taken;
        run.first_frame = total;
        if (taken < run_frames) return total;
    }
    return total;
}

using LanesFunction = std::size_t (*)(std::span<FmOperatorSet* const>, std::span<float* const>, std::size_t);

// Optimised builds compile every algorithm's steps into straight code. Under the sanitizers that
// takes minutes, so a debug build compiles the first algorithm's (which the tests thereby see)
// and reads the others' steps from their table as a sample runs.
#if defined(NDEBUG)
constexpr std::size_t compiled_count = fm_algorithm_count;
#else
constexpr std::size_t compiled_count = 1;
#endif

const LaneProgram& program_for(bool fed, std::size_t algorithm) {
    return (fed ? programs<true> : programs<false>)[algorithm];
}

// The baseline: two rows of four sets side by side.
template <bool Fed, std::size_t A, std::size_t W>
std::size_t samples_of(std::span<FmOperatorSet* const> sets, std::span<float* const> outs, std::size_t frames) {
    return samples_in_lanes<Lanes4, W>(CompiledSteps<Fed, A>{}, sets, outs, frames);
}

template <bool Fed, std::size_t W>
constexpr auto compiled = []<std::size_t... A>(std::index_sequence<A...>) {
    return std::array<LanesFunction, compiled_count>{&samples_of<Fed, A, W>...};
}(std::make_index_sequence<compiled_count>{});

std::size_t baseline_lanes(std::span<FmOperatorSet* const> sets, std::span<float* const> outs, std::size_t frames,
                           std::size_t algorithm, bool fed) {
    const bool two_rows = sets.size() > width<Lanes4>;
    if (algorithm < compiled_count) {
        const auto& table =
            two_rows ? (fed ? compiled<true, 2> : compiled<false, 2>) : (fed ? compiled<true, 1> : compiled<false, 1>);
        return table[algorithm](sets, outs, frames);
    }
    const TableSteps steps{program_for(fed, algorithm)};
    return two_rows ? samples_in_lanes<Lanes4, 2>(steps, sets, outs, frames)
                    : samples_in_lanes<Lanes4, 1>(steps, sets, outs, frames);
}

// With AVX2 one row of eight, in place of two rows of four.
#if defined(__x86_64__) && !defined(__AVX2__)

template <bool Fed, std::size_t A>
[[gnu::target("avx2"), gnu::flatten]] std::size_t samples_of_avx2(std::span<FmOperatorSet* const> sets,
                                                                  std::span<float* const> outs, std::size_t frames) {
    return samples_in_lanes<Lanes8, 1>(CompiledSteps<Fed, A>{}, sets, outs, frames);
}

template <bool Fed>
constexpr auto compiled_avx2 = []<std::size_t... A>(std::index_sequence<A...>) {
    return std::array<LanesFunction, compiled_count>{&samples_of_avx2<Fed, A>...};
}(std::make_index_sequence<compiled_count>{});

[[gnu::target("avx2"), gnu::flatten]] std::size_t table_steps_avx2(std::span<FmOperatorSet* const> sets,
                                                                   std::span<float* const> outs, std::size_t frames,
                                                                   const LaneProgram& program) {
    return samples_in_lanes<Lanes8, 1>(TableSteps{program}, sets, outs, frames);
}

std::size_t avx2_lanes(std::span<FmOperatorSet* const> sets, std::span<float* const> outs, std::size_t frames,
                       std::size_t algorithm, bool fed) {
    if (algorithm < compiled_count) return (fed ? compiled_avx2<true> : compiled_avx2<false>)[algorithm](sets, outs, frames);
    return table_steps_avx2(sets, outs, frames, program_for(fed, algorithm));
}

#endif

// Whether the call can go into lanes at all.
bool lanes_take(std::span<FmOperatorSet* const> sets, std::size_t frames) {
    return !sets.empty() && sets.size() <= fm_lane_sets && frames != 0 && sets[0]->algorithm < fm_algorithm_count;
}

}  // namespace

std::size_t fm_samples_in_lanes(std::span<FmOperatorSet* const> sets, std::span<float* const> outs,
                                std::size_t frames) {
    if (!lanes_take(sets, frames)) return 0;
#if defined(__x86_64__) && !defined(__AVX2__)
    // Four sets or fewer fill one row of the baseline's lanes, which costs less than eight.
    if (cpu_has_avx2 && sets.size() > width<Lanes4>)
        return avx2_lanes(sets, outs, frames, sets[0]->algorithm, feedback_on(*sets[0]));
#endif
    return baseline_lanes(sets, outs, frames, sets[0]->algorithm, feedback_on(*sets[0]));
}

std::size_t fm_samples_in_lanes_baseline(std::span<FmOperatorSet* const> sets, std::span<float* const> outs,
                                         std::size_t frames) {
    if (!lanes_take(sets, frames)) return 0;
    return baseline_lanes(sets, outs, frames, sets[0]->algorithm, feedback_on(*sets[0]));
}

#else

std::size_t fm_samples_in_lanes(std::span<FmOperatorSet* const>, std::span<float* const>, std::size_t) { return 0; }
std::size_t fm_samples_in_lanes_baseline(std::span<FmOperatorSet* const>, std::span<float* const>, std::size_t) {
    return 0;
}

#endif

}  // namespace tamberline::engine
