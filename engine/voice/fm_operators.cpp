#include "engine/voice/fm_operators.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/filters/control_clamp.hpp"
#include "engine/numeric/safe_math.hpp"
#include "engine/tables/sine_table.hpp"
#include "engine/voice/fm_lanes.hpp"
#include "engine/voice/fm_routing.hpp"

namespace tamberline::engine {

using namespace fm_detail;

namespace {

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


// The sines (and outputs) put off, for code that reads every operator's `raw` and `out`.
void take_put_off_sines(FmOperatorSet& set) {
    const SineSteps& sine = sine_steps();
    for (FmOperator& op : set.ops) {
        if (!op.raw_stale) continue;
        op.raw = operator_sine(sine, op.raw_phase);
        op.raw_stale = false;
        if (op.out_stale) op.out = op.level * 0.5f * op.raw * op.out_env;
        op.out_stale = false;
    }
}

// Routing, feedback and operator settings from the oscillator's settings.
void set_algorithm(FmOperatorSet& set, const PatchOscillator& settings) {
    const std::size_t algorithm = settings.variant < fm_algorithm_count ? settings.variant : fm_algorithm_count - 1;
    const FmRouting& routing = routings[algorithm];
    set.algorithm = static_cast<std::uint8_t>(algorithm);
    set.mod_lists = routing.mod_lists;
    set.pass_ops = routing.pass_ops;
    take_put_off_sines(set);  // under the old levels; the new wiring may read every operator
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
        for (std::size_t k = 0; k < fm_operator_count; ++k) {
            FmOperator& op = set.ops[k];
            if (same_bits(op.mod_input, op.input_cache)) continue;
            op.input_cache = op.mod_input;
            op.raw = sine_interpolate(sine, phase_fraction(set.phases[k] + op.mod_input));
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
            raw[k] = sine_interpolate(sine, phase_fraction(set.phases[k] + in[k]));
            out[k] = operator_output(set.ops[k], raw[k]);
        }
    }
    for (std::size_t k = 0; k < fm_operator_count; ++k) {
        set.ops[k].out = out[k];
        set.ops[k].raw = raw[k];
    }
    return true;
}


// Byte j holds bit j of the index: four frames' flags of one operator, one byte a frame.
constexpr std::array<std::uint32_t, 16> frame_bytes = [] {
    std::array<std::uint32_t, 16> all{};
    for (std::uint32_t m = 0; m < 16; ++m)
        for (std::uint32_t j = 0; j < 4; ++j) all[m] |= ((m >> j) & 1u) << (8 * j);
    return all;
}();

// The silent operators of every frame stepped in advance, for the levels in `silent_levels`.
// With its level at 0 an operator is silent while its envelope output is finite; with another
// finite level, while that output is 0; with a level not finite, never.
void find_silent_frames(FmOperatorSet& set) {
    static_assert(fm_envelope_batch % 4 == 0);
    std::array<std::uint32_t, fm_envelope_batch / 4> words{};
    for (std::size_t k = 0; k < fm_operator_count; ++k) {
        const float level = set.silent_levels[k];
        if (!std::isfinite(level)) continue;
        const float* env = set.env_ahead[k].data();
        const bool level_zero = level == 0.0f;
        for (std::size_t g = 0; g < words.size(); ++g) {
#if defined(__SSE2__)
            const __m128 e = _mm_load_ps(env + 4 * g);
            const __m128 zero = _mm_setzero_ps();
            const __m128 hit = level_zero ? _mm_cmpeq_ps(_mm_sub_ps(e, e), zero) : _mm_cmpeq_ps(e, zero);
            words[g] |= frame_bytes[static_cast<unsigned>(_mm_movemask_ps(hit))] << k;
#else
            unsigned m = 0;
            for (std::size_t j = 0; j < 4; ++j) {
                const float v = env[4 * g + j];
                if (level_zero ? std::isfinite(v) : v == 0.0f) m |= 1u << j;
            }
            words[g] |= frame_bytes[m] << k;
#endif
        }
    }
    std::memcpy(set.silent_ahead.data(), words.data(), sizeof words);
}

// Which operators are silent, and their levels halved as their outputs take them, afresh; the
// frames stepped in advance too, as a level moved.
[[gnu::noinline]] void find_silent_operators(FmOperatorSet& set) {
    std::uint8_t mask = 0;
    for (std::size_t k = 0; k < fm_operator_count; ++k) {
        const FmOperator& op = set.ops[k];
        if (silent(op)) mask |= static_cast<std::uint8_t>(1u << k);
        set.silent_levels[k] = op.level;
        set.half_levels[k] = op.level * 0.5f;
    }
    set.silent_ops = mask;
    set.silent_known = true;
    if (set.ahead_count != 0) find_silent_frames(set);
}

// Which operators are silent. The answer (and the halved levels) stand while no envelope steps
// and no level moves.
[[gnu::always_inline]] inline std::uint8_t silent_operators(FmOperatorSet& set) {
    std::uint32_t moved = set.silent_known ? 0u : 1u;
    [&]<std::size_t... K>(std::index_sequence<K...>) {
        ((moved |= std::bit_cast<std::uint32_t>(set.ops[K].level) ^ std::bit_cast<std::uint32_t>(set.silent_levels[K])),
         ...);
    }(std::make_index_sequence<fm_operator_count>{});
    if (moved != 0) [[unlikely]]
        find_silent_operators(set);
    return set.silent_ops;
}

template <std::size_t A, bool Fed>
bool routed_passes(FmOperatorSet& set, float g) {
    const SineSteps& sine = sine_steps();
    PassValues v{};
#if defined(NDEBUG)
    // Only what a computation reads before this sample writes it.
    constexpr FmSchedule schedule = schedules<Fed>[A];
    [&]<std::size_t... K>(std::index_sequence<K...>) {
        ((schedule.start_out[K] ? void(v.out[K] = set.ops[K].out) : void()), ...);
        ((schedule.start_raw[K] ? void(v.raw[K] = set.ops[K].raw) : void()), ...);
    }(std::make_index_sequence<fm_operator_count>{});
#else
    // The same values and more, in one loop: the copies above split the values into so many
    // variables that an optimised build with debug information tracks them for many minutes.
    for (std::size_t k = 0; k < fm_operator_count; ++k) {
        v.out[k] = set.ops[k].out;
        v.raw[k] = set.ops[k].raw;
        v.x[k] = 0.0f;
    }
#endif
    v.silent = silent_operators(set);
    [&]<std::size_t... P>(std::index_sequence<P...>) { (routed_pass<A, Fed, P>(set, sine, v, g), ...); }(
        std::make_index_sequence<fm_pass_count>{});
    if (v.nan) return false;
    [&]<std::size_t... K>(std::index_sequence<K...>) { (routed_store<A, Fed, K>(set, v), ...); }(
        std::make_index_sequence<fm_operator_count>{});
    return true;
}

// The step envelope_step takes here gives its level and state again every sample after.
bool envelope_steady(const Envelope& e) {
    return (e.stage == envelope_stage::sustain && !e.release_pending) || e.stage == envelope_stage::idle;
}

// Something outside the sample moved the envelopes: every operator steps again.
void envelopes_moved(FmOperatorSet& set) {
    for (FmOperator& op : set.ops) op.env_steady = false;
    set.envelopes_steady = false;
}

// phase += increment for every operator; a phase at 1 or more or not finite is brought back by
// phase_fraction. On SSE2 in two registers: the same additions and compares in every lane.
[[gnu::always_inline]] inline void step_phases(FmOperatorSet& set) {
#if defined(__SSE2__)
    static_assert(fm_phase_lane_count == 8);
    float* phases = set.phases.data();
    const float* increments = set.increments.data();
    const __m128 low = _mm_add_ps(_mm_load_ps(phases), _mm_load_ps(increments));
    const __m128 high = _mm_add_ps(_mm_load_ps(phases + 4), _mm_load_ps(increments + 4));
    _mm_store_ps(phases, low);
    _mm_store_ps(phases + 4, high);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 minus_infinity = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    const int outside = _mm_movemask_ps(_mm_or_ps(_mm_cmpnlt_ps(low, one), _mm_cmpeq_ps(low, minus_infinity))) |
                        _mm_movemask_ps(_mm_or_ps(_mm_cmpnlt_ps(high, one), _mm_cmpeq_ps(high, minus_infinity))) << 4;
    if (outside != 0) [[unlikely]] {
        for (std::size_t k = 0; k < fm_operator_count; ++k)
            if ((outside >> k) & 1) phases[k] = phase_fraction(phases[k]);
    }
#else
    for (std::size_t k = 0; k < fm_operator_count; ++k) {
        float& phase = set.phases[k];
        phase += set.increments[k];
        if (phase >= 1.0f || !std::isfinite(phase)) phase = phase_fraction(phase);
    }
#endif
}

FmEnvelopeRun running_state(const Envelope& e) {
    return {e.time, e.output, e.release_from, e.stage, e.loops_left, e.release_pending, e.output_stale};
}

void restore_running_state(Envelope& e, const FmEnvelopeRun& r) {
    e.time = r.time;
    e.output = r.output;
    e.release_from = r.release_from;
    e.stage = r.stage;
    e.loops_left = r.loops_left;
    e.release_pending = r.release_pending;
    e.output_stale = r.output_stale;
}

// The envelope as stepping `frames` samples from the running state `from` leaves it.
void step_again(Envelope& e, const FmEnvelopeRun& from, std::size_t frames) {
    restore_running_state(e, from);
    std::array<float, fm_envelope_batch> unused;
    envelope_step_frames(e, {unused.data(), frames});
}

// The next frames of every operator envelope, stepped together in vector lanes (a held one just
// repeats its output), with each frame's silent operators for the levels as they stand.
[[gnu::noinline]] void step_envelopes_ahead(FmOperatorSet& set) {
    std::array<Envelope*, fm_operator_count> envelopes;
    std::array<float*, fm_operator_count> outs;
    for (std::size_t k = 0; k < fm_operator_count; ++k) {
        FmOperator& op = set.ops[k];
        set.ahead_from[k] = running_state(op.env);
        envelopes[k] = &op.env;
        outs[k] = set.env_ahead[k].data();
        set.silent_levels[k] = op.level;
        set.half_levels[k] = op.level * 0.5f;
    }
    envelope_step_many(envelopes, fm_envelope_batch, outs);
    find_silent_frames(set);
    set.ahead_next = 0;
    set.ahead_count = static_cast<std::uint8_t>(fm_envelope_batch);
}

// Every frame stepped in advance is taken: the envelopes stand where one-sample steps would
// leave them, and those that hold need no more steps.
void end_envelopes_ahead(FmOperatorSet& set) {
    bool all = true;
    for (FmOperator& op : set.ops) {
        op.env_steady = envelope_steady(op.env);
        all = all && op.env_steady;
    }
    set.envelopes_steady = all;
    set.ahead_next = set.ahead_count = 0;
}

// Something is about to read or move the envelopes: each goes back to where the samples taken
// leave it, and the frames stepped in advance are dropped.
void settle_envelopes(FmOperatorSet& set) {
    if (set.ahead_count == 0) return;
    for (std::size_t k = 0; k < fm_operator_count; ++k) step_again(set.ops[k].env, set.ahead_from[k], set.ahead_next);
    set.ahead_next = set.ahead_count = 0;
}

// The envelopes one sample on: the next frame stepped in advance, with its silent operators.
[[gnu::always_inline]] inline void step_envelopes(FmOperatorSet& set) {
    if (set.ahead_next == set.ahead_count) step_envelopes_ahead(set);
    const std::size_t i = set.ahead_next++;
    [&]<std::size_t... K>(std::index_sequence<K...>) {
        ((set.ops[K].env_level = set.env_ahead[K][i]), ...);
    }(std::make_index_sequence<fm_operator_count>{});
    set.silent_ops = set.silent_ahead[i];
    set.silent_known = true;
    if (set.ahead_next == set.ahead_count) end_envelopes_ahead(set);
}

// ratio × frequency × detune factor / rate for every operator; on SSE2 in two registers, which
// a pitch that moves every sample (vibrato) pays for without six divisions one after the other.
[[gnu::always_inline]] inline void set_increments(FmOperatorSet& set, float frequency) {
    float* increments = set.increments.data();
#if defined(__SSE2__)
    const auto& o = set.ops;
    const __m128 f = _mm_set1_ps(frequency);
    const __m128 rate = _mm_set1_ps(set.sample_rate);
    const __m128 low = _mm_div_ps(
        _mm_mul_ps(_mm_mul_ps(_mm_setr_ps(o[0].ratio, o[1].ratio, o[2].ratio, o[3].ratio), f),
                   _mm_setr_ps(o[0].detune_factor, o[1].detune_factor, o[2].detune_factor, o[3].detune_factor)),
        rate);
    const __m128 high = _mm_div_ps(_mm_mul_ps(_mm_mul_ps(_mm_setr_ps(o[4].ratio, o[5].ratio, 0.0f, 0.0f), f),
                                              _mm_setr_ps(o[4].detune_factor, o[5].detune_factor, 0.0f, 0.0f)),
                                   rate);
    // The lanes past the sixth are cleared in the register, whatever the frequency: each half is
    // one store, which the next load of that half takes straight from the store buffer.
    const __m128 first_two = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, 0));
    _mm_store_ps(increments, low);
    _mm_store_ps(increments + 4, _mm_and_ps(high, first_two));
