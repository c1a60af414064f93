#pragma once
// Runs a voice's setting ramps: the swap captures the settings before the voice is refreshed and
// starts the ramps from them; the render steps them once per sample.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/core/setting_ramp.hpp"
#include "engine/core/voice_setting_ramps.hpp"
#include "engine/voice/voice.hpp"

namespace tamberline::engine {

// Every smoothed field of the voice, in a fixed order.
// The pitch increments come first, where a legato retune finds them.
template <class V, class Fn>
void visit_smoothed_settings(V& v, Fn&& fn) {
    for (auto& o : v.oscs) fn(o.phase_inc);
    auto& d = v.dfilter_settings;
    fn(d.morph_drive), fn(d.cutoff), fn(d.reso), fn(d.env_amt), fn(d.lfo_amt), fn(d.keytrack), fn(d.level);
    auto& a = v.afilter_settings;
    fn(a.pre_drive), fn(a.cutoff), fn(a.reso), fn(a.env_amt), fn(a.lfo_amt), fn(a.keytrack);
    auto& c = v.vca_settings;
    fn(c.oscs_level), fn(c.vca_level), fn(c.initial_level), fn(c.lfo3_amount), fn(c.velocity_env), fn(c.polyat);
    fn(v.fm_depth), fn(v.ring_depth), fn(v.scan_position), fn(v.analog_amount);
    for (auto& o : v.oscs) {
        fn(o.level), fn(o.pan_left), fn(o.pan_right), fn(o.width), fn(o.feedback), fn(o.keytrack);
        fn(o.initial_level), fn(o.env_level), fn(o.velocity_amount), fn(o.polyat_amount);
    }
    for (auto& n : v.noise_settings) {
        fn(n.level), fn(n.pan), fn(n.initial_level), fn(n.env_level), fn(n.velocity), fn(n.polyat);
    }
    for (auto& l : v.lfo_levels) fn(l);
    fn(v.pan);
    // A slot's kind never changes, so only the slots of a kind visit its source's settings.
    for (std::size_t i = 0; i < oscillator_count; ++i) {
        if (source_kind_for_slot(i) == source_kind_super_stack) {
            auto& stack = v.oscs[i].source.stack;
            fn(stack.detune);
            for (auto& g : stack.copy_left) fn(g);
            for (auto& g : stack.copy_right) fn(g);
        } else if (source_kind_for_slot(i) == source_kind_fm) {
            auto& fm = v.oscs[i].source.fm;
            fn(fm.feedback);
            for (auto& op : fm.ops) fn(op.ratio), fn(op.detune_factor), fn(op.level);
        }
    }
}

using SmoothedSettings = std::array<float, smoothed_voice_setting_capacity>;

inline void capture_smoothed_settings(const Voice& voice, SmoothedSettings& out) {
    std::size_t i = 0;
    visit_smoothed_settings(voice, [&](const float& x) { out[i++] = x; });
}

// After the voice took its new settings: each changed one goes back to where it stood and glides
// to the new value. A swap that changes nothing starts nothing and leaves running ramps as they run.
inline void start_setting_ramps(Voice& voice, const SmoothedSettings& before) {
    VoiceSettingRamps& r = voice.setting_ramps;
    bool same_targets = r.total != 0;
    std::size_t i = 0;
    visit_smoothed_settings(voice, [&](const float& x) {
        same_targets = same_targets && std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(r.to[i]);
        ++i;
    });
    if (same_targets) {
        i = 0;
        visit_smoothed_settings(voice, [&](float& x) { x = before[i++]; });
        return;
    }
    bool changed = false;
    i = 0;
    visit_smoothed_settings(voice, [&](float& x) {
        r.from[i] = before[i];
        r.to[i] = x;
        changed = changed || before[i] != x;
        x = before[i];
        ++i;
    });
    r.done = 0;
    r.total = changed ? setting_ramp_frames(voice.sample_rate) : 0;
    if (!changed) {
        std::size_t k = 0;
        visit_smoothed_settings(voice, [&](float& x) { x = r.to[k++]; });
    }
}

// A legato retune sets new pitch increments: they stand, and no running ramp takes them back.
inline void settle_pitch_ramps(Voice& voice) {
    VoiceSettingRamps& r = voice.setting_ramps;
    for (std::size_t i = 0; i < oscillator_count; ++i) r.from[i] = r.to[i] = voice.oscs[i].phase_inc;
}

// One sample: moves the running ramps on and returns the output level to render the frame with,
// gliding when the layer's level changed. Idle ramps leave every bit as it was.
inline float step_setting_ramps(Voice& voice, float level) {
    VoiceSettingRamps& r = voice.setting_ramps;
    if (!r.level_known) {
        r.level = SettingRamp{level, level, 0, 0};
        r.level_known = true;
    }
    if (level != r.level.to) r.level.retarget(level, setting_ramp_frames(voice.sample_rate));
    const float frame_level = r.level.running() ? r.level.next() : level;
    if (r.total == 0) return frame_level;
    const bool last = ++r.done >= r.total;
    const float shape = setting_ramp_shape(r.done, r.total);
    std::size_t i = 0;
    visit_smoothed_settings(voice, [&](float& x) {
        x = last ? r.to[i] : r.from[i] + (r.to[i] - r.from[i]) * shape;
        ++i;
    });
    if (last) r.total = 0;
    // FM operators keep their phase increments while the pitch holds; gliding ratios and detunes
    // must be seen, so the next sample works them out again.
    for (std::size_t k = 0; k < oscillator_count; ++k)
        if (source_kind_for_slot(k) == source_kind_fm)
            voice.oscs[k].source.fm.increment_frequency = std::numeric_limits<float>::quiet_NaN();
    return frame_level;
}

}  // namespace tamberline::engine
