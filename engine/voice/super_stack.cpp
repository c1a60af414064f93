#include "engine/voice/super_stack.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

#include "engine/filters/control_clamp.hpp"
#include "engine/numeric/cpu_features.hpp"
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

// What a frame needs before the copies: the level and high-pass when the pitch moved by more than
// 1 %, the copies' rates when the detune moved at all.
void prepare_frame(SuperStack& stack, const BasicWaveTables* tables, float increment, float detune_mod) {
    // The increment checked last, against a cached_freq still above 0, passes the check again
    // exactly as it did then, so it skips the division.
    if (!(stack.cached_freq > 0.0f && increment == stack.checked_increment)) {
        stack.checked_increment = increment;
        if (stack.cached_freq <= 0.0f || std::fabs(increment / stack.cached_freq - 1.0f) > 0.01f) {
            stack.cached_freq = increment;
            stack.mip_level = select_mip_level(levels_for(stack, tables), increment);
            const float coef = high_pass_coef(increment * stack.sample_rate, stack.sample_rate);
            for (auto& hp : stack.high_pass) hp.coef = coef;
        }
    }
    const float detune = unit_setting(stack.detune + detune_mod);
    if (detune != stack.spread_setting) {
        stack.spread_setting = detune;
        stack.spread = stack_spread(detune);
        for (std::size_t j = 0; j < stack_copy_count; ++j) stack.copy_rate[j] = 1.0f + stack.spread * copies[j].detune;
    }
}

// The copies' sum, read and advanced one copy after the other.
void sum_by_copy(SuperStack& stack, const BasicWaveTables* tables, float increment, float& left, float& right) {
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

// The copies in the lanes of one vector (two SSE registers on the baseline): each lane does the
// float operations of the copy-by-copy reads in their order, so it gives their result bit for
// bit. Internal to this file and always inlined, so the wider vectors' calling convention never
// applies.
#pragma GCC diagnostic ignored "-Wpsabi"
using Lanes = float __attribute__((vector_size(stack_lane_count * sizeof(float))));
using LaneInts = std::int32_t __attribute__((vector_size(stack_lane_count * sizeof(float))));
using Quad = float __attribute__((vector_size(4 * sizeof(float))));

// Frames longer than this read copy by copy: their indices would not fit the lanes' integers.
constexpr std::uint64_t longest_lane_frame = std::uint64_t{1} << 24;

[[gnu::always_inline]] inline Lanes load_lanes(const std::array<float, stack_lane_count>& a) {
    Lanes v;
    std::memcpy(&v, a.data(), sizeof v);
    return v;
}

// The seven copies' values; the unused lane repeats the last.
[[gnu::always_inline]] inline Lanes load_copies(const std::array<float, stack_copy_count>& a) {
    Quad low;
    Quad high;
    std::memcpy(&low, a.data(), sizeof low);
    std::memcpy(&high, a.data() + 3, sizeof high);
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 5, 6, 7, 7);
}

[[gnu::always_inline]] inline LaneInts splat_int(std::int32_t v) { return LaneInts{} + v; }

[[gnu::always_inline]] inline Lanes to_lanes(LaneInts i) { return __builtin_convertvector(i, Lanes); }

// Truncation toward 0 of lanes that are all within ±2^31.
[[gnu::always_inline]] inline LaneInts truncated(Lanes x) { return __builtin_convertvector(x, LaneInts); }

// phase_fraction in every lane.
[[gnu::always_inline]] inline Lanes fraction_lanes(Lanes x) {
    constexpr float whole = 8388608.0f;  // 2^23: every float beyond it is whole
    const LaneInts finite = (x < whole) & (x > -whole);
    const Lanes held = finite ? x : Lanes{};
    const Lanes f = held - to_lanes(truncated(held));
    return finite ? (f < 0.0f ? f + 1.0f : f) : Lanes{};
}

// phase_fraction again of a fraction: only a fraction that rounded up to 1 changes (to 0).
[[gnu::always_inline]] inline Lanes refraction_lanes(Lanes d) { return d < 1.0f ? d : Lanes{}; }

[[gnu::always_inline]] inline Lanes wrap_once_lanes(Lanes p) {
    return p >= 1.0f ? p - 1.0f : (p < 0.0f ? p + 1.0f : p);
}

// The copies' samples at those indices; the unused lane reads nothing.
[[gnu::always_inline]] inline Lanes gather(const float* base, LaneInts i) {
    std::int32_t at[stack_lane_count];
    std::memcpy(at, &i, sizeof at);
    return Lanes{base[at[0]], base[at[1]], base[at[2]], base[at[3]], base[at[4]], base[at[5]], base[at[6]], 0.0f};
}

// frame_sample in every lane, `length` at most longest_lane_frame and d in 0..1.
[[gnu::always_inline]] inline Lanes frame_lanes(const float* frame, std::uint64_t length, Lanes d) {
    const Lanes x = index_as<float>(length) * d;
    const auto n = static_cast<std::int32_t>(length);
    const LaneInts whole = truncated(x);
    const LaneInts i0 = whole < n - 1 ? whole : splat_int(n - 1);
    const LaneInts next = i0 + 1;
    const LaneInts i1 = next == n ? LaneInts{} : next;
    const Lanes t = x - to_lanes(i0);
    const Lanes a = gather(frame, i0);
    return a + (gather(frame, i1) - a) * t;
}