#else
    for (std::size_t k = 0; k < fm_operator_count; ++k) {
        const FmOperator& op = set.ops[k];
        increments[k] = op.ratio * frequency * op.detune_factor / set.sample_rate;
    }
#endif
}

// The operators' envelopes and phases one sample on.
[[gnu::always_inline]] inline void step_operators(FmOperatorSet& set) {
    if (!set.envelopes_steady) step_envelopes(set);
    step_phases(set);
}

// A whole sample for one algorithm: the carriers, known when compiled, summed in operator order.
// `g` is the feedback gain, which is 0 exactly when Fed is false.
template <std::size_t A, bool Fed>
[[gnu::always_inline]] inline float routed_sample_fed(FmOperatorSet& set, float g) {
    step_operators(set);
    if (!routed_passes<A, Fed>(set, g)) [[unlikely]] {
        take_put_off_sines(set);
        full_passes(set);
    }
    float sum = 0.0f;
    [&]<std::size_t... K>(std::index_sequence<K...>) {
        ((routings[A].modulates[K] ? void() : void(sum += set.ops[K].out)), ...);
    }(std::make_index_sequence<fm_operator_count>{});
    return safe_clamp(sum, -2.0f, 2.0f);
}

template <std::size_t A>
float routed_sample(FmOperatorSet& set) {
    const float g = set.feedback * 0.9f;
    return g == 0.0f ? routed_sample_fed<A, false>(set, g) : routed_sample_fed<A, true>(set, g);
}

