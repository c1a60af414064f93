#pragma once
// The effect settings a layer's chain hears across a configuration swap: every continuous one
// the swap changes (mixes, feedback, delay and reverb times, depths, rates, tones, drives, gains,
// frequencies) glides from where it stood to its new value along the one setting ramp, sample by
// sample; the on/off switches, kinds, modes and the stage and tap counts take the new value at
// once. While a glide runs the chain runs one frame at a time, each hearing its own settings, so
// a delay's read position glides (and bends the pitch on the way) instead of jumping. With no
// glide running the chain runs the block in one go on the configuration's own settings.
//
// The settings that move a delay line's read (the echo time, the reverb's pre-delay and size,
// the chorus, flanger and vibrato depths and the chorus and flanger offsets) can move it far,
// where 8 ms would make a long move a squeal: they glide on the same ramp, but for as long as
// keeps the read within a third of the signal's speed (a bend of at most about a fourth up or a
// fifth down), and never shorter than the 8 ms.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/setting_ramp.hpp"
#include "engine/fx/effect_chain.hpp"
#include "engine/fx/effect_settings.hpp"

namespace tamberline::engine {

// Every effect setting that glides over the 8 ms, in a fixed order. `phaserStages` and
// `delayTaps` are counts and switch at once; the read times follow below.
template <class S, class Fn>
constexpr void visit_gliding_effect_settings(S& fx, Fn&& fn) {
    fn(fx.chorusRate), fn(fx.chorusFeedback), fn(fx.chorusMix);
    fn(fx.flangerRate), fn(fx.flangerFeedback), fn(fx.flangerMix);
    fn(fx.phaserRate), fn(fx.phaserDepth), fn(fx.phaserOffset), fn(fx.phaserFeedback), fn(fx.phaserMix);
    fn(fx.distDrive), fn(fx.distTone), fn(fx.distAsym), fn(fx.distCurve), fn(fx.distOutput), fn(fx.distMix);
    fn(fx.lofiBits), fn(fx.lofiRate), fn(fx.lofiTone), fn(fx.lofiMix);
    fn(fx.delayFeedback), fn(fx.delayWetTone), fn(fx.delayFeedbackTone), fn(fx.delayMix), fn(fx.delayPanSpeed);
    fn(fx.reverbTime), fn(fx.reverbDiffusion), fn(fx.reverbDensity);
    fn(fx.reverbErLevel), fn(fx.reverbModDepth), fn(fx.reverbModRate), fn(fx.reverbWidth), fn(fx.reverbTone);
    fn(fx.reverbHiDamp), fn(fx.reverbLoDamp), fn(fx.reverbMix);
    fn(fx.rotarySpeed), fn(fx.rotaryCrossover), fn(fx.rotaryDepth), fn(fx.rotaryInertia), fn(fx.rotarySpread);
    fn(fx.rotaryMix);
    fn(fx.tremoloRate), fn(fx.tremoloDepth), fn(fx.tremoloMix);
    fn(fx.vibratoRate), fn(fx.vibratoMix);
    fn(fx.eqLowGain), fn(fx.eqLowFreq), fn(fx.eqP1Gain), fn(fx.eqP1Freq), fn(fx.eqP1Q), fn(fx.eqP2Gain);
    fn(fx.eqP2Freq), fn(fx.eqP2Q), fn(fx.eqP3Gain), fn(fx.eqP3Freq), fn(fx.eqP3Q), fn(fx.eqHighGain);
    fn(fx.eqHighFreq), fn(fx.eqMix);
    fn(fx.wahRate), fn(fx.wahDepth), fn(fx.wahCutoff), fn(fx.wahQ), fn(fx.wahMix);
}

inline constexpr std::size_t gliding_effect_setting_count = [] {
    EffectSettings fx;
    std::size_t n = 0;
    visit_gliding_effect_settings(fx, [&](float&) { ++n; });
    return n;
}();

// The settings that move a read: the field and the most seconds one unit of it moves the read.
struct ReadTimeSetting {
    float EffectSettings::*field;
    float seconds_per_unit;
};
inline constexpr std::array<ReadTimeSetting, 8> read_time_settings{{
    {&EffectSettings::delayTime, 1.0f},
    {&EffectSettings::reverbPredelay, 0.001f},
    {&EffectSettings::reverbSize, 0.1223f * 1.4f / 128.0f},  // the longest tank line
    {&EffectSettings::chorusDepth, 0.009f / 128.0f},
    {&EffectSettings::flangerDepth, 0.0026f / 128.0f},
    {&EffectSettings::vibratoDepth, 0.012f / 128.0f},
    {&EffectSettings::chorusOffset, 0.009f * 3.14159265f / 180.0f},  // per degree at full depth
    {&EffectSettings::flangerOffset, 0.0026f * 3.14159265f / 180.0f},
}};

// How long a read time takes from `from` to `to`: the quintic's steepest slope is 15/8 of its
// mean, held to a third of a sample per sample; at least the 8 ms, at most 4 s.
inline std::uint32_t read_time_frames(float from, float to, float seconds_per_unit, float sample_rate) {
    const std::uint32_t shortest = setting_ramp_frames(sample_rate);
    const float move = std::fabs(to - from) * seconds_per_unit * sample_rate;  // samples
    const float frames = move * (15.0f / 8.0f) * 3.0f;
    if (!(frames > static_cast<float>(shortest))) return shortest;
    return static_cast<std::uint32_t>(std::min(frames, 4.0f * sample_rate));
}

struct EffectGlide {
    EffectSettings heard;  // what the chain hears while a glide runs
    std::array<float, gliding_effect_setting_count> from{};
    std::array<float, gliding_effect_setting_count> to{};
    std::uint32_t done = 0;
    std::uint32_t total = 0;  // 0: the 8 ms glide is not running
    std::array<SettingRamp, read_time_settings.size()> read_times;
    bool started = false;     // the chain has run; before that a new setting simply is the setting

