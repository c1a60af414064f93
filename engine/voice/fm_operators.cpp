#include "engine/voice/fm_operators.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/filters/control_clamp.hpp"
#include "engine/numeric/safe_math.hpp"
#include "engine/tables/sine_table.hpp"

namespace tamberline::engine {

namespace {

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

constexpr float no_input = std::numeric_limits<float>::quiet_NaN();

float at_least(float x, float lo) { return x > lo ? x : lo; }  // NaN gives lo

EnvelopeSettings operator_envelope(const FmOperator& op, float sample_rate) {
    EnvelopeSettings e;
    e.delay = 0.0f;
    e.attack = at_least(op.attack, 0.0001f);
    e.hold = 0.0f;
    e.decay = at_least(op.decay, 0.0001f);
    e.sustain = clamp_control(op.sustain, 0.0f, 1.0f);
    e.release = at_least(op.release, 0.0001f);
    e.level = 1.0f;
    e.sample_rate = sample_rate;
    return e;
}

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

// The sines silent operators skipped, for code that reads every operator's `raw`.
void take_skipped_sines(FmOperatorSet& set) {
    for (FmOperator& op : set.ops) {
        if (!op.raw_stale) continue;
        op.raw = sine_interpolate(sine_table(), phase_fraction(op.phase + op.raw_input));
        op.raw_stale = false;
    }
}

// Routing, feedback and operator settings from the oscillator's settings.
void set_algorithm(FmOperatorSet& set, const PatchOscillator& settings) {
    const std::size_t algorithm = settings.variant < fm_algorithm_count ? settings.variant : fm_algorithm_count - 1;
    const FmRouting& routing = routings[algorithm];
    set.algorithm = static_cast<std::uint8_t>(algorithm);
    set.mod_lists = routing.mod_lists;
    set.pass_ops = routing.pass_ops;
    const auto& p = settings.special_params;
    for (std::size_t k = 0; k < fm_operator_count; ++k) {
        FmOperator& op = set.ops[k];
        op.ratio = p[fm_operator_param(k, 0)];
        op.detune = p[fm_operator_param(k, 1)];
        op.level = p[fm_operator_param(k, 2)];
        op.attack = p[fm_operator_param(k, 3)];
        op.decay = p[fm_operator_param(k, 4)];
        op.sustain = p[fm_operator_param(k, 5)];
        op.release = p[fm_operator_param(k, 6)];
        op.detune_factor = std::exp2(op.detune / 1200.0f);
        op.carrier = !routing.modulates[k];
    }
    set.increment_frequency = no_input;  // ratios and detunes may have moved
    take_skipped_sines(set);  // the new fed-back operator reads its own last sine
    set.feedback_op = routing.feedback_op;
    set.feedback = clamp_control(p[0], 0.0f, 1.0f);
}

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

float operator_output(const FmOperator& op, float raw) { return op.level * 0.5f * raw * op.env_level; }

// The output is ±0 for any sine: a level or envelope at 0 with the other finite. Every reader
// adds it to a sum that starts at +0, so the sign of that zero is never seen.
bool silent(const FmOperator& op) {
    return (op.env_level == 0.0f && std::isfinite(op.level)) || (op.level == 0.0f && std::isfinite(op.env_level));
}

// Four passes carry a change through the longest chains of the table within one sample; a
// pass that changes no output leaves every later pass the same, so the rest are skipped.
void full_passes(FmOperatorSet& set) {
    const SineTable& sine = sine_table();
    const float g = set.feedback * 0.9f;
    for (FmOperator& op : set.ops) op.input_cache = no_input;  // nothing computed in this sample yet
    for (std::size_t pass = 0; pass < fm_pass_count; ++pass) {
        bool changed = false;
        for (std::size_t k = 0; k < fm_operator_count; ++k) {
            const FmModulators& list = set.mod_lists[k];
            float in = 0.0f;
            for (std::uint8_t i = 0; i < list.count; ++i) in += set.ops[list.ops[i]].out;
            if (k == set.feedback_op) in += g * set.ops[k].raw;
            set.ops[k].mod_input = in;
        }
        for (FmOperator& op : set.ops) {
            if (same_bits(op.mod_input, op.input_cache)) continue;
            op.input_cache = op.mod_input;
            op.raw = sine_interpolate(sine, phase_fraction(op.phase + op.mod_input));
            op.out = operator_output(op, op.raw);
            changed = true;
        }
        if (!changed) break;
    }
}

// The same passes computing only what the final outputs depend on. Each operator's output is a
// function of its input alone within a sample, so the skipped results change nothing. Works on
// copies and gives up (false, the set untouched) at a NaN input, whose bits could match the
// full passes' "no input yet" mark and make them keep an older output.
bool planned_passes(FmOperatorSet& set) {
    const SineTable& sine = sine_table();
    const float g = set.feedback * 0.9f;
    std::array<float, fm_operator_count> out;
    std::array<float, fm_operator_count> raw;
    std::array<float, fm_operator_count> computed_for;
    for (std::size_t k = 0; k < fm_operator_count; ++k) {
        out[k] = set.ops[k].out;
        raw[k] = set.ops[k].raw;
        computed_for[k] = no_input;
    }
    std::array<float, fm_operator_count> in;
    for (const FmPassOperators& pass : set.pass_ops) {
        bool any_nan = false;
        for (std::uint8_t i = 0; i < pass.count; ++i) {
            const std::uint8_t k = pass.ops[i];
            const FmModulators& list = set.mod_lists[k];
            float x = 0.0f;
            for (std::uint8_t j = 0; j < list.count; ++j) x += out[list.ops[j]];
            if (k == set.feedback_op) x += g * raw[k];
            in[k] = x;
            any_nan |= x != x;
        }
        if (any_nan) return false;
        for (std::uint8_t i = 0; i < pass.count; ++i) {
            const std::uint8_t k = pass.ops[i];
            if (same_bits(in[k], computed_for[k])) continue;
            computed_for[k] = in[k];
            raw[k] = sine_interpolate(sine, phase_fraction(set.ops[k].phase + in[k]));
            out[k] = operator_output(set.ops[k], raw[k]);
        }
    }
    for (std::size_t k = 0; k < fm_operator_count; ++k) {
        set.ops[k].out = out[k];
        set.ops[k].raw = raw[k];
    }
    return true;
}

// planned_passes for one algorithm, its wiring known when compiled: the same sums in the same
// order, with no lists to walk.
struct PassValues {
    std::array<float, fm_operator_count> out;
    std::array<float, fm_operator_count> raw;
    std::array<float, fm_operator_count> computed_for;
    std::array<float, fm_operator_count> in;
    std::array<bool, fm_operator_count> silent;
};

template <std::size_t A, std::size_t K>
[[gnu::always_inline]] inline bool routed_input(PassValues& v, float g) {
    constexpr FmModulators list = routings[A].mod_lists[K];
    float x = 0.0f;
    [&]<std::size_t... J>(std::index_sequence<J...>) { ((x += v.out[list.ops[J]]), ...); }(
        std::make_index_sequence<list.count>{});
    if constexpr (K == routings[A].feedback_op) x += g * v.raw[K];
    v.in[K] = x;
    return x != x;
}

template <std::size_t A, std::size_t K>
[[gnu::always_inline]] inline void routed_output(FmOperatorSet& set, const SineTable& sine, PassValues& v) {
    if (same_bits(v.in[K], v.computed_for[K])) return;
    v.computed_for[K] = v.in[K];
    // The fed-back operator's sine is read in the next sample, so it is always taken.
    if constexpr (K != routings[A].feedback_op) {
        if (v.silent[K]) {
            v.out[K] = 0.0f;
            return;
        }
    }
    v.raw[K] = sine_interpolate(sine, phase_fraction(set.ops[K].phase + v.in[K]));
    v.out[K] = operator_output(set.ops[K], v.raw[K]);
}

template <std::size_t A, std::size_t P>
[[gnu::always_inline]] inline bool routed_pass(FmOperatorSet& set, const SineTable& sine, PassValues& v, float g) {
    constexpr FmPassOperators pass = routings[A].pass_ops[P];
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        bool any_nan = false;
        ((any_nan |= routed_input<A, pass.ops[I]>(v, g)), ...);
        if (any_nan) return false;
        (routed_output<A, pass.ops[I]>(set, sine, v), ...);
        return true;
    }(std::make_index_sequence<pass.count>{});
}

template <std::size_t A>
bool routed_passes(FmOperatorSet& set) {
    const SineTable& sine = sine_table();
    const float g = set.feedback * 0.9f;
    PassValues v;
    for (std::size_t k = 0; k < fm_operator_count; ++k) {
        v.out[k] = set.ops[k].out;
        v.raw[k] = set.ops[k].raw;
        v.computed_for[k] = no_input;
        v.silent[k] = silent(set.ops[k]);
    }
    const bool finite = [&]<std::size_t... P>(std::index_sequence<P...>) {
        return (routed_pass<A, P>(set, sine, v, g) && ...);
    }(std::make_index_sequence<fm_pass_count>{});
    if (!finite) return false;
    for (std::size_t k = 0; k < fm_operator_count; ++k) {
        FmOperator& op = set.ops[k];
        op.out = v.out[k];
        // The last pass reaches every operator, so a silent one's last input is its sine's.
        op.raw_stale = v.silent[k] && k != routings[A].feedback_op;
        if (op.raw_stale) op.raw_input = v.computed_for[k];
        else op.raw = v.raw[k];
    }
    return true;
}

using PassesFunction = bool (*)(FmOperatorSet&);

constexpr auto routed_passes_table = []<std::size_t... A>(std::index_sequence<A...>) {
    return std::array<PassesFunction, fm_algorithm_count>{&routed_passes<A>...};
}(std::make_index_sequence<fm_algorithm_count>{});

}  // namespace