// At most this many sets take their samples in turn.
constexpr std::size_t fm_sets_in_turn = 8;
static_assert(fm_lane_sets <= fm_sets_in_turn);

// Successive samples for one algorithm: the feedback and the wiring are looked up once.
template <std::size_t A>
void routed_samples(FmOperatorSet& set, std::span<float> out) {
    const float g = set.feedback * 0.9f;
    if (g == 0.0f)
        for (float& y : out) y = routed_sample_fed<A, false>(set, g);
    else
        for (float& y : out) y = routed_sample_fed<A, true>(set, g);
}

// Successive samples of several sets of one algorithm, a frame of each set in turn.
template <std::size_t A, bool Fed>
void routed_samples_in_turn(std::span<FmOperatorSet* const> sets, std::span<float* const> outs, std::size_t frames) {
    std::array<float, fm_sets_in_turn> g;
    for (std::size_t s = 0; s < sets.size(); ++s) g[s] = sets[s]->feedback * 0.9f;
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t s = 0; s < sets.size(); ++s) outs[s][i] = routed_sample_fed<A, Fed>(*sets[s], g[s]);
}

template <std::size_t A>
void routed_samples_together(std::span<FmOperatorSet* const> sets, std::span<float* const> outs, std::size_t frames,
                             bool fed) {
    if (fed) routed_samples_in_turn<A, true>(sets, outs, frames);
    else routed_samples_in_turn<A, false>(sets, outs, frames);
}

