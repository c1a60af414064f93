#pragma once
// The voice LFO: eleven wave shapes including a 64-step user table, start delay and fade-in,
// output quantising, semitone locking, one-shot operation and smoothing. Stepped once per
// sample; nothing here allocates.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/modulators/lfo_settings.hpp"

namespace tamberline::engine {

namespace lfo_wave {
enum : std::uint8_t {
    sine = 0,
    triangle = 1,
    saw_up = 2,
    saw_down = 3,
    square = 4,
    pulse27 = 5,
    pulse13 = 6,
    sample_hold = 7,
    noise = 8,
    random = 9,
    step = 10,
};
}  // namespace lfo_wave

inline constexpr std::uint8_t lfo_trig_sync_off = 2;  // free phase: every note starts at 0

struct Lfo {
    std::array<float, 64> stepValues{};  // user step table, −1..1
    float rate = 0.0f;                   // cycles per second
    float sample_rate = 44100.0f;
    // 1 / sample_rate in double and the rate it is for: a step adds it without dividing.
    double sample_period = 1.0 / 44100.0;
    float period_rate = 44100.0f;
    double phase = 0.0;                  // [0, 1); double, so 0.001 Hz still moves at 48 kHz
    float delay = 0.0f;                  // seconds before the fade-in starts
    float fadeIn = 0.0f;                 // seconds
    float smooth = 0.0f;                 // 0..0.999
    double time = 0.0;                   // seconds since the note started (double, as the envelope's)
    float smoothed = 0.0f;               // last smoothed output
    std::uint8_t steps = 2;              // user steps used, 2..64
    std::uint8_t quantize = 0;           // output steps per unit, 0 = off
    std::uint8_t wave = lfo_wave::sine;
    bool oneShot = false;
    bool semiLock = false;  // output rounded to 1/24
    bool finished = false;  // the one-shot cycle has completed
};

// The LFO of a new note. `phase_offset` (cycles) is added to the setting's start phase; the
// sum is wrapped into [0, 1). With trig_sync "off" the phase starts at 0 instead.
Lfo make_lfo(const LfoSettings& settings, float sample_rate, float phase_offset);

// Replaces the settings of a running LFO; its phase, time, smoothing memory and one-shot state
// stay as they are.
void lfo_apply_settings(Lfo& lfo, const LfoSettings& settings);

// This sample's output in −1..1 (before the voice's level and depth); advances by one sample.
float lfo_step(Lfo& lfo);

// Advances by one sample exactly as lfo_step does, for an LFO whose output nobody reads: the
// wave is computed only where the smoothing memory needs it.
void lfo_advance(Lfo& lfo);

// `frames` calls of lfo_advance in one loop, for an LFO whose rate stays as it is meanwhile.
void lfo_advance_frames(Lfo& lfo, std::size_t frames);

// lfo_advance_frames(*lfos[j], frames) for every j whose LFO is not null; the LFOs must be
// distinct. LFOs without smoothing advance side by side in vector lanes of doubles (AVX
// registers where the processor has them, SSE2 pairs otherwise), each lane ending in exactly
// the state lfo_advance_frames leaves; smoothing ones, whose memory follows the wave, go on
// their own.
void lfo_advance_many(std::span<Lfo* const> lfos, std::size_t frames);

// The same on the baseline instruction set whatever the processor offers (for tests).
void lfo_advance_many_baseline(std::span<Lfo* const> lfos, std::size_t frames);

// Whether the LFO's smoothing memory is on, so that advancing it must compute its wave.
bool lfo_smooths(const Lfo& lfo);

// The time one sample adds, as 1 / sample_rate in double (kept with the rate it is for, so a
// step adds it without dividing).
inline double lfo_sample_period(Lfo& lfo) {
    if (!(lfo.sample_rate == lfo.period_rate)) {
        lfo.period_rate = lfo.sample_rate;
        lfo.sample_period = 1.0 / static_cast<double>(lfo.sample_rate);
    }
    return lfo.sample_period;
}

// out.size() calls of lfo_step, out[i] the i-th one's result, for an LFO whose rate and other
// settings stay as they are meanwhile; the time and phase sums stay in registers.
void lfo_step_frames(Lfo& lfo, std::span<float> out);

// Whether the LFO's steps give its wave times its fade alone: no output steps, one-shot or
// smoothing.
bool lfo_shapes_plain(const Lfo& lfo);

// Whether, besides, its next steps are at full fade: past its delay and fade-in. Brings its
// sample period up to date.
bool lfo_steps_bare_wave(Lfo& lfo);

// lfo_step_frames(*lfos[j], {outs[j], frames}) for every j; the LFOs must be distinct. Plainly
// shaped sines, triangles and saws (lfo_shapes_plain) whose phase and step lie in 0..1 step side
// by side in vector lanes, four of one wave at a time, through their delay and fade-in too, each
// lane giving exactly what lfo_step_frames gives; the others go on their own.
void lfo_step_frames_many(std::span<Lfo* const> lfos, std::span<float* const> outs, std::size_t frames);

// The fixed pattern of held values behind the random shapes: H(n) in 0..1.
float lfo_hash(std::uint32_t n);

}  // namespace tamberline::engine
