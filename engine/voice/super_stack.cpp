#include "engine/voice/super_stack.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

#include "engine/filters/control_clamp.hpp"
#include "engine/numeric/cpu_features.hpp"
#include "engine/numeric/float_lanes.hpp"
#include "engine/numeric/safe_math.hpp"
#include "engine/tables/band_limited_shape.hpp"
#include "engine/tables/mip_levels.hpp"
#include "engine/tables/sine_table.hpp"

namespace tamberline::engine {

namespace {

struct StackCopy {
    float detune;  // δ: flat copies lean left, sharp ones right
    float left;
    float right;
};

constexpr std::array<StackCopy, stack_copy_count> copies{{
    {0.0f, 0.70710677f, 0.70710677f},
    {-0.01952356f, 0.8124038f, 0.5830952f},
    {+0.01991221f, 0.5830952f, 0.81240386f},
    {-0.06288439f, 0.8717798f, 0.48989794f},
    {+0.06216538f, 0.48989797f, 0.8717798f},
    {-0.11002313f, 0.92736185f, 0.37416574f},
    {+0.10745242f, 0.3741657f, 0.92736185f},
}};

float unit_setting(float x) { return clamp_control(x, 0.0f, 1.0f); }

// 1 / (1 + 2π fc / sr), fc the fundamental held to 20 Hz .. 0.45 × sr.
float high_pass_coef(float frequency, float sample_rate) {
    const float fc = safe_clamp(frequency, 20.0f, 0.45f * sample_rate);
    return 1.0f / (2.0f * std::numbers::pi_v<float> * fc / sample_rate + 1.0f);
}

float wrap_once(float phase) {
    if (phase >= 1.0f) return phase - 1.0f;
    if (phase < 0.0f) return phase + 1.0f;
    return phase;
}

void set_wave(SuperStack& stack, const PatchOscillator& settings) {
    stack.wave = wave_reference(settings);
    stack.wave_read.kind = WaveLaneRead::Kind::unresolved;
    stack.detune = unit_setting(settings.special_params[0]);
    stack.mix = unit_setting(settings.special_params[1]);
    const float y = stack.mix;
    const float centre = std::max(0.0f, 0.99785f - 0.55366f * y);
    const float side = std::max(0.0f, -0.73764f * y * y + 1.2841f * y + 0.044372f);
    for (std::size_t j = 0; j < stack_copy_count; ++j) {
        const float gain = 0.55f * (j == 0 ? centre : side);
        stack.copy_left[j] = gain * copies[j].left;
        stack.copy_right[j] = gain * copies[j].right;
    }
}

// Sums every copy read through `read` into left and right, then advances the copies' phases.
template <class ReadCopy>
void sum_copies(SuperStack& stack, float increment, ReadCopy read, float& left, float& right) {
    for (std::size_t j = 0; j < stack_copy_count; ++j) {
        const float phase = stack.phases[j];
        const float u = read(phase);
        left += u * stack.copy_left[j];
        right += u * stack.copy_right[j];
        stack.phases[j] = wrap_once(phase + increment * stack.copy_rate[j]);
    }
}

std::span<const MipLevel> levels_for(const SuperStack& stack, const BasicWaveTables* tables) {
    if (stack.wave.has_table && stack.wave.table != nullptr) return stack.wave.table->levels;
    if (tables != nullptr) return tables->saw;
    return {};
}

bool plays_table(const SuperStack& stack) { return stack.wave.has_table && stack.wave.table != nullptr; }

// The level and high-pass for a pitch that moved by more than 1 % (out of line: rare).
[[gnu::noinline]] void check_pitch(SuperStack& stack, const BasicWaveTables* tables, float increment) {
    stack.checked_increment = increment;
    if (stack.cached_freq <= 0.0f || std::fabs(increment / stack.cached_freq - 1.0f) > 0.01f) {
        stack.cached_freq = increment;
        stack.mip_level = select_mip_level(levels_for(stack, tables), increment);
        stack.wave_read.kind = WaveLaneRead::Kind::unresolved;
        const float coef = high_pass_coef(increment * stack.sample_rate, stack.sample_rate);
        for (auto& hp : stack.high_pass) hp.coef = coef;
    }
}

[[gnu::noinline]] void spread_copies(SuperStack& stack, float detune) {
    stack.spread_setting = detune;
    stack.spread = stack_spread(detune);
    for (std::size_t j = 0; j < stack_copy_count; ++j) stack.copy_rate[j] = 1.0f + stack.spread * copies[j].detune;
}

// Whether a frame at `increment` keeps the level and high-pass as they stand: the increment
// checked last, or one within 1 % of the one they were chosen for (check_pitch then only notes it).
[[gnu::always_inline]] inline bool within_level(float cached_freq, float increment) {
    return !(std::fabs(increment / cached_freq - 1.0f) > 0.01f);
}
[[gnu::always_inline]] inline bool keeps_level(float cached_freq, float checked, float increment) {
    return cached_freq > 0.0f && (increment == checked || within_level(cached_freq, increment));
}

// What a frame needs before the copies: the level and high-pass when the pitch moved by more than
// 1 %, the copies' rates when the detune moved at all.
[[gnu::always_inline]] inline void prepare_frame(SuperStack& stack, const BasicWaveTables* tables, float increment,
                                                 float detune_mod) {
    // The increment checked last, against a cached_freq still above 0, passes the check again
    // exactly as it did then, so it skips the division.
    if (!(stack.cached_freq > 0.0f && increment == stack.checked_increment)) check_pitch(stack, tables, increment);
    const float detune = unit_setting(stack.detune + detune_mod);
    if (detune != stack.spread_setting) spread_copies(stack, detune);
}

// The copies' sum, read and advanced one copy after the other.
[[gnu::noinline]] void sum_by_copy(SuperStack& stack, const BasicWaveTables* tables, float increment, float& left, float& right) {
    // The wave is resolved once for all seven copies.
    if (plays_table(stack)) {
        const WavetableReader wave = wavetable_reader(*stack.wave.table, stack.wave.table_position, stack.mip_level);
        sum_copies(stack, increment, [&](float phase) { return wavetable_read(wave, phase); }, left, right);
        return;
    }
    const BandLimitedReader shape = band_limited_reader(tables, stack.wave.basic_shape, stack.mip_level);
    switch (shape.shape) {
    case basic_wave_triangle:
    case basic_wave_saw:
        if (shape.has_level) {
            sum_copies(stack, increment, [&](float phase) { return triangle_or_saw_read(shape, phase); }, left, right);
        } else {
            sum_copies(stack, increment, [](float) { return 0.0f; }, left, right);
        }
        break;
    case basic_wave_square:
        if (shape.has_level) {
            sum_copies(stack, increment, [&](float phase) { return square_read(shape, phase, 0.5f); }, left, right);
        } else {
            sum_copies(stack, increment, [](float) { return 0.0f; }, left, right);
        }
        break;
    default:
        sum_copies(stack, increment, [](float phase) { return sine_lookup(phase_fraction(phase)); }, left, right);
        break;
    }
}

StereoSample high_passed(SuperStack& stack, float left, float right) {
    StereoSample out;
    float* channel_out[2] = {&out.left, &out.right};
    const float sums[2] = {left, right};
    for (std::size_t c = 0; c < 2; ++c) {
        OnePoleHighPass& hp = stack.high_pass[c];
        const float y_out = (hp.out + sums[c] - hp.in) * hp.coef;
        hp.in = sums[c];
        hp.out = y_out;
        *channel_out[c] = y_out;
    }
    return out;
}

// The copies in vector lanes: four to a vector on the baseline (SSE2), all eight lanes in one
// vector with AVX2. Each lane does the float operations of the copy-by-copy reads in their
// order, so it gives their result bit for bit. Internal to this file and always inlined, so the
// wider vectors' calling convention never applies.
#pragma GCC diagnostic ignored "-Wpsabi"
using float_lanes::Lanes4;
using float_lanes::Lanes8;
using float_lanes::width;

using wave_lanes::load_at;
using wave_lanes::read_lanes;
using wave_lanes::wrap_once_lanes;

// The copies' gains from lane `first` on; the unused lane repeats the last copy's.
template <class V>
[[gnu::always_inline]] inline V gains_at(const std::array<float, stack_copy_count>& a, std::size_t first) {
    const auto low = load_at<Lanes4>(a.data());
    const auto high = load_at<Lanes4>(a.data() + 3);  // copies 3 to 6
    if constexpr (width<V> == 8) {
        return __builtin_shufflevector(low, high, 0, 1, 2, 3, 5, 6, 7, 7);
    } else {
        return first == 0 ? low : __builtin_shufflevector(high, high, 1, 2, 3, 3);
    }
}

using ReadKind = WaveLaneRead::Kind;

// What the wave reads now; by_copy when its frames are too long for the lanes.
[[gnu::noinline]] void resolve_wave_read(SuperStack& stack, const BasicWaveTables* tables) {
    stack.wave_read = wave_lane_read(plays_table(stack) ? stack.wave.table : nullptr, stack.wave.table_position,
                                     stack.wave.basic_shape, stack.mip_level, tables);
}

// Adds the first `count` lanes' parts to left and right (the two first lanes of `sum`) one copy
// after the other, as the copy-by-copy sum does.
[[gnu::always_inline]] inline void add_in_copy_order(Lanes4& sum, Lanes4 to_left, Lanes4 to_right, std::size_t count) {
    const Lanes4 low = __builtin_shufflevector(to_left, to_right, 0, 4, 1, 5);
    const Lanes4 high = __builtin_shufflevector(to_left, to_right, 2, 6, 3, 7);
    sum += low;
    sum += __builtin_shufflevector(low, low, 2, 3, 2, 3);
    sum += high;
    if (count > 3) sum += __builtin_shufflevector(high, high, 2, 3, 2, 3);
}

[[gnu::always_inline]] inline void add_in_copy_order(Lanes4& sum, Lanes8 to_left, Lanes8 to_right, std::size_t count) {
    add_in_copy_order(sum, __builtin_shufflevector(to_left, to_left, 0, 1, 2, 3),
                      __builtin_shufflevector(to_right, to_right, 0, 1, 2, 3), 4);
    add_in_copy_order(sum, __builtin_shufflevector(to_left, to_left, 4, 5, 6, 7),
                      __builtin_shufflevector(to_right, to_right, 4, 5, 6, 7), count - 4);
}

template <class V>
[[gnu::always_inline]] inline StereoSample stack_lanes(SuperStack& stack, const BasicWaveTables* tables,
                                                       float increment, float detune_mod) {
    prepare_frame(stack, tables, increment, detune_mod);
    if (stack.wave_read.kind == ReadKind::unresolved || stack.wave_read.tables != tables) [[unlikely]]
        resolve_wave_read(stack, tables);
    const WaveLaneRead& wave = stack.wave_read;
    if (wave.kind == ReadKind::by_copy) [[unlikely]] {
        float left = 0.0f;
        float right = 0.0f;
        sum_by_copy(stack, tables, increment, left, right);
        return high_passed(stack, left, right);
    }
    Lanes4 sum{};
    for (std::size_t first = 0; first < stack_copy_count; first += width<V>) {
        const V phase = load_at<V>(stack.phases.data() + first);
        const V u = read_lanes(wave, phase);
        const std::size_t count = std::min(width<V>, stack_copy_count - first);
        add_in_copy_order(sum, u * gains_at<V>(stack.copy_left, first), u * gains_at<V>(stack.copy_right, first), count);
        const V next = wrap_once_lanes(phase + increment * load_at<V>(stack.copy_rate.data() + first));
        std::memcpy(stack.phases.data() + first, &next, sizeof next);
    }
    return high_passed(stack, sum[0], sum[1]);
}

// Frames from `from` on for as long as each leaves the level, the high-pass, the spread and the
// wave read as they stand (prepare_frame would change nothing but the increment it notes, as a
// pitch that moves by less than 1 % does): stack_lanes' operations with the phases, gains, rates
// and filter memories held in registers from frame to frame. Returns the first frame it did not
// run.
template <class V>
[[gnu::always_inline]] inline std::size_t steady_frames(SuperStack& stack, std::span<const float> increments,
                                                        std::span<const float> detune_mods,
                                                        std::span<StereoSample> out, std::size_t from) {
    constexpr std::size_t rows = stack_lane_count / width<V>;
    const WaveLaneRead& wave = stack.wave_read;
    V phases[rows];
    V rates[rows];
    V to_left[rows];
    V to_right[rows];
    for (std::size_t r = 0; r < rows; ++r) {
        phases[r] = load_at<V>(stack.phases.data() + r * width<V>);
        rates[r] = load_at<V>(stack.copy_rate.data() + r * width<V>);
        to_left[r] = gains_at<V>(stack.copy_left, r * width<V>);
        to_right[r] = gains_at<V>(stack.copy_right, r * width<V>);
    }
    OnePoleHighPass left_pass = stack.high_pass[0];
    OnePoleHighPass right_pass = stack.high_pass[1];
    float checked = stack.checked_increment;
    const float cached_freq = stack.cached_freq;
    const float spread_setting = stack.spread_setting;
    const bool level_kept = cached_freq > 0.0f;
    std::size_t i = from;
    for (; i < out.size(); ++i) {
        // The spread first: a moving detune route ends the run before a pitch that moved costs
        // its division.
        if (unit_setting(stack.detune + detune_mods[i]) != spread_setting) break;
        const float increment = increments[i];
        if (!(level_kept && increment == checked)) [[unlikely]] {
            if (!level_kept || !within_level(cached_freq, increment)) break;
            checked = increment;
        }
        Lanes4 sum{};
        for (std::size_t r = 0; r < rows; ++r) {
            const V u = read_lanes(wave, phases[r]);
            const std::size_t count = std::min(width<V>, stack_copy_count - r * width<V>);
            add_in_copy_order(sum, u * to_left[r], u * to_right[r], count);
            phases[r] = wrap_once_lanes(phases[r] + increment * rates[r]);
        }
        const float left = (left_pass.out + sum[0] - left_pass.in) * left_pass.coef;
        left_pass.in = sum[0];
        left_pass.out = left;
        const float right = (right_pass.out + sum[1] - right_pass.in) * right_pass.coef;
        right_pass.in = sum[1];
        right_pass.out = right;
        out[i] = {left, right};
    }
    for (std::size_t r = 0; r < rows; ++r) std::memcpy(stack.phases.data() + r * width<V>, &phases[r], sizeof(V));
    stack.checked_increment = checked;
    stack.high_pass[0] = left_pass;
    stack.high_pass[1] = right_pass;
    return i;
}

template <class V>
[[gnu::always_inline]] inline void stack_frames(SuperStack& stack, const BasicWaveTables* tables,
                                                std::span<const float> increments, std::span<const float> detune_mods,
                                                std::span<StereoSample> out) {
    for (std::size_t i = 0; i < out.size();) {
        // A frame that moves the level, the spread or the wave goes alone; the frames after it
        // that move nothing run in the steady loop.
        out[i] = stack_lanes<V>(stack, tables, increments[i], detune_mods[i]);
        i += 1;
        if (i < out.size() && stack.wave_read.kind != ReadKind::by_copy && stack.wave_read.tables == tables &&
            unit_setting(stack.detune + detune_mods[i]) == stack.spread_setting &&
            keeps_level(stack.cached_freq, stack.checked_increment, increments[i]))
            i = steady_frames<V>(stack, increments, detune_mods, out, i);
    }
}

// The same lanes for processors with AVX2, whose eight-float registers hold all the copies.
#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2"), gnu::flatten]] StereoSample stack_lanes_wide(SuperStack& stack, const BasicWaveTables* tables,
                                                                    float increment, float detune_mod) {
    return stack_lanes<Lanes8>(stack, tables, increment, detune_mod);
}

[[gnu::target("avx2"), gnu::flatten]] void stack_frames_wide(SuperStack& stack, const BasicWaveTables* tables,
                                                             std::span<const float> increments,
                                                             std::span<const float> detune_mods,
                                                             std::span<StereoSample> out) {
    stack_frames<Lanes8>(stack, tables, increments, detune_mods, out);
}
#endif

}  // namespace