using SampleFunction = float (*)(FmOperatorSet&);
using SamplesFunction = void (*)(FmOperatorSet&, std::span<float>);

constexpr auto routed_sample_table = []<std::size_t... A>(std::index_sequence<A...>) {
    return std::array<SampleFunction, fm_algorithm_count>{&routed_sample<A>...};
}(std::make_index_sequence<fm_algorithm_count>{});

constexpr auto routed_samples_table = []<std::size_t... A>(std::index_sequence<A...>) {
    return std::array<SamplesFunction, fm_algorithm_count>{&routed_samples<A>...};
}(std::make_index_sequence<fm_algorithm_count>{});

using TogetherFunction = void (*)(std::span<FmOperatorSet* const>, std::span<float* const>, std::size_t, bool);

constexpr auto routed_together_table = []<std::size_t... A>(std::index_sequence<A...>) {
    return std::array<TogetherFunction, fm_algorithm_count>{&routed_samples_together<A>...};
}(std::make_index_sequence<fm_algorithm_count>{});

}  // namespace

std::uint8_t fm_detail::silent_operators_of(FmOperatorSet& set) { return silent_operators(set); }
void fm_detail::fill_envelopes_ahead(FmOperatorSet& set) { step_envelopes_ahead(set); }
void fm_detail::finish_envelopes_ahead(FmOperatorSet& set) { end_envelopes_ahead(set); }