void make_fm_operators(FmOperatorSet& set, const PatchOscillator& settings, float sample_rate) {
    set.sample_rate = sample_rate;
    set_algorithm(set, settings);  // forgets the increments, which depend on the rate too
    for (FmOperator& op : set.ops) {
        op.phase = op.mod_input = op.out = op.raw = op.env_level = 0.0f;
        op.raw_stale = false;
        op.input_cache = no_input;
        op.env = make_envelope(operator_envelope(op, sample_rate));
        envelope_start(op.env, 1.0f);
    }
    set.gate = true;
}

void fm_apply_settings(FmOperatorSet& set, const PatchOscillator& settings) {
    set_algorithm(set, settings);
    for (FmOperator& op : set.ops) envelope_apply_settings(op.env, operator_envelope(op, set.sample_rate));
}

void reset_fm_operators(FmOperatorSet& set) {
    for (FmOperator& op : set.ops) {
        op.phase = 0.0f;
        op.raw = 0.0f;
        op.raw_stale = false;
        envelope_start(op.env, 1.0f);
    }
    set.gate = true;
}

void release_fm_operators(FmOperatorSet& set) {
    set.gate = false;
    for (FmOperator& op : set.ops) envelope_release(op.env);
}

float fm_sample(FmOperatorSet& set, float frequency, bool released) {
    if (!released) set.gate = true;
    if (!same_bits(frequency, set.increment_frequency)) {
        set.increment_frequency = frequency;
        for (FmOperator& op : set.ops) op.increment = op.ratio * frequency * op.detune_factor / set.sample_rate;
    }
    for (FmOperator& op : set.ops) {
        op.env_level = envelope_step(op.env);
        op.phase += op.increment;
        if (op.phase >= 1.0f || !std::isfinite(op.phase)) op.phase = phase_fraction(op.phase);
    }

    const bool routed = set.algorithm < fm_algorithm_count;
    if (!(routed && routed_passes_table[set.algorithm](set))) {
        take_skipped_sines(set);
        if (routed || !planned_passes(set)) full_passes(set);
    }

    float sum = 0.0f;
    for (const FmOperator& op : set.ops) {
        if (op.carrier) sum += op.out;
    }
    return safe_clamp(sum, -2.0f, 2.0f);
}

}  // namespace tamberline::engine
