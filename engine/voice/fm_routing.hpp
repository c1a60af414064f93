#pragma once
// The FM oscillator's wiring and the sample passes compiled for each algorithm, shared by the
// one-set code and the code that runs several sets side by side in vector lanes.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/numeric/safe_math.hpp"
#include "engine/tables/sine_table.hpp"
#include "engine/voice/fm_operators.hpp"

namespace tamberline::engine::fm_detail {

struct FmPair {
    std::uint8_t modulator;  // 1-based operator numbers
    std::uint8_t target;
};

struct FmAlgorithm {
    std::uint8_t feedback_op;  // 1-based
    std::uint8_t pair_count;
    std::array<FmPair, 5> pairs;
};

constexpr std::array<FmAlgorithm, fm_algorithm_count> algorithms{{
    {6, 4, {{{2, 1}, {6, 5}, {5, 4}, {4, 3}}}},          // 1
    {2, 4, {{{2, 1}, {6, 5}, {5, 4}, {4, 3}}}},          // 2
    {6, 4, {{{3, 2}, {2, 1}, {6, 5}, {5, 4}}}},          // 3
    {4, 4, {{{3, 2}, {2, 1}, {6, 5}, {5, 4}}}},          // 4
    {6, 3, {{{2, 1}, {4, 3}, {6, 5}}}},                  // 5
    {5, 3, {{{2, 1}, {4, 3}, {6, 5}}}},                  // 6
    {6, 4, {{{2, 1}, {4, 3}, {6, 5}, {5, 3}}}},          // 7
    {4, 4, {{{2, 1}, {4, 3}, {6, 5}, {5, 3}}}},          // 8
    {2, 4, {{{2, 1}, {4, 3}, {6, 5}, {5, 3}}}},          // 9
    {3, 4, {{{5, 4}, {6, 4}, {3, 2}, {2, 1}}}},          // 10
    {6, 4, {{{5, 4}, {6, 4}, {3, 2}, {2, 1}}}},          // 11
    {2, 4, {{{4, 3}, {5, 3}, {6, 3}, {2, 1}}}},          // 12
    {6, 4, {{{4, 3}, {5, 3}, {6, 3}, {2, 1}}}},          // 13
    {6, 4, {{{2, 1}, {5, 4}, {6, 4}, {4, 3}}}},          // 14
    {2, 4, {{{2, 1}, {5, 4}, {6, 4}, {4, 3}}}},          // 15
    {6, 5, {{{2, 1}, {4, 3}, {3, 1}, {6, 5}, {5, 1}}}},  // 16
    {2, 5, {{{2, 1}, {4, 3}, {3, 1}, {6, 5}, {5, 1}}}},  // 17
    {3, 5, {{{2, 1}, {3, 1}, {6, 5}, {5, 4}, {4, 1}}}},  // 18
    {6, 4, {{{3, 2}, {2, 1}, {6, 4}, {6, 5}}}},          // 19
    {3, 4, {{{3, 1}, {3, 2}, {5, 4}, {6, 4}}}},          // 20
    {3, 4, {{{3, 1}, {3, 2}, {6, 4}, {6, 5}}}},          // 21
    {6, 4, {{{2, 1}, {6, 3}, {6, 4}, {6, 5}}}},          // 22
    {6, 3, {{{3, 2}, {6, 4}, {6, 5}}}},                  // 23
    {6, 3, {{{6, 3}, {6, 4}, {6, 5}}}},                  // 24
    {6, 2, {{{6, 4}, {6, 5}}}},                          // 25
    {6, 3, {{{3, 2}, {5, 4}, {6, 4}}}},                  // 26
    {3, 3, {{{3, 2}, {5, 4}, {6, 4}}}},                  // 27
    {5, 3, {{{2, 1}, {5, 4}, {4, 3}}}},                  // 28
    {6, 2, {{{4, 3}, {6, 5}}}},                          // 29
    {5, 2, {{{5, 4}, {4, 3}}}},                          // 30
    {6, 1, {{{6, 5}}}},                                  // 31
    {6, 0, {}},                                          // 32
}};

// The operators' wiring under one algorithm: who modulates whom, the fed-back operator, and the
// operators each pass computes. The last pass computes every operator (all outputs carry into
// the next sample); an earlier pass computes what the next one reads: the modulators of its
// operators and the fed-back one.
struct FmRouting {
    std::array<FmModulators, fm_operator_count> mod_lists{};
    std::array<FmPassOperators, fm_pass_count> pass_ops{};
    std::array<bool, fm_operator_count> modulates{};
    std::uint8_t feedback_op = 5;
};

constexpr FmRouting routing_of(const FmAlgorithm& row) {
    FmRouting r;
    for (std::size_t i = 0; i < row.pair_count; ++i) {
        const auto m = static_cast<std::uint8_t>(row.pairs[i].modulator - 1);
        FmModulators& list = r.mod_lists[row.pairs[i].target - 1u];
        list.ops[list.count++] = m;
        r.modulates[m] = true;
    }
    r.feedback_op = static_cast<std::uint8_t>(row.feedback_op - 1);
    std::array<bool, fm_operator_count> needed{};
    needed.fill(true);
    for (std::size_t pass = fm_pass_count; pass-- > 0;) {
        FmPassOperators& list = r.pass_ops[pass];
        std::array<bool, fm_operator_count> read{};
        for (std::uint8_t k = 0; k < fm_operator_count; ++k) {
            if (!needed[k]) continue;
            list.ops[list.count++] = k;
            const FmModulators& mods = r.mod_lists[k];
            for (std::uint8_t i = 0; i < mods.count; ++i) read[mods.ops[i]] = true;
            if (k == r.feedback_op) read[k] = true;
        }
        needed = read;
    }
    return r;
}

constexpr std::array<FmRouting, fm_algorithm_count> routings = [] {
    std::array<FmRouting, fm_algorithm_count> all{};
    for (std::size_t a = 0; a < fm_algorithm_count; ++a) all[a] = routing_of(algorithms[a]);
    return all;
}();

// The sine table as entries and their steps to the next entry: the step an interpolation
// subtracts, taken once, so a lookup reads one pair. One more entry holds what the last one
// gives at weight 1, the value at a fraction of exactly 1, so the index needs no upper limit.
struct SineStep {
    float value;
    float step;
};
using SineSteps = std::array<SineStep, sine_table_size + 1>;

inline SineSteps make_sine_steps() {
    const SineTable& sine = sine_table();
    SineSteps s{};
    for (std::size_t i = 0; i < sine_table_size; ++i) s[i] = {sine[i], sine[i + 1] - sine[i]};
    const SineStep& last = s[sine_table_size - 1];
    s[sine_table_size] = {last.value + last.step, 0.0f};  // its step times 1 is the step
    return s;
}

// Built when the program loads, so a sample reads it at a fixed address with no first-use check.
inline const SineSteps sine_steps_table = make_sine_steps();

inline const SineSteps& sine_steps() { return sine_steps_table; }

// sine_interpolate(sine_table(), phase_fraction(x)) for the phase plus input of an operator. The
// fraction lies in 0..1 (1 only when a tiny negative value rounds up), so the index needs no
// limits and the weight, already in 0..1, none either.
[[gnu::always_inline]] inline float operator_sine(const SineSteps& sine, float x) {
    // A float lies in 0..1 (1 excluded) exactly when its bits, read unsigned, lie below those of 1:
    // one compare; −0, negatives and NaN go the long way, which gives −0 for −0 as well.
    const float fraction = std::bit_cast<std::uint32_t>(x) < std::bit_cast<std::uint32_t>(1.0f) ? x : phase_fraction(x);
    const float scaled = fraction * static_cast<float>(sine_table_size);
    const int i = static_cast<int>(scaled);
    const float t = scaled - static_cast<float>(i);
    const SineStep& entry = sine[static_cast<std::uint32_t>(i)];  // 0..size: no sign to extend
    return entry.value + entry.step * t;
}

// operator_sine that also notes a NaN phase: only the long path can meet one.
[[gnu::always_inline]] inline float operator_sine_noting_nan(const SineSteps& sine, float x, bool& nan) {
    if (std::bit_cast<std::uint32_t>(x) >= std::bit_cast<std::uint32_t>(1.0f)) [[unlikely]] {
        nan |= x != x;
        x = phase_fraction(x);
    }
    const float scaled = x * static_cast<float>(sine_table_size);
    const int i = static_cast<int>(scaled);
    const float t = scaled - static_cast<float>(i);
    const SineStep& entry = sine[static_cast<std::uint32_t>(i)];  // 0..size: no sign to extend
    return entry.value + entry.step * t;
}

// Which sines planned_passes takes, for one algorithm when compiled. An operator is computed
// again in a sample only when an output it reads was computed since (an operator's output is a
// function of its input alone within a sample). In the last pass, an operator whose result the
// sum and the next sample's first pass do not read is put off until something else reads it.
struct FmSchedule {
    std::array<std::array<bool, fm_operator_count>, fm_pass_count> compute{};
    std::array<bool, fm_operator_count> kept{};  // final after the sample
    // The outputs and the fed-back sine of the sample's start that a computation reads.
    std::array<bool, fm_operator_count> start_out{};
    std::array<bool, fm_operator_count> start_raw{};
};

constexpr FmSchedule schedule_of(const FmRouting& r, bool fed) {
    FmSchedule s;
    for (std::size_t k = 0; k < fm_operator_count; ++k) s.kept[k] = !r.modulates[k] || k == r.feedback_op;
    const FmPassOperators& first = r.pass_ops[0];
    for (std::size_t i = 0; i < first.count; ++i) {
        const FmModulators& mods = r.mod_lists[first.ops[i]];
        for (std::size_t j = 0; j < mods.count; ++j) s.kept[mods.ops[j]] = true;
    }
    // Each computation stamps its output; an operator is computed again when a stamp it reads moved.
    std::array<int, fm_operator_count> stamp{};  // 0: the value the sample started with
    std::array<std::array<int, fm_operator_count + 1>, fm_operator_count> read{};
    std::array<bool, fm_operator_count> computed{};
    int next_stamp = 0;
    for (std::size_t pass = 0; pass < fm_pass_count; ++pass) {
        std::array<int, fm_operator_count> after = stamp;
        const FmPassOperators& list = r.pass_ops[pass];
        for (std::size_t i = 0; i < list.count; ++i) {
            const std::uint8_t k = list.ops[i];
            std::array<int, fm_operator_count + 1> now{};
            now.fill(-1);
            const FmModulators& mods = r.mod_lists[k];
            for (std::size_t j = 0; j < mods.count; ++j) now[j] = stamp[mods.ops[j]];
            if (fed && k == r.feedback_op) now[fm_operator_count] = stamp[k];
            if (computed[k] && now == read[k]) continue;
            for (std::size_t j = 0; j < mods.count; ++j) s.start_out[mods.ops[j]] |= stamp[mods.ops[j]] == 0;
            s.start_raw[k] |= fed && k == r.feedback_op && stamp[k] == 0;
            s.compute[pass][k] = true;
            computed[k] = true;
            read[k] = now;
            after[k] = ++next_stamp;
        }
        stamp = after;
    }
    return s;
}

// With the feedback at 0 the fed-back operator's input is a zero whatever its last sine, so its
// sine is taken once a sample, as any other operator's.
template <bool Fed>
constexpr std::array<FmSchedule, fm_algorithm_count> schedules = [] {
    std::array<FmSchedule, fm_algorithm_count> all{};
    for (std::size_t a = 0; a < fm_algorithm_count; ++a) all[a] = schedule_of(routings[a], Fed);
    return all;
}();

constexpr bool every_operator_computed(const FmSchedule& s) {
    for (std::size_t k = 0; k < fm_operator_count; ++k) {
        bool any = false;
        for (std::size_t pass = 0; pass + 1 < fm_pass_count; ++pass) any = any || s.compute[pass][k] || s.kept[k];
        if (!any) return false;
    }
    return true;
}
// A put-off operator's sine phase is that of a computation in the same sample.
static_assert(std::ranges::all_of(schedules<true>, every_operator_computed));
static_assert(std::ranges::all_of(schedules<false>, every_operator_computed));

// planned_passes for one algorithm, its wiring and schedule known when compiled: the same sums
// in the same order, with no lists to walk and no inputs to compare.
struct PassValues {
    std::array<float, fm_operator_count> out;
    std::array<float, fm_operator_count> raw;
    std::array<float, fm_operator_count> x;  // phase plus input at the last computation
    std::uint8_t silent = 0;                 // bit k: operator k is silent
    bool nan = false;
};

// A NaN input is noted where it is met: an input that reaches a sine in that sine's long path,
// any other one here.
[[gnu::always_inline]] inline void note_nan(PassValues& v, float x) { v.nan |= x != x; }

// The sum starts from its first term rather than from +0: that changes only the sign of a zero
// input, and the phase plus a zero of either sign has the same sine. The phase is finite, so the
// phase plus the input is NaN exactly when the input is.
template <std::size_t A, bool Fed, std::size_t P, std::size_t K>
[[gnu::always_inline]] inline void routed_input(const FmOperatorSet& set, PassValues& v, float g) {
    constexpr FmSchedule schedule = schedules<Fed>[A];
    if constexpr (schedule.compute[P][K]) {
        constexpr FmModulators list = routings[A].mod_lists[K];
        constexpr bool fed_back = Fed && K == routings[A].feedback_op;
        float in = 0.0f;
        if constexpr (list.count > 0) {
            in = v.out[list.ops[0]];
            [&]<std::size_t... J>(std::index_sequence<J...>) { ((in += v.out[list.ops[J + 1]]), ...); }(
                std::make_index_sequence<list.count - 1>{});
            if constexpr (fed_back) in += g * v.raw[K];
        } else if constexpr (fed_back) {
            in = g * v.raw[K];
        }
        v.x[K] = set.phases[K] + in;
        if constexpr (P + 1 == fm_pass_count && !schedule.kept[K]) note_nan(v, v.x[K]);  // its sine is put off
    }
}

template <std::size_t A, bool Fed, std::size_t P, std::size_t K>
[[gnu::always_inline]] inline void routed_output(const FmOperatorSet& set, const SineSteps& sine, PassValues& v) {
    constexpr FmSchedule schedule = schedules<Fed>[A];
    if constexpr (schedule.compute[P][K] && (P + 1 < fm_pass_count || schedule.kept[K])) {
        // The fed-back operator's sine is read in the next pass and sample, so it is always taken.
        if constexpr (K != routings[A].feedback_op) {
            if ((v.silent >> K) & 1u) {
                note_nan(v, v.x[K]);
                v.out[K] = 0.0f;
                return;
            }
        }
        v.raw[K] = operator_sine_noting_nan(sine, v.x[K], v.nan);
        v.out[K] = set.half_levels[K] * v.raw[K] * set.ops[K].env_level;
    }
}

template <std::size_t A, bool Fed, std::size_t P>
[[gnu::always_inline]] inline void routed_pass(const FmOperatorSet& set, const SineSteps& sine, PassValues& v, float g) {
    [&]<std::size_t... K>(std::index_sequence<K...>) {
        (routed_input<A, Fed, P, K>(set, v, g), ...);
        (routed_output<A, Fed, P, K>(set, sine, v), ...);
    }(std::make_index_sequence<fm_operator_count>{});
}

// What a sample leaves in operator k: its output and sine, or, where they are put off (a silent
// operator's sine, or one that nothing reads before the next sample), the phase they are for.
[[gnu::always_inline]] inline void store_operator(FmOperatorSet& set, const PassValues& v, std::size_t k,
                                                  bool fed_back_op, bool put_off) {
    FmOperator& op = set.ops[k];
    // Every operator is computed at least once in a sample, so `x` is its sine's last phase.
    if (!fed_back_op && ((v.silent >> k) & 1u)) {
        op.out = 0.0f;
        op.raw_phase = v.x[k];
        op.raw_stale = true;
        op.out_stale = false;
    } else if (put_off) {
        op.raw_phase = v.x[k];
        op.out_env = op.env_level;
        op.raw_stale = op.out_stale = true;
    } else {
        op.out = v.out[k];
        op.raw = v.raw[k];
        op.raw_stale = op.out_stale = false;
    }
}

// Whether operator k's last computation in a sample is put off under a schedule.
constexpr bool put_off_in(const FmSchedule& schedule, std::size_t k) {
    return schedule.compute[fm_pass_count - 1][k] && !schedule.kept[k];
}

template <std::size_t A, bool Fed, std::size_t K>
[[gnu::always_inline]] inline void routed_store(FmOperatorSet& set, const PassValues& v) {
    constexpr bool put_off = put_off_in(schedules<Fed>[A], K);
    store_operator(set, v, K, K == routings[A].feedback_op, put_off);
}

// Whether the fed-back operator's input takes its last sine: the compiled passes differ by it.
inline bool feedback_on(const FmOperatorSet& set) { return set.feedback * 0.9f != 0.0f; }

// Which operators are silent, worked out afresh only when an envelope stepped or a level moved.
std::uint8_t silent_operators_of(FmOperatorSet& set);

// The operator envelopes' next frames stepped ahead (FmOperatorSet::env_ahead), as a sample does
// when it finds none left.
void fill_envelopes_ahead(FmOperatorSet& set);

// Every frame stepped ahead is taken: as a sample does after taking the last of them.
void finish_envelopes_ahead(FmOperatorSet& set);

}  // namespace tamberline::engine::fm_detail
