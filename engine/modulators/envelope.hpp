#pragma once
// The six-stage envelope generator (delay, attack, hold, decay, sustain, release) with a
// curvature per moving stage, stage loops, output quantising and velocity sensitivity.
// Stepped once per sample; nothing here allocates.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "engine/modulators/envelope_settings.hpp"

namespace tamberline::engine {

namespace envelope_stage {
enum : std::uint8_t {
    idle = 0,
    delay = 1,
    attack = 2,
    hold = 3,
    decay = 4,
    sustain = 5,
    release = 6,
};
}  // namespace envelope_stage

inline constexpr std::uint8_t envelope_loop_endless = 255;

struct Envelope {
    // Settings (times in seconds).
    float delay = 0.0f;
    float attack = 0.0001f;
    float hold = 0.0f;
    float decay = 0.0001f;
    float sustain = 0.0f;
    float release = 0.0001f;
    float attackCurve = 0.0f;
    float decayCurve = 0.0f;
    float releaseCurve = 0.0f;
    float level = 1.0f;
    float velCurve = 0.0f;
    float velEnv = 0.0f;
    // Running state.
    float output = 0.0f;        // stage value before quantising, level and velocity
    float sample_rate = 44100.0f;
    // 1 / sample_rate in double and the rate it is for: a step adds it without dividing.
    double sample_period = 1.0 / 44100.0;
    float period_rate = 44100.0f;
    double time = 0.0;          // seconds spent in the current stage (double: see envelope_step)
    float release_from = 0.0f;  // stage value at which the release started
    float velocity = 1.0f;      // 0..1
    std::uint8_t quantize = 0;  // output steps; 0 and 1 = continuous
    std::uint8_t envLoop = 0;   // 0 off, 2..50 passes, 255 endless
    std::uint8_t loops_left = 0;
    std::uint8_t stage = envelope_stage::idle;
    std::uint8_t stageLoop = 0;  // the looped section ends after: 0 attack, 1 hold, 2 decay
    bool legato = false;
    bool reset = false;
    bool freerun = false;
    bool invert = false;
    bool release_pending = false;  // a note-off arrived while freerun kept the envelope going
    bool output_stale = false;     // envelope_advance moved on without computing `output`
    float velocity_gain = 1.0f;    // the velocity's output factor, fixed from start to settings change
};

// Curvature k in −64..64 applied to x in 0..1: 0 is linear, positive rises fast and settles,
// negative starts slowly (x^9 at −64).
float envelope_curve(float x, float k);

// True where envelope_curve(x, k) gives x itself.
inline bool envelope_curve_is_linear(float k) { return std::fabs(k / 64.0f) < 0.001f; }

// The time one sample adds, as 1 / sample_rate in double (kept with the rate it is for, so a
// step adds it without dividing).
inline double envelope_sample_period(Envelope& e) {
    if (!(e.sample_rate == e.period_rate)) {
        e.period_rate = e.sample_rate;
        e.sample_period = 1.0 / static_cast<double>(e.sample_rate);
    }
    return e.sample_period;
}

// An idle envelope with the given settings, ready for envelope_start.
Envelope make_envelope(const EnvelopeSettings& settings);

// Replaces the settings of a sounding envelope; its stage, value, time, loop count and pending
// release stay as they are. The sample rate stays too (a voice keeps its rate).
void envelope_apply_settings(Envelope& envelope, const EnvelopeSettings& settings);

// Note start: delay (or attack when there is none), from 0, with the note's velocity.
void envelope_start(Envelope& envelope, float velocity);

// The output and advance of the moving stages (and of sustain with a pending release).
float envelope_step_moving(Envelope& envelope);

// A stage value as the envelope gives it out: quantised, scaled by level and velocity.
inline float envelope_scaled(const Envelope& e, float v) {
    if (e.quantize > 1) {
        const float q = static_cast<float>(e.quantize);
        v = std::round(v * q) / q;
    }
    return v * e.level * e.velocity_gain;
}

// This sample's output; advances the envelope by one sample. A held sustain or an idle
// envelope costs next to nothing.
inline float envelope_step(Envelope& e) {
    if (e.stage == envelope_stage::sustain && !e.release_pending) {
        e.output = e.sustain;
        e.output_stale = false;
        return envelope_scaled(e, e.sustain);
    }
    if (e.stage == envelope_stage::idle) {
        e.output = 0.0f;
        e.output_stale = false;
        return envelope_scaled(e, 0.0f);
    }
    return envelope_step_moving(e);
}

// envelope_advance for the moving stages.
void envelope_advance_moving(Envelope& envelope);

// Advances the envelope by one sample exactly as envelope_step does, for an envelope whose
// output nobody reads: the stage value is computed only when something asks for it.
inline void envelope_advance(Envelope& e) {
    if (e.stage == envelope_stage::sustain && !e.release_pending) {
        e.output = e.sustain;
        e.output_stale = false;
        return;
    }
    if (e.stage == envelope_stage::idle) {
        e.output = 0.0f;
        e.output_stale = false;
        return;
    }
    envelope_advance_moving(e);
}

// `frames` calls of envelope_advance, a moving stage's frames in one tight loop. A held sustain
// and an idle envelope stay as one advance leaves them, so the loop ends there.
void envelope_advance_frames(Envelope& envelope, std::size_t frames);

// envelope_advance_frames(*envelopes[j], frames) for every j whose envelope is not null; the
// envelopes must be distinct. The time sums of envelopes in attack, decay or release go side by
// side in vector lanes of doubles (AVX registers where the processor has them, SSE2 pairs
// otherwise), each ending in exactly the state envelope_advance_frames leaves.
void envelope_advance_many(std::span<Envelope* const> envelopes, std::size_t frames);

// The same on the baseline instruction set whatever the processor offers (for tests).
void envelope_advance_many_baseline(std::span<Envelope* const> envelopes, std::size_t frames);

// A time below which a stage of the given length surely has not ended, so that a frame before
// it needs no division: a quotient below 1 − 2^-21 rounds to a float progress below 1. −∞ where
// the length is not positive or is NaN.
double envelope_surely_short(float length);

// The length of the envelope's stage where it is attack, decay or release; NaN otherwise.
inline float envelope_moving_length(const Envelope& e) {
    switch (e.stage) {
    case envelope_stage::attack: return e.attack;
    case envelope_stage::decay: return e.decay;
    case envelope_stage::release: return e.release;
    default: return std::numeric_limits<float>::quiet_NaN();
    }
}

// out.size() calls of envelope_step, out[i] the i-th one's result; the envelope is left exactly
// as those calls leave it. A held sustain or idle envelope fills the rest at once, a timed stage
// runs in a tight loop up to the frame that ends it.
void envelope_step_frames(Envelope& envelope, std::span<float> out);

// envelope_step_frames(*envelopes[j], {outs[j], frames}) for every j whose envelope is not null;
// the envelopes must be distinct. Envelopes in attack, decay or release step four at a time in
// vector lanes (one AVX register of doubles where the processor has it, two SSE2 registers
// otherwise), each lane giving the scalar result bit for bit.
void envelope_step_many(std::span<Envelope* const> envelopes, std::size_t frames, std::span<float* const> outs);

// The same on the baseline instruction set whatever the processor offers (for tests).
void envelope_step_many_baseline(std::span<Envelope* const> envelopes, std::size_t frames,
                                 std::span<float* const> outs);

// Steps the envelope through its current stage: at most out.size() frames, ending with the
// frame in which the stage ends. Returns the frames written (all of them for a held sustain or
// an idle envelope).
std::size_t envelope_step_stage(Envelope& envelope, std::span<float> out);

// Whether the envelope is in a stage the vector lanes step: attack, decay or release, unquantised.
inline bool envelope_in_lane_stage(const Envelope& e) {
    return (e.stage == envelope_stage::attack || e.stage == envelope_stage::decay ||
            e.stage == envelope_stage::release) &&
           e.quantize <= 1;
}

// Moves the envelope into its release from the value it has now; with freerun before the
// sustain stage the release is only noted and taken at the end of the decay.
void envelope_release(Envelope& envelope);

inline bool envelope_finished(const Envelope& envelope) { return envelope.stage == envelope_stage::idle; }

}  // namespace tamberline::engine