void make_super_stack(SuperStack& stack, const PatchOscillator& settings, float frequency, float sample_rate) {
    stack = SuperStack{};
    set_wave(stack, settings);
    stack.sample_rate = sample_rate;
    const float coef = high_pass_coef(frequency, sample_rate);
    for (auto& hp : stack.high_pass) hp.coef = coef;
}

void super_stack_apply_settings(SuperStack& stack, const PatchOscillator& settings) { set_wave(stack, settings); }

void seed_stack_phases(SuperStack& stack, std::uint32_t counter, std::uint8_t note, std::size_t slot) {
    const std::uint32_t seed =
        (counter * 0x9E3779B1u + static_cast<std::uint32_t>(note) * 256u + static_cast<std::uint32_t>(slot)) | 1u;
    for (std::uint32_t j = 0; j < stack_copy_count; ++j) {
        std::uint32_t x = seed + (j + 1) * 0x9E3779B9u;
        x ^= x >> 16;
        x *= 0x85EBCA6Bu;
        x ^= x >> 13;
        x *= 0xC2B2AE35u;
        stack.phases[j] = static_cast<float>((x >> 8) ^ (x >> 24)) / 16777216.0f;
    }
}

float stack_spread(float x) {
    const float p = ((((((((((10028.731f * x - 50818.863f) * x + 111363.484f) * x - 138150.67f) * x + 106649.664f) * x -
                          53046.965f) * x + 17019.951f) * x - 3425.0837f) * x + 404.2704f) * x - 24.187883f) * x +
                     0.6717418f) * x + 0.0030115596f;
    return safe_clamp(p, 0.0f, 1.0f);
}

