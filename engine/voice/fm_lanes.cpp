#include "engine/voice/fm_lanes.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/numeric/safe_math.hpp"
#include "engine/voice/fm_routing.hpp"

namespace tamberline::engine {

bool fm_lanes_fit(const FmOperatorSet& set) { return set.algorithm < fm_algorithm_count && set.envelopes_steady; }

#if defined(__SSE2__)

namespace {

using namespace fm_detail;

// One vector an operator, a lane a set.
struct Lanes {
    __m128 op[fm_operator_count];
    [[gnu::always_inline]] __m128& operator[](std::size_t k) { return op[k]; }
    [[gnu::always_inline]] const __m128& operator[](std::size_t k) const { return op[k]; }
};

// What a sample's passes carry from one computation to the next, as PassValues does for one set:
// W rows of four sets.
template <std::size_t W>
struct LaneValues {
    Lanes out[W];
    Lanes raw[W];
    Lanes x[W];  // phase plus input at the last computation
    Lanes phase[W];
    __m128 nan;  // all ones in a lane whose input went NaN
};

// What stands through the samples: the levels, the silent operators (all ones where silent),
// the increments and the feedback gain.
template <std::size_t W>
struct LaneSettings {
    Lanes half_level[W];
    Lanes env_level[W];
    Lanes silent[W];
    Lanes increment[W];
    __m128 g[W];
};

[[gnu::always_inline]] inline __m128 select(__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// phase_fraction in every lane: x minus its truncation, plus 1 below 0, which is x itself (−0
// included) in 0..1; 0 where x is not finite or too large to have a fraction. Truncation through
// 32 bits is that through 64 for every value that has one, and gives its one out-of-range
// answer for the rest, where a value of 2^31 or more is a whole number anyway.
[[gnu::always_inline]] inline __m128 lane_phase_fraction(__m128 x) {
    const __m128i whole = _mm_cvttps_epi32(x);
    const __m128 f = _mm_sub_ps(x, _mm_cvtepi32_ps(whole));
    const __m128 fraction = select(_mm_cmplt_ps(f, _mm_setzero_ps()), _mm_add_ps(f, _mm_set1_ps(1.0f)), f);
    const __m128i out_of_range = _mm_cmpeq_epi32(whole, _mm_set1_epi32(std::numeric_limits<std::int32_t>::min()));
    return _mm_andnot_ps(_mm_castsi128_ps(out_of_range), fraction);
}

// operator_sine in every lane: the fraction, then the interpolation between an entry and its
// step. Every lane takes the long way to the fraction, which gives the short way's result too.
[[gnu::always_inline]] inline __m128 lane_sine(const SineSteps& sine, __m128 x) {
    const __m128 fraction = lane_phase_fraction(x);
    const __m128 scaled = _mm_mul_ps(fraction, _mm_set1_ps(static_cast<float>(sine_table_size)));
    const __m128i index = _mm_cvttps_epi32(scaled);
    const __m128 t = _mm_sub_ps(scaled, _mm_cvtepi32_ps(index));
    alignas(16) std::array<std::int32_t, 4> at;
    _mm_store_si128(reinterpret_cast<__m128i*>(at.data()), index);
    auto pair = [&](std::size_t lane) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&sine[static_cast<std::size_t>(at[lane])])));
    };
    const __m128 first = _mm_unpacklo_ps(pair(0), pair(1));   // value 0, value 1, step 0, step 1
    const __m128 second = _mm_unpacklo_ps(pair(2), pair(3));  // value 2, value 3, step 2, step 3
    return _mm_add_ps(_mm_movelh_ps(first, second), _mm_mul_ps(_mm_movehl_ps(second, first), t));
}