// sine_interpolate in every lane, d in 0..1.
[[gnu::always_inline]] inline Lanes sine_lanes(const SineTable& sine, Lanes d) {
    const Lanes x = d * static_cast<float>(sine_table_size);
    constexpr auto last = static_cast<std::int32_t>(sine_table_size - 1);
    const LaneInts whole = truncated(x);
    const LaneInts i = whole < last ? whole : splat_int(last);
    Lanes t = x - to_lanes(i);
    t = t >= 0.0f ? t : Lanes{};
    t = t > 1.0f ? Lanes{} + 1.0f : t;
    const Lanes a = gather(sine.data(), i);
    return a + (gather(sine.data() + 1, i) - a) * t;
}

// reader_level_sample of a fraction in every lane.
[[gnu::always_inline]] inline Lanes level_lanes(const BandLimitedReader& r, Lanes d) {
    if (r.length == 0) return Lanes{};
    return frame_lanes(r.samples, r.length, refraction_lanes(d));
}

// Every copy's wave sample in the lanes; false when the wave's frames are too long for them.
[[gnu::always_inline]] inline bool read_lanes(const SuperStack& stack, const BasicWaveTables* tables, Lanes phase,
                                              Lanes& u) {
    if (plays_table(stack)) {
        const WavetableReader wave = wavetable_reader(*stack.wave.table, stack.wave.table_position, stack.mip_level);
        if (wave.frame_a == nullptr) {
            u = Lanes{};
            return true;
        }
        if (wave.length > longest_lane_frame) return false;
        const Lanes d = fraction_lanes(phase);
        const Lanes va = frame_lanes(wave.frame_a, wave.length, d);
        const Lanes vb = frame_lanes(wave.frame_b, wave.length, d);
        u = va + (vb - va) * wave.blend;
        return true;
    }
    const BandLimitedReader shape = band_limited_reader(tables, stack.wave.basic_shape, stack.mip_level);
    if (shape.length > longest_lane_frame) return false;
    switch (shape.shape) {
    case basic_wave_triangle:
    case basic_wave_saw:
        u = shape.has_level ? level_lanes(shape, fraction_lanes(phase)) : Lanes{};
        break;
    case basic_wave_square:
        if (shape.has_level) {
            constexpr float width = 0.5f;
            const Lanes x = fraction_lanes(phase);
            const Lanes shifted = fraction_lanes(phase + width);
            u = (level_lanes(shape, x) - level_lanes(shape, shifted)) * 0.5f / std::max(width, 1.0f - width);
        } else {
            u = Lanes{};
        }
        break;
    default:
        u = sine_lanes(sine_table(), fraction_lanes(phase));
        break;
    }
    return true;
}

// Adds the copies' parts to left and right one copy after the other, as the copy-by-copy sum
// does; left and right ride in two lanes together.
[[gnu::always_inline]] inline void sum_in_copy_order(Lanes to_left, Lanes to_right, float& left, float& right) {
    const Lanes low = __builtin_shufflevector(to_left, to_right, 0, 8, 1, 9, 2, 10, 3, 11);
    const Lanes high = __builtin_shufflevector(to_left, to_right, 4, 12, 5, 13, 6, 14, 7, 15);
    Quad sum{left, right, 0.0f, 0.0f};
    sum += __builtin_shufflevector(low, low, 0, 1, 0, 1);
    sum += __builtin_shufflevector(low, low, 2, 3, 2, 3);
    sum += __builtin_shufflevector(low, low, 4, 5, 4, 5);
    sum += __builtin_shufflevector(low, low, 6, 7, 6, 7);
    sum += __builtin_shufflevector(high, high, 0, 1, 0, 1);
    sum += __builtin_shufflevector(high, high, 2, 3, 2, 3);
    sum += __builtin_shufflevector(high, high, 4, 5, 4, 5);
    left = sum[0];
    right = sum[1];
}

[[gnu::always_inline]] inline StereoSample stack_lanes(SuperStack& stack, const BasicWaveTables* tables,
                                                       float increment, float detune_mod) {
    prepare_frame(stack, tables, increment, detune_mod);
    float left = 0.0f;
    float right = 0.0f;
    const Lanes phase = load_lanes(stack.phases);
    Lanes u;
    if (!read_lanes(stack, tables, phase, u)) {
        sum_by_copy(stack, tables, increment, left, right);
        return high_passed(stack, left, right);
    }
    const Lanes to_left = u * load_copies(stack.copy_left);
    const Lanes to_right = u * load_copies(stack.copy_right);
    sum_in_copy_order(to_left, to_right, left, right);
    const Lanes next = wrap_once_lanes(phase + increment * load_lanes(stack.copy_rate));
    std::memcpy(stack.phases.data(), &next, sizeof next);
    return high_passed(stack, left, right);
}

// The same lanes for processors with AVX2, whose eight-float registers hold all the copies.
#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] StereoSample stack_lanes_wide(SuperStack& stack, const BasicWaveTables* tables,
                                                      float increment, float detune_mod) {
    return stack_lanes(stack, tables, increment, detune_mod);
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
    return stack_lanes(stack, tables, increment, detune_mod);
}

StereoSample super_stack_sample_baseline(SuperStack& stack, const BasicWaveTables* tables, float increment,
                                         float detune_mod) {
    return stack_lanes(stack, tables, increment, detune_mod);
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
