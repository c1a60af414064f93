#include "engine/modulators/envelope.hpp"

#include <cmath>
#include <limits>

#include "engine/filters/control_clamp.hpp"

namespace tamberline::engine {

namespace {

// Ends the looped section when `stage_code` is the stage it loops from. Returns true when the
// envelope jumped back to its start (the caller then gives 0 for this sample).
bool loop_restarts(Envelope& e, std::uint8_t stage_code) {
    if (e.stageLoop != stage_code || e.envLoop == 0) return false;
    if (e.envLoop == envelope_loop_endless || e.loops_left >= 2) {
        if (e.envLoop != envelope_loop_endless) e.loops_left -= 1;
        e.output = 0.0f;
        e.stage = e.delay > 0.0f ? envelope_stage::delay : envelope_stage::attack;
        return true;
    }
    e.loops_left = 0;
    return false;
}

// A release noted during a free-running attack or decay, taken from the sustain level.
void take_pending_release(Envelope& e, float& v) {
    if (e.sustain <= 0.0f) {
        e.output = 0.0f;
        e.stage = envelope_stage::idle;
        v = 0.0f;
    } else {
        e.release_from = e.sustain;
        e.stage = envelope_stage::release;
        e.time = 0.0;
    }
    e.release_pending = false;
}

// Stage progress 0..1; a NaN time or length holds the stage at its start.
float stage_progress(double time, float length) {
    return clamp_control(static_cast<float>(time / static_cast<double>(length)), 0.0f, 1.0f);
}

// The value of a moving stage at the envelope's time, as the step computes it.
float moving_stage_value(const Envelope& e) {
    switch (e.stage) {
    case envelope_stage::attack:
        return envelope_curve(stage_progress(e.time, e.attack), e.attackCurve);
    case envelope_stage::decay:
        return 1.0f - (1.0f - e.sustain) * envelope_curve(stage_progress(e.time, e.decay), e.decayCurve);
    case envelope_stage::release:
        return (1.0f - envelope_curve(stage_progress(e.time, e.release), e.releaseCurve)) * e.release_from;
    default:
        return e.output;
    }
}

// Brings `output` up to date after envelope_advance left it behind.
void refresh_output(Envelope& e) {
    if (!e.output_stale) return;
    e.output = moving_stage_value(e);
    e.output_stale = false;
}

float velocity_factor(const Envelope& e) {
    if (std::fabs(e.velEnv) < 0.001f) return 1.0f;
    const float u = envelope_curve(clamp_control(e.velocity, 0.0f, 1.0f), e.velCurve);
    const float a = clamp_control(e.velEnv / 64.0f, -1.0f, 1.0f);
    const float f = (u - 1.0f) * a + 1.0f;
    return f > 0.0f ? f : 0.0f;
}

}  // namespace

// length · (1 − 2^-20) is exact in double (24 bits times 21), so a time below it gives a quotient
// below 1 − 2^-20 even after rounding.
double envelope_surely_short(float length) {
    if (!(length > 0.0f)) return -std::numeric_limits<double>::infinity();
    return static_cast<double>(length) * (1.0 - 0x1p-20);
}

float envelope_curve(float x, float k) {
    if (envelope_curve_is_linear(k)) return x;
    const float c = k / 64.0f;
    if (c > 0.0f) return 1.0f - std::pow(1.0f - x, 1.0f + 8.0f * c);
    return std::pow(x, 1.0f - 8.0f * c);
}

Envelope make_envelope(const EnvelopeSettings& settings) {
    Envelope e;
    envelope_apply_settings(e, settings);
    e.sample_rate = settings.sample_rate;
    return e;
}

void envelope_apply_settings(Envelope& e, const EnvelopeSettings& s) {
    refresh_output(e);  // the value of the last step, under the settings it was taken with
    e.delay = s.delay;
    e.attack = s.attack;
    e.hold = s.hold;
    e.decay = s.decay;
    e.sustain = s.sustain;
    e.release = s.release;
    e.attackCurve = s.attack_curve;
    e.decayCurve = s.decay_curve;
    e.releaseCurve = s.release_curve;
    e.level = s.level;
    e.velCurve = s.vel_curve;
    e.velEnv = s.vel_env;
    e.quantize = s.quantize;
    e.envLoop = s.loop_count;
    e.stageLoop = s.stage_loop;
    e.legato = s.legato;
    e.reset = s.reset;
    e.freerun = s.freerun;
    e.invert = s.invert;
    e.velocity_gain = velocity_factor(e);
}

void envelope_start(Envelope& e, float velocity) {
    e.stage = e.delay > 0.0f ? envelope_stage::delay : envelope_stage::attack;
    e.velocity = clamp_control(velocity, 0.0f, 1.0f);
    e.loops_left = e.envLoop;
    e.output = 0.0f;
    e.time = 0.0;
    e.release_from = 0.0f;
    e.release_pending = false;
    e.output_stale = false;
    e.velocity_gain = velocity_factor(e);
}

float envelope_step_moving(Envelope& e) {
    // The time is advanced before the stage value is taken, so the first sample after a start is
    // already past 0; time past a stage's end is dropped. It is kept in double: a float sum of
    // 1/48000 s steps runs 10 % fast beyond 64 s, 27 % slow beyond 128 s and stops at 512 s.
    const double dt = envelope_sample_period(e);
    float v = 0.0f;
    switch (e.stage) {
    case envelope_stage::delay:
        e.time += dt;
        e.output = 0.0f;
        if (e.time >= e.delay) {
            e.time = 0.0;
            e.stage = envelope_stage::attack;
        }
        break;
    case envelope_stage::attack: {
        e.time += dt;
        const float x = stage_progress(e.time, e.attack);
        v = e.output = envelope_curve(x, e.attackCurve);
        if (x >= 1.0f) {
            e.time = 0.0;
            e.output = v = 1.0f;
            if (loop_restarts(e, 0)) {
                v = 0.0f;
            } else {
                e.stage = e.hold > 0.0f ? envelope_stage::hold : envelope_stage::decay;
            }
        }
        break;
    }
    case envelope_stage::hold:
        e.time += dt;
        v = e.output = 1.0f;
        if (e.time >= e.hold) {
            e.time = 0.0;
            if (loop_restarts(e, 1)) {
                v = 0.0f;
            } else {
                e.stage = envelope_stage::decay;
            }
        }
        break;
    case envelope_stage::decay: {
        e.time += dt;
        const float x = stage_progress(e.time, e.decay);
        v = e.output = 1.0f - (1.0f - e.sustain) * envelope_curve(x, e.decayCurve);
        if (x >= 1.0f) {
            e.time = 0.0;
            e.output = v = e.sustain;
            if (loop_restarts(e, 2)) {
                v = 0.0f;
            } else if (e.release_pending) {
                take_pending_release(e, v);
            } else {
                e.stage = envelope_stage::sustain;
            }
        }
        break;
    }
    case envelope_stage::sustain:
        v = e.output = e.sustain;
        if (e.release_pending) take_pending_release(e, v);
        break;
    case envelope_stage::release: {
        e.time += dt;
        const float x = stage_progress(e.time, e.release);
        v = e.output = (1.0f - envelope_curve(x, e.releaseCurve)) * e.release_from;
        if (x >= 1.0f) {
            v = e.output = 0.0f;
            e.stage = envelope_stage::idle;
            e.release_pending = false;
        }
        break;
    }
    default:  // idle
        e.output = 0.0f;
        break;
    }
    e.output_stale = false;
    return envelope_scaled(e, v);
}

void envelope_advance_moving(Envelope& e) {
    float length;
    switch (e.stage) {
    case envelope_stage::attack: length = e.attack; break;
    case envelope_stage::decay: length = e.decay; break;
    case envelope_stage::release: length = e.release; break;
    default:  // the other stages compute no curve: the step itself is as cheap
        envelope_step(e);
        return;
    }
    const double time = e.time + envelope_sample_period(e);
    if (stage_progress(time, length) >= 1.0f) {
        envelope_step_moving(e);  // the stage ends: its transition sets the output
        return;
    }
    e.time = time;
    e.output_stale = true;
}

void envelope_advance_frames(Envelope& e, std::size_t frames) {
    std::size_t i = 0;
    while (i < frames) {
        float length;
        switch (e.stage) {
        case envelope_stage::attack: length = e.attack; break;
        case envelope_stage::decay: length = e.decay; break;
        case envelope_stage::release: length = e.release; break;
        case envelope_stage::idle: envelope_advance(e); return;
        case envelope_stage::sustain:
            if (!e.release_pending) {
                envelope_advance(e);
                return;
            }
            [[fallthrough]];
        default:
            envelope_step(e);
            ++i;
            continue;
        }
        // As envelope_advance_moving frame by frame, up to the frame that ends the stage.
        const double dt = envelope_sample_period(e);
        const double surely_short = envelope_surely_short(length);
        double time = e.time;
        const std::size_t first = i;
        for (; i < frames; ++i) {
            const double next = time + dt;
            if (!(next < surely_short) && stage_progress(next, length) >= 1.0f) break;  // divides only near the end
            time = next;
        }
        e.time = time;
        if (i != first) e.output_stale = true;
        if (i < frames) {
            envelope_step_moving(e);
            ++i;
        }
    }
}

namespace {

// The frames of a delay or hold before the one that ends it: the time sum in a register and
// the value fixed.
template <std::uint8_t Stage>
std::size_t step_timed_stage(Envelope& e, std::span<float> out) {
    static_assert(Stage == envelope_stage::delay || Stage == envelope_stage::hold);
    constexpr float value = Stage == envelope_stage::delay ? 0.0f : 1.0f;
    const double length = Stage == envelope_stage::delay ? e.delay : e.hold;
    const double dt = envelope_sample_period(e);
    const float scaled = envelope_scaled(e, value);
    double time = e.time;
    std::size_t i = 0;
    for (; i < out.size(); ++i) {
        const double next = time + dt;
        if (next >= length) break;
        out[i] = scaled;
        time = next;
    }
    if (i != 0) {
        e.time = time;
        e.output = value;
        e.output_stale = false;
    }
    return i;
}

// The frames of an attack, decay or release before the one that ends it, with its settings
// and sums in registers (the output span is float too, so nothing is read back from the envelope).
template <std::uint8_t Stage>
float stage_length(const Envelope& e) {
    return Stage == envelope_stage::attack ? e.attack : Stage == envelope_stage::decay ? e.decay : e.release;
}

template <std::uint8_t Stage>
float stage_curve(const Envelope& e) {
    return Stage == envelope_stage::attack  ? e.attackCurve
           : Stage == envelope_stage::decay ? e.decayCurve
                                            : e.releaseCurve;
}

template <std::uint8_t Stage, bool Linear, bool Quantised>
std::size_t step_moving_stage(Envelope& e, std::span<float> out) {
    const float length = stage_length<Stage>(e);
    const float curve = stage_curve<Stage>(e);
    const float fall = 1.0f - e.sustain;
    const float from = e.release_from;
    const float level = e.level;
    const float gain = e.velocity_gain;
    const float steps = static_cast<float>(e.quantize);
    const double dt = envelope_sample_period(e);
    double time = e.time;
    float v = e.output;
    std::size_t i = 0;
    for (; i < out.size(); ++i) {
        const double next = time + dt;
        const float x = stage_progress(next, length);
        if (x >= 1.0f) break;
        const float y = Linear ? x : envelope_curve(x, curve);
        if constexpr (Stage == envelope_stage::attack) v = y;
        else if constexpr (Stage == envelope_stage::decay) v = 1.0f - fall * y;
        else v = (1.0f - y) * from;
        const float q = Quantised ? std::round(v * steps) / steps : v;
        out[i] = q * level * gain;
        time = next;
    }
    if (i != 0) {
        e.time = time;
        e.output = v;
        e.output_stale = false;
    }
    return i;
}

template <std::uint8_t Stage>
std::size_t step_moving_stage(Envelope& e, std::span<float> out) {
    const bool linear = envelope_curve_is_linear(stage_curve<Stage>(e));
    if (e.quantize > 1) {
        return linear ? step_moving_stage<Stage, true, true>(e, out) : step_moving_stage<Stage, false, true>(e, out);
    }
    return linear ? step_moving_stage<Stage, true, false>(e, out) : step_moving_stage<Stage, false, false>(e, out);
}

}  // namespace

std::size_t envelope_step_stage(Envelope& e, std::span<float> out) {
    if (out.empty()) return 0;
    std::size_t i;
    switch (e.stage) {
    case envelope_stage::sustain:
        if (e.release_pending) {
            out[0] = envelope_step_moving(e);  // the pending release is taken at once
            return 1;
        }
        [[fallthrough]];
    case envelope_stage::idle: {
        // Held: every further step gives the same value and leaves the same state.
        const float held = envelope_step(e);
        for (float& o : out) o = held;
        return out.size();
    }
    case envelope_stage::delay: i = step_timed_stage<envelope_stage::delay>(e, out); break;
    case envelope_stage::hold: i = step_timed_stage<envelope_stage::hold>(e, out); break;
    case envelope_stage::attack: i = step_moving_stage<envelope_stage::attack>(e, out); break;
    case envelope_stage::decay: i = step_moving_stage<envelope_stage::decay>(e, out); break;
    case envelope_stage::release: i = step_moving_stage<envelope_stage::release>(e, out); break;
    default: out[0] = envelope_step(e); return 1;
    }
    if (i < out.size()) out[i++] = envelope_step_moving(e);  // the frame that ends the stage
    return i;
}

void envelope_step_frames(Envelope& e, std::span<float> out) {
    for (std::size_t i = 0; i < out.size();) i += envelope_step_stage(e, out.subspan(i));
}

void envelope_release(Envelope& e) {
    refresh_output(e);
    if (e.stage < envelope_stage::delay || e.stage > envelope_stage::sustain) return;
    if (e.stage == envelope_stage::sustain || !e.freerun) {
        if (e.output <= 0.0f) {
            e.stage = envelope_stage::idle;
            e.output = 0.0f;
        } else {
            e.release_from = e.output;
            e.stage = envelope_stage::release;
            e.time = 0.0;
        }
        e.release_pending = false;
    } else {
        e.release_pending = true;
    }
}

}  // namespace tamberline::engine