StereoSample super_stack_sample(SuperStack& stack, const BasicWaveTables* tables, float increment, float detune_mod) {
#if defined(__x86_64__) && !defined(__AVX2__)
    if (cpu_has_avx2) return stack_lanes_wide(stack, tables, increment, detune_mod);
#endif
    return stack_lanes<Lanes4>(stack, tables, increment, detune_mod);
}

StereoSample super_stack_sample_baseline(SuperStack& stack, const BasicWaveTables* tables, float increment,
                                         float detune_mod) {
    return stack_lanes<Lanes4>(stack, tables, increment, detune_mod);
}

void super_stack_samples(SuperStack& stack, const BasicWaveTables* tables, std::span<const float> increments,
                         std::span<const float> detune_mods, std::span<StereoSample> out) {
#if defined(__x86_64__) && !defined(__AVX2__)
    if (cpu_has_avx2) {
        stack_frames_wide(stack, tables, increments, detune_mods, out);
        return;
    }
#endif
    stack_frames<Lanes4>(stack, tables, increments, detune_mods, out);
}

void super_stack_samples_baseline(SuperStack& stack, const BasicWaveTables* tables, std::span<const float> increments,
                                  std::span<const float> detune_mods, std::span<StereoSample> out) {
    stack_frames<Lanes4>(stack, tables, increments, detune_mods, out);
}

StereoSample super_stack_sample_by_copy(SuperStack& stack, const BasicWaveTables* tables, float increment,
                                        float detune_mod) {
    prepare_frame(stack, tables, increment, detune_mod);
    float left = 0.0f;
    float right = 0.0f;
    sum_by_copy(stack, tables, increment, left, right);
    return high_passed(stack, left, right);
}

}  // namespace tamberline::engine
