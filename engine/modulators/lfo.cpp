#include "engine/modulators/lfo.hpp"

#include <cmath>

#include "engine/filters/control_clamp.hpp"
#include "engine/numeric/safe_math.hpp"
#include "engine/tables/sine_table.hpp"

namespace tamberline::engine {

namespace {

constexpr float random_pattern_length = 7919.0f;  // held values per cycle of the random shapes
constexpr float random_second_offset = 104729.0f;

float wrap_start_phase(float phase) {
    if (!std::isfinite(phase)) return 0.0f;
    float p = std::fmod(phase, 1.0f);
    if (p < 0.0f) p += 1.0f;
    return p < 1.0f ? p : 0.0f;
}

float pulse(float x, float width) { return x < width ? 1.0f : -1.0f; }

// The held value of position x (0..1) in the pattern, offset by `shift` places.
float held_value(float x, float shift) {
    return lfo_hash(static_cast<std::uint32_t>(floor_index(random_pattern_length * x + shift, 0xFFFFFFFFu)));
}

[[gnu::always_inline]] inline float wave_value(const Lfo& lfo, double phase) {
    const auto phi = static_cast<float>(phase);
    const float x = phase_fraction(phi);
    switch (lfo.wave) {
    case lfo_wave::step: {
        const std::uint64_t n = lfo.steps < 3 ? 2 : (lfo.steps < 64 ? lfo.steps : 64);
        return lfo.stepValues[floor_index(static_cast<float>(n) * phi, n - 1)];
    }
    case lfo_wave::triangle: return 1.0f - 4.0f * std::fabs(x - 0.5f);
    case lfo_wave::saw_up: return 2.0f * x - 1.0f;
    case lfo_wave::saw_down: return 1.0f - 2.0f * x;
    case lfo_wave::square: return pulse(x, 0.5f);
    case lfo_wave::pulse27: return pulse(x, 0.27f);
    case lfo_wave::pulse13: return pulse(x, 0.13f);
    case lfo_wave::sample_hold:
    case lfo_wave::noise: return held_value(x, 0.0f) * 2.0f - 1.0f;
    // Two held values added: a triangular distribution over −1..1.
    case lfo_wave::random: return held_value(x, random_second_offset) + held_value(x, 0.0f) - 1.0f;
    default: return sine_lookup(x);
    }
}

// The wave at `phase` with the output steps applied.
[[gnu::always_inline]] inline float stepped_wave(const Lfo& lfo, double phase) {
    float w = wave_value(lfo, phase);
    if (lfo.quantize != 0) {
        const float q = static_cast<float>(lfo.quantize);
        w = std::round(w * q) / q;
    }
    if (lfo.semiLock) w = std::round(w * 24.0f) / 24.0f;
    return w;
}

float fade_factor(const Lfo& lfo, double time) {
    if (time < lfo.delay) return 0.0f;
    if (lfo.fadeIn > 0.000001f) {
        return clamp_control(static_cast<float>((time - lfo.delay) / lfo.fadeIn), 0.0f, 1.0f);
    }
    return 1.0f;
}

// Wraps the phase after a step; a one-shot ends there (that frame's value is still given).
void wrap_phase(double& phase, bool one_shot, bool& finished) {
    if (phase >= 1.0) {
        phase -= 1.0;
        if (one_shot) finished = true;
    }
}

float smoothing_of(const Lfo& lfo) { return clamp_control(lfo.smooth, 0.0f, 0.999f); }
bool smooths(float s) { return s > 0.000001f; }

// An LFO's time and phase sums over frames at one rate, held in registers. Time and phase are
// kept in double: float sums of per-sample steps drift by tens of percent within a minute and
// stop moving altogether for the slowest rates and longest fades. The phase step is the product
// each frame would form from the same rate and period.
struct LfoCourse {
    double dt;
    double step;
    double time;
    double phase;
    bool finished;
    bool one_shot;

    explicit LfoCourse(Lfo& lfo)
        : dt(lfo_sample_period(lfo)), step(static_cast<double>(lfo.rate) * dt), time(lfo.time), phase(lfo.phase),
          finished(lfo.finished), one_shot(lfo.oneShot) {}