    bool running() const {
        return total != 0 ||
               std::any_of(read_times.begin(), read_times.end(), [](const SettingRamp& r) { return r.running(); });
    }
};

// A swap replaced `previous` with `next`: each changed setting glides from where the chain heard
// it last. A swap that changes nothing starts nothing and leaves a running glide as it runs.
inline void retarget_effect_glide(EffectGlide& glide, const EffectSettings& previous, const EffectSettings& next,
                                  float sample_rate) {
    if (!glide.started) return;
    const auto same = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
    const EffectSettings standing = glide.running() ? glide.heard : previous;
    bool new_targets = glide.total == 0;
    std::size_t i = 0;
    visit_gliding_effect_settings(next, [&](const float& x) { new_targets = new_targets || !same(x, glide.to[i++]); });
    if (new_targets) {
        bool changed = false;
        i = 0;
        visit_gliding_effect_settings(standing, [&](const float& x) { glide.from[i++] = x; });
        i = 0;
        visit_gliding_effect_settings(next, [&](const float& x) {
            glide.to[i] = x;
            changed = changed || !same(glide.from[i], x);
            ++i;
        });
        glide.done = 0;
        glide.total = changed ? setting_ramp_frames(sample_rate) : 0;
    }
    for (std::size_t k = 0; k < read_time_settings.size(); ++k) {
        const ReadTimeSetting& t = read_time_settings[k];
        SettingRamp& r = glide.read_times[k];
        if (!r.running()) r.to = standing.*t.field;
        if (same(next.*t.field, r.to)) continue;
        r.retarget(next.*t.field, read_time_frames(r.value(), next.*t.field, t.seconds_per_unit, sample_rate));
    }
    // The switches and counts at once; the gliding settings from where they stand.
    glide.heard = next;
    std::array<float, gliding_effect_setting_count> now{};
    i = 0;
    visit_gliding_effect_settings(standing, [&](const float& x) { now[i++] = x; });
    i = 0;
    visit_gliding_effect_settings(glide.heard, [&](float& x) { x = now[i++]; });
    for (std::size_t k = 0; k < read_time_settings.size(); ++k)
        glide.heard.*read_time_settings[k].field = glide.read_times[k].value();
}

// Runs the chain over the block: on `settings` in one go when no glide runs, else a frame at a
// time while the glide lasts and the rest of the block in one go.
inline void process_effects_gliding(EffectGlide& glide, EffectChain& chain, std::span<float> left,
                                    std::span<float> right, const EffectSettings& settings) noexcept {
    glide.started = true;
    const std::size_t n = std::min(left.size(), right.size());
    std::size_t i = 0;
    while (i < n && glide.running()) {
        if (glide.total != 0) {
            const bool last = ++glide.done >= glide.total;
            const float shape = setting_ramp_shape(glide.done, glide.total);
            std::size_t k = 0;
            visit_gliding_effect_settings(glide.heard, [&](float& x) {
                x = last ? glide.to[k] : glide.from[k] + (glide.to[k] - glide.from[k]) * shape;
                ++k;
            });
            if (last) glide.total = 0;
        }
        for (std::size_t k = 0; k < read_time_settings.size(); ++k) {
            SettingRamp& r = glide.read_times[k];
            if (r.running()) glide.heard.*read_time_settings[k].field = r.next();
        }
        process_effects(chain, left.subspan(i, 1), right.subspan(i, 1), glide.heard);
        ++i;
    }
    if (i < n) process_effects(chain, left.subspan(i, n - i), right.subspan(i, n - i), settings);
}

}  // namespace tamberline::engine