template <std::size_t W>
[[gnu::always_inline]] inline void note_nan(LaneValues<W>& v, __m128 x) {
    v.nan = _mm_or_ps(v.nan, _mm_cmpunord_ps(x, x));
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
template <std::size_t W>
[[gnu::always_inline]] inline void lane_step(const LaneStep& step, const LaneSettings<W>& s, const SineSteps& sine,
                                             LaneValues<W>& v) {
    const std::size_t k = step.op;
    for (std::size_t w = 0; w < W; ++w) {
        if (step.output) {
            note_nan(v, v.x[w][k]);  // either way a set meets a NaN input here
            v.raw[w][k] = lane_sine(sine, v.x[w][k]);
            v.out[w][k] = _mm_andnot_ps(s.silent[w][k],
                                        _mm_mul_ps(_mm_mul_ps(s.half_level[w][k], v.raw[w][k]), s.env_level[w][k]));
            continue;
        }
        // The sum starts from its first term, as the compiled passes' does.
        __m128 in = _mm_setzero_ps();
        if (step.mod_count > 0) {
            in = v.out[w][step.mods[0]];
            for (std::size_t m = 1; m < step.mod_count; ++m) in = _mm_add_ps(in, v.out[w][step.mods[m]]);
            if (step.fed_back) in = _mm_add_ps(in, _mm_mul_ps(s.g[w], v.raw[w][k]));
        } else if (step.fed_back) {
            in = _mm_mul_ps(s.g[w], v.raw[w][k]);
        }
        v.x[w][k] = _mm_add_ps(v.phase[w][k], in);
        if (step.put_off) note_nan(v, v.x[w][k]);
    }
}

template <bool Fed, std::size_t A, std::size_t W, std::size_t... J>
[[gnu::always_inline]] inline void compiled_steps(std::index_sequence<J...>, const LaneSettings<W>& s,
                                                  const SineSteps& sine, LaneValues<W>& v) {
    (lane_step(programs<Fed>[A].steps[J], s, sine, v), ...);
}

// An algorithm's steps known when compiled: straight code with every step's branches decided.
template <bool Fed, std::size_t A>
struct CompiledSteps {
    static constexpr const LaneProgram& program = programs<Fed>[A];
    template <std::size_t W>
    [[gnu::always_inline]] void operator()(const LaneSettings<W>& s, const SineSteps& sine, LaneValues<W>& v) const {
        compiled_steps<Fed, A>(std::make_index_sequence<program.count>{}, s, sine, v);
    }
};

// The same steps read from the table as a sample runs.
struct TableSteps {
    const LaneProgram& program;
    template <std::size_t W>
    void operator()(const LaneSettings<W>& s, const SineSteps& sine, LaneValues<W>& v) const {
        for (std::size_t j = 0; j < program.count; ++j) lane_step(program.steps[j], s, sine, v);
    }
};

// step_phases, a set a lane: a phase at 1 or more or not finite comes back through
// phase_fraction, any other one stays as the addition leaves it.
[[gnu::always_inline]] inline void step_lane_phases(Lanes& phase, const Lanes& increment) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 minus_infinity = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    __m128 any = _mm_setzero_ps();
    Lanes outside;
    for (std::size_t k = 0; k < fm_operator_count; ++k) {
        phase[k] = _mm_add_ps(phase[k], increment[k]);
        outside[k] = _mm_or_ps(_mm_cmpnlt_ps(phase[k], one), _mm_cmpeq_ps(phase[k], minus_infinity));
        any = _mm_or_ps(any, outside[k]);
    }
    if (_mm_movemask_ps(any) != 0) [[unlikely]] {
        for (std::size_t k = 0; k < fm_operator_count; ++k)
            phase[k] = select(outside[k], lane_phase_fraction(phase[k]), phase[k]);
    }
}

// Set `q` of the call in row q / 4, lane q % 4; lanes past the last set repeat the first, and
// their results are never stored.
__m128 gather(std::span<FmOperatorSet* const> sets, std::size_t row, auto value) {
    alignas(16) std::array<float, fm_lane_count> lanes;
    for (std::size_t l = 0; l < fm_lane_count; ++l) {
        const std::size_t q = row * fm_lane_count + l;
        lanes[l] = value(*sets[q < sets.size() ? q : 0]);
    }
    return _mm_load_ps(lanes.data());
}