    // Moves the time on by a frame; false once the one-shot cycle has completed (the frame gives 0).
    bool tick() {
        time += dt;
        return !finished;
    }
    void advance_phase() {
        phase += step;
        wrap_phase(phase, one_shot, finished);
    }
    void store(Lfo& lfo) const {
        lfo.time = time;
        lfo.phase = phase;
        lfo.finished = finished;
    }
};

}  // namespace

bool lfo_smooths(const Lfo& lfo) { return smooths(smoothing_of(lfo)); }

void lfo_advance(Lfo& lfo) { lfo_advance_frames(lfo, 1); }

void lfo_advance_frames(Lfo& lfo, std::size_t frames) {
    if (lfo_smooths(lfo)) {
        for (std::size_t i = 0; i < frames; ++i) lfo_step(lfo);  // the smoothing memory follows the wave
        return;
    }
    LfoCourse course(lfo);
    for (std::size_t i = 0; i < frames; ++i)
        if (course.tick()) course.advance_phase();
    course.store(lfo);
}

namespace {

// Whether every step from the next on has a fade of exactly 1: past the delay, and past the
// fade-in or with none (the fade only grows with the time, and never passes 1).
bool faded_in(const Lfo& lfo, double dt) { return fade_factor(lfo, lfo.time + dt) == 1.0f; }

// The steps of a plain sine at full fade: the wave read straight from the table, with none of
// the shapes' and the output steps' choices made per frame. The same operations as the general
// loop takes for such an LFO.
bool plain_sine_steps(Lfo& lfo, std::span<float> out) {
    if (!lfo_steps_bare_wave(lfo) || lfo.wave != lfo_wave::sine) return false;
    const double dt = lfo.sample_period;
    const SineTable& sine = sine_table();
    const double step = static_cast<double>(lfo.rate) * dt;
    double time = lfo.time;
    double phase = lfo.phase;
    for (float& o : out) {
        time += dt;
        o = sine_interpolate(sine, phase_fraction(static_cast<float>(phase)));
        phase += step;
        if (phase >= 1.0) phase -= 1.0;
    }
    lfo.time = time;
    lfo.phase = phase;
    return true;
}

}  // namespace

bool lfo_shapes_plain(const Lfo& lfo) {
    return lfo.quantize == 0 && !lfo.semiLock && !lfo.oneShot && !lfo.finished && !smooths(smoothing_of(lfo));
}

bool lfo_steps_bare_wave(Lfo& lfo) {
    const double dt = lfo_sample_period(lfo);
    return lfo_shapes_plain(lfo) && faded_in(lfo, dt);
}

void lfo_step_frames(Lfo& lfo, std::span<float> out) {
    if (plain_sine_steps(lfo, out)) return;
    LfoCourse course(lfo);
    const float s = smoothing_of(lfo);
    float smoothed = lfo.smoothed;
    for (float& o : out) {
        if (!course.tick()) {
            o = 0.0f;
            continue;
        }
        const float fade = fade_factor(lfo, course.time);
        float w = stepped_wave(lfo, course.phase);
        course.advance_phase();
        if (smooths(s)) {
            w = w * (1.0f - s) + s * smoothed;
            smoothed = w;
        }
        o = fade * w;
    }
    course.store(lfo);
    lfo.smoothed = smoothed;
}

// As one frame of lfo_step_frames, with the sums kept in the LFO.
float lfo_step(Lfo& lfo) {
    const double dt = lfo_sample_period(lfo);
    lfo.time += dt;
    if (lfo.finished) return 0.0f;
    const float fade = fade_factor(lfo, lfo.time);
    float w = stepped_wave(lfo, lfo.phase);
    lfo.phase += static_cast<double>(lfo.rate) * dt;
    wrap_phase(lfo.phase, lfo.oneShot, lfo.finished);
    const float s = smoothing_of(lfo);
    if (smooths(s)) {
        w = w * (1.0f - s) + s * lfo.smoothed;
        lfo.smoothed = w;
    }
    return fade * w;
}

float lfo_hash(std::uint32_t n) {
    const std::uint32_t a = (n * 0x9E3779B9u) ^ (n >> 16);
    const std::uint32_t b = ((a * 0xEBCA6Bu) & 0xFFFFFFu) ^ (a >> 13);
    return static_cast<float>(b) / 16777215.0f;
}

Lfo make_lfo(const LfoSettings& settings, float sample_rate, float phase_offset) {
    Lfo lfo;
    lfo_apply_settings(lfo, settings);
    lfo.sample_rate = sample_rate;
    lfo.phase = settings.trig_sync == lfo_trig_sync_off ? 0.0 : wrap_start_phase(settings.phase + phase_offset);
    return lfo;
}

void lfo_apply_settings(Lfo& lfo, const LfoSettings& s) {
    lfo.stepValues = s.step_values;
    lfo.rate = clamp_control(s.rate, 0.0f, 200.0f);
    lfo.delay = s.delay > 0.0f ? s.delay : 0.0f;
    lfo.fadeIn = s.fade_in > 0.0f ? s.fade_in : 0.0f;
    lfo.smooth = clamp_control(s.smooth, 0.0f, 0.999f);
    lfo.steps = s.step_count < 2 ? 2 : (s.step_count > 64 ? 64 : s.step_count);
    lfo.quantize = s.quantize;
    lfo.wave = s.wave;
    lfo.oneShot = s.one_shot;
    lfo.semiLock = s.semi_lock;
}

}  // namespace tamberline::engine