void make_fm_operators(FmOperatorSet& set, const PatchOscillator& settings, float sample_rate) {
    set.sample_rate = sample_rate;
    set.phases.fill(0.0f);
    set.increments.fill(0.0f);
    set_algorithm(set, settings);  // forgets the increments, which depend on the rate too
    set.ahead_next = set.ahead_count = 0;  // new envelopes
    for (FmOperator& op : set.ops) {
        op.mod_input = op.out = op.raw = op.env_level = 0.0f;
        op.raw_stale = op.out_stale = false;
        op.input_cache = no_input;
        op.env = make_envelope(operator_envelope(op, sample_rate));
        envelope_start(op.env, 1.0f);
    }
    envelopes_moved(set);
    set.gate = true;
}

void fm_apply_settings(FmOperatorSet& set, const PatchOscillator& settings) {
    settle_envelopes(set);
    set_algorithm(set, settings);
    for (FmOperator& op : set.ops) envelope_apply_settings(op.env, operator_envelope(op, set.sample_rate));
    envelopes_moved(set);
}

void reset_fm_operators(FmOperatorSet& set) {
    take_put_off_sines(set);  // the outputs carry on into the new note
    set.phases.fill(0.0f);
    // A start sets every running field of an envelope anew, so the frames stepped in advance
    // are dropped without stepping back.
    set.ahead_next = set.ahead_count = 0;
    for (FmOperator& op : set.ops) {
        op.raw = 0.0f;
        op.raw_stale = false;
        envelope_start(op.env, 1.0f);
    }
    envelopes_moved(set);
    set.gate = true;
}

void release_fm_operators(FmOperatorSet& set) {
    set.gate = false;
    settle_envelopes(set);
    for (FmOperator& op : set.ops) envelope_release(op.env);
    envelopes_moved(set);
}

namespace {

// What every sample does before its passes: the gate, and the increments for a new frequency.
void take_sample_controls(FmOperatorSet& set, float frequency, bool released) {
    if (!released) set.gate = true;
    if (!same_bits(frequency, set.increment_frequency)) {
        set.increment_frequency = frequency;
        set_increments(set, frequency);
    }
}

// Successive samples for one algorithm at each frame's own frequency: the feedback and the
// wiring are looked up once, the increments taken afresh for each frequency.
template <std::size_t A>
void routed_samples_at(FmOperatorSet& set, std::span<const float> frequencies, bool released, std::span<float> out) {
    const float g = set.feedback * 0.9f;
    if (g == 0.0f) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            take_sample_controls(set, frequencies[i], released);
            out[i] = routed_sample_fed<A, false>(set, g);
        }
    } else {
        for (std::size_t i = 0; i < out.size(); ++i) {
            take_sample_controls(set, frequencies[i], released);
            out[i] = routed_sample_fed<A, true>(set, g);
        }
    }
}