float lane_of(__m128 v, std::size_t lane) {
    alignas(16) std::array<float, fm_lane_count> lanes;
    _mm_store_ps(lanes.data(), v);
    return lanes[lane];
}

// The sets' samples in W rows of lanes.
template <std::size_t W>
struct LaneRun {
    std::span<FmOperatorSet* const> sets;
    std::span<float* const> outs;
    std::array<std::uint8_t, W * fm_lane_count> silent_ops{};
    LaneSettings<W> s;
    LaneValues<W> v;

    // The sets' state as the samples taken so far leave it.
    void gather_sets(const LaneProgram& program) {
        for (std::size_t w = 0; w < W; ++w) {
            for (std::size_t k = 0; k < fm_operator_count; ++k) {
                s.half_level[w][k] = gather(sets, w, [&](const FmOperatorSet& set) { return set.half_levels[k]; });
                s.env_level[w][k] = gather(sets, w, [&](const FmOperatorSet& set) { return set.ops[k].env_level; });
                alignas(16) std::array<std::uint32_t, fm_lane_count> silent{};
                for (std::size_t l = 0; l < fm_lane_count && k != program.feedback_op; ++l) {
                    const std::size_t q = w * fm_lane_count + l;
                    silent[l] = (silent_ops[q < sets.size() ? q : 0] >> k) & 1u ? 0xFFFFFFFFu : 0u;
                }
                s.silent[w][k] = _mm_load_ps(reinterpret_cast<const float*>(silent.data()));
                s.increment[w][k] = gather(sets, w, [&](const FmOperatorSet& set) { return set.increments[k]; });
                v.phase[w][k] = gather(sets, w, [&](const FmOperatorSet& set) { return set.phases[k]; });
                v.out[w][k] = gather(sets, w, [&](const FmOperatorSet& set) { return set.ops[k].out; });
                v.raw[w][k] = gather(sets, w, [&](const FmOperatorSet& set) { return set.ops[k].raw; });
                v.x[w][k] = _mm_setzero_ps();
            }
            s.g[w] = gather(sets, w, [](const FmOperatorSet& set) { return set.feedback * 0.9f; });
        }
    }

    // Up to `frames` samples; answers how many were taken before one whose input went NaN in some
    // set, after which `v` holds that sample's values, which must not be stored.
    template <class Steps>
    [[gnu::always_inline]] std::size_t samples(const Steps& steps, const SineSteps& sine, std::size_t frames) {
        // Locals, which no store of a sample can reach, so they stay in registers.
        const LaneSettings<W> s = this->s;
        LaneValues<W> v = this->v;
        const std::size_t taken = samples(steps, s, v, sine, frames);
        this->v = v;
        return taken;
    }

    template <class Steps>
    [[gnu::always_inline]] std::size_t samples(const Steps& steps, const LaneSettings<W>& s, LaneValues<W>& v,
                                               const SineSteps& sine, std::size_t frames) {
        const LaneProgram& program = steps.program;
        const __m128 low = _mm_set1_ps(-2.0f);
        const __m128 high = _mm_set1_ps(2.0f);
        for (std::size_t i = 0; i < frames; ++i) {
            for (std::size_t w = 0; w < W; ++w) step_lane_phases(v.phase[w], s.increment[w]);
            v.nan = _mm_setzero_ps();
            steps(s, sine, v);
            if (_mm_movemask_ps(v.nan) != 0) [[unlikely]]
                return i;
            for (std::size_t w = 0; w < W; ++w) {
                // The carriers in operator order from +0, then safe_clamp(sum, −2, 2), which lets a
                // NaN through.
                __m128 sum = _mm_setzero_ps();
                for (std::size_t k = 0; k < fm_operator_count; ++k)
                    if (program.carrier[k]) sum = _mm_add_ps(sum, v.out[w][k]);
                const __m128 raised = select(_mm_cmplt_ps(sum, low), low, sum);
                alignas(16) std::array<float, fm_lane_count> y;
                _mm_store_ps(y.data(), select(_mm_cmplt_ps(high, raised), high, raised));
                for (std::size_t l = 0; l < fm_lane_count && w * fm_lane_count + l < sets.size(); ++l)
                    outs[w * fm_lane_count + l][i] = y[l];
            }
        }
        return frames;
    }

