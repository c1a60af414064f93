#include "engine/voice/super_stack.hpp"

#include <cmath>
#include <numbers>
#include <span>

#include "engine/tables/band_limited_shape.hpp"
#include "engine/tables/mip_levels.hpp"
#include "engine/filters/control_clamp.hpp"
#include "engine/numeric/safe_math.hpp"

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
    if (stack.cached_freq <= 0.0f || std::fabs(increment / stack.cached_freq - 1.0f) > 0.01f) {
        stack.cached_freq = increment;
        stack.mip_level = select_mip_level(levels_for(stack, tables), increment);
        const float coef = high_pass_coef(increment * stack.sample_rate, stack.sample_rate);
        for (auto& hp : stack.high_pass) hp.coef = coef;
    }
    const float detune = unit_setting(stack.detune + detune_mod);
    if (detune != stack.spread_setting) {
        stack.spread_setting = detune;
        stack.spread = stack_spread(detune);
        for (std::size_t j = 0; j < stack_copy_count; ++j) stack.copy_rate[j] = 1.0f + stack.spread * copies[j].detune;
    }

    // The wave is resolved once for all seven copies.
    float left = 0.0f;
    float right = 0.0f;
    if (stack.wave.has_table && stack.wave.table != nullptr) {
        const WavetableReader wave = wavetable_reader(*stack.wave.table, stack.wave.table_position, stack.mip_level);
        sum_copies(stack, increment, [&](float phase) { return wavetable_read(wave, phase); }, left, right);
    } else {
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

}  // namespace tamberline::engine