using SamplesAtFunction = void (*)(FmOperatorSet&, std::span<const float>, bool, std::span<float>);

constexpr auto routed_samples_at_table = []<std::size_t... A>(std::index_sequence<A...>) {
    return std::array<SamplesAtFunction, fm_algorithm_count>{&routed_samples_at<A>...};
}(std::make_index_sequence<fm_algorithm_count>{});

}  // namespace

void fm_samples_at(FmOperatorSet& set, std::span<const float> frequencies, bool released, std::span<float> out) {
    if (out.empty()) return;
    if (set.algorithm < fm_algorithm_count) {
        routed_samples_at_table[set.algorithm](set, frequencies, released, out);
        return;
    }
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = fm_sample(set, frequencies[i], released);
}

void fm_samples(FmOperatorSet& set, float frequency, bool released, std::span<float> out) {
    if (out.empty()) return;
    take_sample_controls(set, frequency, released);
    if (set.algorithm < fm_algorithm_count) {
        routed_samples_table[set.algorithm](set, out);
        return;
    }
    for (float& y : out) y = fm_sample(set, frequency, released);
}

void fm_samples_together(std::span<const FmChunkRequest> requests, std::size_t frames) {
    if (frames == 0) return;
    for (const FmChunkRequest& r : requests) take_sample_controls(*r.set, r.frequency, r.released);
    // Requests already taken, by position. Sets of one algorithm and feedback go together in
    // vector lanes; a set alone takes its own samples.
    std::uint32_t taken = 0;
    for (std::size_t r = 0; r < requests.size(); ++r) {
        if ((taken >> r) & 1u) continue;
        const FmChunkRequest& first = requests[r];
        if (first.set->algorithm >= fm_algorithm_count || r >= 32) {
            fm_samples(*first.set, first.frequency, first.released, {first.out, frames});
            continue;
        }
        const std::uint8_t algorithm = first.set->algorithm;
        const bool fed = feedback_on(*first.set);
        std::array<FmOperatorSet*, fm_lane_sets> sets;
        std::array<float*, fm_lane_sets> outs;
        std::size_t count = 0;
        for (std::size_t q = r; q < requests.size() && q < 32 && count < fm_lane_sets; ++q) {
            const FmChunkRequest& other = requests[q];
            if ((taken >> q) & 1u || other.set->algorithm != algorithm || feedback_on(*other.set) != fed) continue;
            sets[count] = other.set;
            outs[count] = other.out;
            count += 1;
            taken |= 1u << q;
        }
        const std::span<FmOperatorSet* const> group(sets.data(), count);
        const std::size_t done = count > 1 ? fm_samples_in_lanes(group, {outs.data(), count}, frames) : 0;
        for (std::size_t s = 0; s < count; ++s) outs[s] += done;
        routed_together_table[algorithm](group, {outs.data(), count}, frames - done, fed);
    }
}

float fm_sample(FmOperatorSet& set, float frequency, bool released) {
    take_sample_controls(set, frequency, released);
    if (set.algorithm < fm_algorithm_count) return routed_sample_table[set.algorithm](set);

    // Not set up yet: no wiring, every operator a carrier.
    step_operators(set);
    if (!planned_passes(set)) full_passes(set);
    float sum = 0.0f;
    for (const FmOperator& op : set.ops) {
        if (op.carrier) sum += op.out;
    }
    return safe_clamp(sum, -2.0f, 2.0f);
}

Envelope fm_operator_envelope(const FmOperatorSet& set, std::size_t k) {
    Envelope e = set.ops[k].env;
    if (set.ahead_count != 0) step_again(e, set.ahead_from[k], set.ahead_next);
    return e;
}

}  // namespace tamberline::engine