    // What the last sample leaves in each set, as its compiled passes store it.
    void store_sets(const LaneProgram& program) {
        for (std::size_t q = 0; q < sets.size(); ++q) {
            FmOperatorSet& set = *sets[q];
            const std::size_t w = q / fm_lane_count;
            const std::size_t l = q % fm_lane_count;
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

template <std::size_t W, class Steps>
[[gnu::always_inline]] inline std::size_t samples_in_lanes(const Steps& steps, std::span<FmOperatorSet* const> sets,
                                                           std::span<float* const> outs, std::size_t frames) {
    const SineSteps& sine = sine_steps();
    LaneRun<W> run{sets, outs, {}, {}, {}};
    for (std::size_t q = 0; q < sets.size(); ++q) run.silent_ops[q] = silent_operators_of(*sets[q]);
    run.gather_sets(steps.program);
    std::size_t taken = run.samples(steps, sine, frames);
    if (taken < frames) {
        // A NaN met: the samples before it again from the start, which the sets still hold.
        if (taken == 0) return 0;
        run.gather_sets(steps.program);
        taken = run.samples(steps, sine, taken);
    }
    run.store_sets(steps.program);
    return taken;
}

using LanesFunction = std::size_t (*)(std::span<FmOperatorSet* const>, std::span<float* const>, std::size_t);

template <bool Fed, std::size_t A, std::size_t W>
std::size_t samples_of(std::span<FmOperatorSet* const> sets, std::span<float* const> outs, std::size_t frames) {
    return samples_in_lanes<W>(CompiledSteps<Fed, A>{}, sets, outs, frames);
}

// Optimised builds compile every algorithm's steps into straight code. Under the sanitizers that
// takes minutes, so a debug build compiles the first algorithm's (which the tests thereby see)
// and reads the others' steps from their table as a sample runs.
#if defined(NDEBUG)
constexpr std::size_t compiled_count = fm_algorithm_count;
#else
constexpr std::size_t compiled_count = 1;
#endif

template <bool Fed, std::size_t W>
constexpr auto compiled = []<std::size_t... A>(std::index_sequence<A...>) {
    return std::array<LanesFunction, compiled_count>{&samples_of<Fed, A, W>...};
}(std::make_index_sequence<compiled_count>{});

}  // namespace

std::size_t fm_samples_in_lanes(std::span<FmOperatorSet* const> sets, std::span<float* const> outs,
                                std::size_t frames) {
    if (sets.empty() || sets.size() > fm_lane_rows * fm_lane_count || frames == 0) return 0;
    const FmOperatorSet& first = *sets[0];
    const bool fed = feedback_on(first);
    const bool two_rows = sets.size() > fm_lane_count;
    const auto& table =
        two_rows ? (fed ? compiled<true, 2> : compiled<false, 2>) : (fed ? compiled<true, 1> : compiled<false, 1>);
#if defined(NDEBUG)
    return table[first.algorithm](sets, outs, frames);
#else
    if (first.algorithm < compiled_count) return table[first.algorithm](sets, outs, frames);
    const TableSteps steps{(fed ? programs<true> : programs<false>)[first.algorithm]};
    return two_rows ? samples_in_lanes<2>(steps, sets, outs, frames) : samples_in_lanes<1>(steps, sets, outs, frames);
#endif
}

#else

std::size_t fm_samples_in_lanes(std::span<FmOperatorSet* const>, std::span<float* const>, std::size_t) { return 0; }

#endif

}  // namespace tamberline::engine
