/*
 * Converts the patch's envelope and LFO sections into engine settings. Text choices go through
 * lookup functions that fall back to 0 when nothing matches, and most numbers are clamped before
 * they are stored or narrowed. Both envelope builders share one timing step, so their stage times
 * and curves obey the same limits, and differ in what they add afterwards.
 */
#include <cmath>
#include <limits>

#include "engine/core/names.hpp"
#include "engine/numeric/safe_math.hpp"
#include "host/config_builder_parts.hpp"

namespace tamberline::host::config_parts {

namespace {

// NaN becomes lo here as well, through clamp_value.
float at_least(float x, float lo) { return clamp_value(x, lo, std::numeric_limits<float>::infinity()); }

// Degrees to a fraction of a cycle in [0, 1): 360 is 0 again.
float degrees_to_phase(float degrees) {
    // Out-of-range angles are clamped, not wrapped: −90 gives 0, not 0.75, while 90 gives 0.25.
    // Taking off the whole part then matters only for 360, where turns is exactly 1.
    const float turns = clamp_value(degrees, 0.0f, 360.0f) / 360.0f;
    return turns - std::floor(turns);
}

void timing(engine::EnvelopeSettings& e, const params::EnvDto& env) {
    e.delay = at_least(env.delay, 0.0f);
    // Attack, decay and release keep a small positive floor, so the engine never receives a zero
    // or negative length for them; delay and hold may be 0.
    e.attack = at_least(env.attack, 0.0001f);
    e.hold = at_least(env.hold, 0.0f);
    e.decay = at_least(env.decay, 0.0001f);
    e.sustain = clamp_value(env.sustain, 0.0f, 1.0f);
    e.release = at_least(env.release, 0.0001f);
    e.attack_curve = clamp_value(env.attackCurve, -64.0f, 64.0f);
    e.decay_curve = clamp_value(env.decayCurve, -64.0f, 64.0f);
    e.release_curve = clamp_value(env.releaseCurve, -64.0f, 64.0f);
}

}  // namespace

// 255 stands for endless looping and cannot clash with a count, as those stop at 50. "+3" gives 3,
// while "1", "51", "off" and unreadable text give 0.
std::uint8_t envelope_loop_count(std::string_view text) {
    const std::string t = trimmed_lower(text);
    if (t == "inf") return 255;
    std::uint64_t n = 0;
    if (t != "off" && parse_unsigned(t, n) && n >= 2 && n <= 50) return static_cast<std::uint8_t>(n);
    return 0;
}

engine::EnvelopeSettings envelope_settings(const params::EnvDto& env, float sample_rate) {
    engine::EnvelopeSettings e{};
    timing(e, env);
    // The patch scale tops out at 128, so 96 becomes 0.75.
    e.level = clamp_value(env.level / 128.0f, 0.0f, 1.0f);
    e.vel_curve = clamp_value(env.velCurve, -64.0f, 64.0f);
    e.vel_env = clamp_value(env.velEnv, -64.0f, 64.0f);
    e.sample_rate = sample_rate;
    e.quantize = engine::saturating_cast<std::uint8_t>(clamp_value(env.quantize, 0.0f, 128.0f));
    e.loop_count = envelope_loop_count(env.envLoop);
    const std::uint8_t stage_loop = engine::parse_stage_loop(env.stageLoop);
    // The parser's unknown marker must not reach the engine as if it were a real code, so it
    // becomes 0.
    e.stage_loop = stage_loop == engine::unknown_code ? 0 : stage_loop;
    e.legato = env.legato;
    e.reset = env.reset;
    e.freerun = env.freerun;
    e.invert = env.invert;
    return e;
}

// Takes just the stage times and curves from the patch, at full level. Velocity, quantise, loop
// and trigger fields of env are ignored and keep the EnvelopeSettings defaults.
engine::EnvelopeSettings source_envelope_settings(const params::EnvDto& env, float sample_rate) {
    engine::EnvelopeSettings e{};
    timing(e, env);
    e.level = 1.0f;
    e.sample_rate = sample_rate;
    return e;
}

// Matching ignores case and outer white space, so " Saw Up " gives 2. Unlisted names, empty text
// included, give 0.
std::uint8_t lfo_wave_code(std::string_view text) {
    const std::string t = trimmed_lower(text);
    if (t == "triangle") return 1;
    if (t == "saw up" || t == "sawup") return 2;
    if (t == "saw down" || t == "sawdown") return 3;
    if (t == "square") return 4;
    if (t == "pulse 27%" || t == "pulse27") return 5;
    if (t == "pulse 13%" || t == "pulse13") return 6;
    if (t == "s&h" || t == "sample & hold" || t == "samplehold") return 7;
    if (t == "noise") return 8;
    if (t == "random") return 9;
    if (t == "step") return 10;
    return 0;
}

engine::LfoSettings lfo_settings(const params::LfoDto& lfo) {
    engine::LfoSettings l{};
    // Stops at the shorter of the two lists; steps the patch does not supply keep their defaults.
    // A stored −64 becomes −0.5.
    for (std::size_t i = 0; i < l.step_values.size() && i < lfo.stepValues.size(); ++i)
        l.step_values[i] = clamp_value(lfo.stepValues[i] / 128.0f, -1.0f, 1.0f);
    l.rate = clamp_value(lfo.rate, 0.001f, 200.0f);
    l.amount = lfo.amount;
    l.delay = clamp_value(lfo.delay, 0.0f, 60.0f);
    l.fade_in = clamp_value(lfo.fadeIn, 0.0f, 600.0f);
    l.phase = degrees_to_phase(lfo.phase);
    l.level = clamp_value(lfo.level, 0.0f, 1.0f);
    l.smooth = clamp_value(lfo.smooth, 0.0f, 1.0f);
    l.quantize = engine::saturating_cast<std::uint8_t>(clamp_value(lfo.quantize, 0.0f, 32.0f));
    // Clamping to 2..64 first keeps the count within a byte, and NaN gives 2.
    l.step_count = engine::saturating_cast<std::uint8_t>(clamp_value(lfo.steps, 2.0f, 64.0f));
    l.wave = lfo_wave_code(lfo.wave);
    const std::uint8_t dest = engine::parse_mod_dest(lfo.dest);
    l.dest = dest == engine::unknown_code ? 0 : dest;
    const std::uint8_t trig = engine::parse_trig_sync(lfo.trigSync);
    l.trig_sync = trig == engine::unknown_code ? 0 : trig;
    l.one_shot = lfo.oneShot;
    l.semi_lock = lfo.semiLock;
    return l;
}

}  // namespace tamberline::host::config_parts
