#pragma once
// The super stack: seven detuned copies of one wave, spread across the stereo field and
// high-passed at the fundamental. Fixed-size state.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "engine/tables/basic_wave_tables.hpp"
#include "engine/voice/source_settings.hpp"
#include "engine/tables/table_sample.hpp"
#include "engine/tables/wave_lanes.hpp"

namespace tamberline::engine {

inline constexpr std::size_t stack_copy_count = 7;
// The copies step in the lanes of one eight-float vector; the last lane holds no copy (rate 0).
inline constexpr std::size_t stack_lane_count = 8;

struct OnePoleHighPass {
    float coef = 1.0f;
    float in = 0.0f;   // last input
    float out = 0.0f;  // last output
};

struct SuperStack {
    WaveReference wave;  // the oscillator slot holds the shared table it points to
    std::uint64_t mip_level = 0;
    std::array<float, stack_lane_count> phases{};  // [0, 1) per copy, then the unused lane
    float detune = 0.0f;     // 0..1
    float mix = 0.0f;        // 0..1
    float mod_value = 0.0f;
    std::array<OnePoleHighPass, 2> high_pass{};  // left, right
    float sample_rate = 44100.0f;
    float cached_freq = 0.0f;  // phase increment the level and high-pass were chosen for
    float checked_increment = 0.0f;  // the last increment compared with cached_freq
    float spread_setting = std::numeric_limits<float>::quiet_NaN();  // detune the spread was computed for
    float spread = 0.0f;
    // Per copy, what the settings fix: its increment factor 1 + D × δ for the current spread,
    // and its left and right gains for the mix.
    std::array<float, stack_lane_count> copy_rate{};
    std::array<float, stack_copy_count> copy_left{};
    std::array<float, stack_copy_count> copy_right{};
    WaveLaneRead wave_read;  // what the copies read for the current wave, level and tables
};

struct StereoSample {
    float left = 0.0f;
    float right = 0.0f;
};

// A new note's stack at `frequency` Hz: wave, detune and mix from the settings, phases 0.
void make_super_stack(SuperStack& stack, const PatchOscillator& settings, float frequency, float sample_rate);

// New wave, detune and mix for a sounding stack; phases and filters keep running.
void super_stack_apply_settings(SuperStack& stack, const PatchOscillator& settings);

// Random start phases from one seed-counter value, the note and the slot.
void seed_stack_phases(SuperStack& stack, std::uint32_t counter, std::uint8_t note, std::size_t slot);

// The spread D of the copies for a detune setting x in 0..1.
float stack_spread(float x);

// One frame at `increment` cycles per sample (already floored above 0); `detune_mod` is the
// detune route sum. The copies run in vector lanes, eight-wide where the processor has AVX2.
StereoSample super_stack_sample(SuperStack& stack, const BasicWaveTables* tables, float increment, float detune_mod);

// The same frame in the baseline (SSE2) lanes, and copy by copy: equal to super_stack_sample
// bit for bit, kept callable so tests can hold each form to the others.
StereoSample super_stack_sample_baseline(SuperStack& stack, const BasicWaveTables* tables, float increment,
                                         float detune_mod);
// out.size() successive frames of super_stack_sample, frame i at increments[i] and
// detune_mods[i]: out[i] is the i-th call's result, bit for bit, for one call instead of many.
void super_stack_samples(SuperStack& stack, const BasicWaveTables* tables, std::span<const float> increments,
                         std::span<const float> detune_mods, std::span<StereoSample> out);

// The same frames in the baseline (SSE2) lanes whatever the processor has.
void super_stack_samples_baseline(SuperStack& stack, const BasicWaveTables* tables, std::span<const float> increments,
                                  std::span<const float> detune_mods, std::span<StereoSample> out);

StereoSample super_stack_sample_by_copy(SuperStack& stack, const BasicWaveTables* tables, float increment,
                                        float detune_mod);

}  // namespace tamberline::engine
