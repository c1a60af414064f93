/*
 * Renders the layers into one stereo block and spreads host events over them. render_block clears
 * the buffers, has each layer render in turn, then takes the sum through the DC blockers with the
 * master gain, the final gain and the limiter, which also yields the peaks. Plain note-ons are
 * routed by the layer mode, while note-offs go to all the layers. The pedal state lives here
 * rather than in the layers, so a note-off under a lowered pedal reaches no layer until
 * sustain_pedal lifts it.
 */
#include "engine/core/engine.hpp"

#include <algorithm>
#include <cmath>

#include "engine/numeric/denormals.hpp"
#include "engine/numeric/finite_guard.hpp"
#include "engine/core/layer.hpp"
#include "engine/core/layer_render.hpp"
#include "engine/core/note_handling.hpp"
#include "engine/numeric/safe_math.hpp"

namespace tamberline::engine {

// Defined here because the header only declares Layer, and destroying or moving a vector of layers
// needs the complete type.
Engine::Engine() = default;
Engine::~Engine() = default;
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;

namespace {

constexpr float rate_without_layers = 44100.0f;

// Layers that receive a note-on under the layer mode.
template <class Fn>
void for_note_on_layers(Engine& engine, std::uint8_t note, Fn fn) {
    auto& layers = engine.layers;
    switch (engine.layer_mode.kind) {
        case LayerModeKind::single:
            if (!layers.empty()) fn(layers[0]);
            break;
        case LayerModeKind::split:
            // With split_key 60, note 59 goes to the first layer and note 60 to the second. With a
            // single layer, notes from the split key up start nothing.
            if (note < engine.layer_mode.split_key) {
                if (!layers.empty()) fn(layers[0]);
            } else if (layers.size() >= 2) {
                fn(layers[1]);
            }
            break;
        case LayerModeKind::layered:
            for (Layer& layer : layers) fn(layer);
            break;
    }
}

// A key struck again under the pedal is held by the finger once more, so its earlier note-off must
// not end it when the pedal lifts.
void forget_pedal_note(Engine& engine, std::uint8_t note) {
    engine.pedal_held_notes.erase_if([note](std::uint8_t n) { return n == note; });
}

void hold_on_pedal(Engine& engine, std::uint8_t note) {
    // One entry per note keeps the list within its 128 places for notes 0..127, however often a
    // key is repeated under the pedal.
    if (!engine.pedal_held_notes.contains(note)) engine.pedal_held_notes.push_back(note);
}

}  // namespace

Engine new_engine(std::vector<Layer> layers) {
    Engine engine;
    engine.layers = std::move(layers);
    // Read only after the layers have moved in; before that the engine has none and would report
    // the fallback rate.
    const float sr = engine_sample_rate(engine);
    engine.master_limiter = new_master_limiter(sr);
    engine.dc_left.coeff = engine.dc_right.coeff = dc_pole(sr);
    return engine;
}

Engine new_engine(EngineConfig config) {
    std::vector<Layer> layers;
    layers.push_back(new_layer(std::move(config)));
    return new_engine(std::move(layers));
}

float engine_sample_rate(const Engine& engine) {
    return engine.layers.empty() ? rate_without_layers : engine.layers[0].config.sample_rate;
}

std::pair<float, float> render_block(Engine& engine, std::span<float> left, std::span<float> right) {
    // Stays in force until the function returns, so it covers the layers, the DC blockers and the
    // limiter.
    const ScopedFlushToZero flush_to_zero;
    // Both buffers are cleared in full before being cut to their common length, so the excess of a
    // longer one comes back silent rather than stale.
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    const std::size_t n = std::min(left.size(), right.size());
    left = left.first(n);
    right = right.first(n);

    for (Layer& layer : engine.layers) render_layer(layer, left, right);

    // Nothing that is not finite reaches the DC blocker and the limiter, whose state would keep it.
    clear_non_finite(left);
    clear_non_finite(right);
    dc_block(engine.dc_left, left, engine.master_gain);
    dc_block(engine.dc_right, right, engine.master_gain);

    // The final gain is applied in one place only. While the ramp runs it is multiplied in sample
    // by sample here and the limiter gets 1; otherwise a gain of 0.5 would act twice and give
    // 0.25. The ramp is tested once per block, so one that ends midway is still read to the
    // block's end.
    float limiter_gain = engine.final_gain;
    if (engine.final_gain_ramp.running()) {
        for (std::size_t i = 0; i < n; ++i) {
            const float g = engine.final_gain_ramp.next();
            left[i] *= g;
            right[i] *= g;
        }
        limiter_gain = 1.0f;
    }
    const auto peaks = process_limiter(engine.master_limiter, left, right, limiter_gain);
    engine.peak_left = peaks.first;
    engine.peak_right = peaks.second;
    return peaks;
}

void note_on(Engine& engine, std::uint8_t note, float velocity) {
    forget_pedal_note(engine, note);
    for_note_on_layers(engine, note, [&](Layer& layer) { press_note(layer, note, velocity); });
}

void note_off(Engine& engine, std::uint8_t note) {
    if (engine.pedal_down) {
        hold_on_pedal(engine, note);
        return;
    }
    // The layer mode is not consulted: it may have changed since the note-on, and a note started
    // under the old mode must still end.
    for (Layer& layer : engine.layers) release_note(layer, note);
}

void channel_note_on(Engine& engine, std::uint8_t note, float velocity, std::uint8_t channel, bool unison_mode) {
    forget_pedal_note(engine, note);
    if (engine.layer_mode.kind == LayerModeKind::single) {
        if (!engine.layers.empty()) press_channel_note(engine.layers[0], note, velocity, channel, unison_mode);
        return;
    }
    for (Layer& layer : engine.layers) press_channel_note(layer, note, velocity, channel, unison_mode);
}

void channel_note_off(Engine& engine, std::uint8_t note, std::uint8_t channel, bool unison_mode) {
    if (engine.pedal_down) {
        hold_on_pedal(engine, note);
        return;
    }
    release_channel_note(engine.layers, note, channel, unison_mode);
}

void channel_expression(Engine& engine, std::uint8_t channel, std::optional<float> bend, std::optional<float> timbre) {
    apply_channel_expression(engine.layers, channel, bend, timbre);
}

void sustain_pedal(Engine& engine, bool down) {
    // Going down only sets the flag. Going up releases the waiting notes on every layer, then
    // empties the list so the next lift does not release them again.
    engine.pedal_down = down;
    if (down) return;
    for (auto note : engine.pedal_held_notes)
        for (Layer& layer : engine.layers) release_note(layer, note);
    engine.pedal_held_notes.clear();
}

void all_notes_off(Engine& engine) {
    // The waiting notes are forgotten too, or a later pedal lift would release notes struck since.
    // The pedal itself stays as it was, so coming note-offs still wait if it is down.
    engine.pedal_held_notes.clear();
    for (Layer& layer : engine.layers) release_all(layer);
}

void poly_pressure(Engine& engine, std::uint8_t note, float pressure) {
    for (Layer& layer : engine.layers) set_poly_pressure(layer, note, pressure);
}

void control_change(Engine& engine, std::uint8_t controller, std::uint8_t value) {
    // Scales to 0..1: 127 gives 1.0, 64 gives about 0.504, and 200 is first limited to 127. The
    // controller number is masked instead, so 130 becomes 2 and stays within range.
    const float v = static_cast<float>(std::min<std::uint8_t>(value, 127)) / 127.0f;
    for (Layer& layer : engine.layers) set_controller(layer, controller & 127, v);
}

void pitch_wheel(Engine& engine, float bend) {
    for (Layer& layer : engine.layers) set_pitch_wheel(layer, bend);
}

void channel_pressure(Engine& engine, float pressure) {
    for (Layer& layer : engine.layers) set_channel_pressure(layer, pressure);
}

void seq_transport(Engine& engine, bool play) {
    for (Layer& layer : engine.layers) set_transport(layer, play);
}

void set_config(Engine& engine, EngineConfig& config) { set_patch_all(engine.layers, config); }

void apply_final_gain(Engine& engine, float gain) {
    const float previous = engine.final_gain;
    // Written so that NaN fails the comparison and becomes 0, as negative gains do; 3.0 becomes
    // 2.0.
    engine.final_gain = gain >= 0.0f ? std::min(gain, 2.0f) : 0.0f;
    // Before the first sample the gain simply is the new one; afterwards it glides there.
    if (engine.master_limiter.frames_seen == 0) {
        engine.final_gain_ramp = SettingRamp{engine.final_gain, engine.final_gain, 0, 0};
        return;
    }
    // An idle ramp may not hold the gain in use, so it is given the old one as the point to leave
    // from. A running ramp is left alone and turns towards the new target from where it is.
    if (!engine.final_gain_ramp.running()) engine.final_gain_ramp.to = previous;
    engine.final_gain_ramp.retarget(engine.final_gain, setting_ramp_frames(engine_sample_rate(engine)));
}

// Looks at pool slots only; release tails and switch fades add nothing to the meters.
std::array<float, sound_source_count> collect_osc_meter(const std::vector<Layer>& layers) {
    std::array<float, sound_source_count> out{};
    for (const Layer& layer : layers)
        for (std::size_t s = 0; s < layer.voices.size(); ++s)
            if (const Voice* v = slot_voice(layer, s))
                for (std::size_t k = 0; k < sound_source_count; ++k) out[k] = std::max(out[k], v->meters[k]);
    return out;
}

FixedVector<float, max_polyphony> voice_levels(const Engine& engine) {
    FixedVector<float, max_polyphony> levels;
    if (engine.layers.empty()) return levels;
    const Layer& layer = engine.layers[0];
    for (std::size_t s = 0; s < layer.voices.size(); ++s) {
        const Voice* v = slot_voice(layer, s);
        const Envelope* amp = v ? &v->envs[amplitude_envelope_index] : nullptr;
        // A free slot has no envelope, and the null test comes first so that amp is not read then.
        // Silent slots still push a 0, which keeps entry s matched to slot s. An envelope at 0.8
        // with a fade gain of 0.5 reads 0.4.
        const bool silent = !v || (v->released && envelope_finished(*amp));
        levels.push_back(silent ? 0.0f : safe_clamp(amp->output * v->fade_gain, 0.0f, 1.0f));
    }
    return levels;
}

std::array<std::optional<std::uint8_t>, sequencer_track_count> sequencer_lane_steps(const Engine& engine) {
    std::array<std::optional<std::uint8_t>, sequencer_track_count> steps{};
    if (engine.layers.empty()) return steps;
    const StepSequencer& seq = engine.layers[0].seq;
    for (std::size_t t = 0; t < sequencer_track_count; ++t)
        if (lane_shows_step(seq, t)) steps[t] = seq.lane_display[t].step;
    return steps;
}

bool exchange_retired_tables(Engine& engine, RetiredTables& spare) {
    for (Layer& layer : engine.layers) {
        // One list at most changes hands per call, taken from the earliest layer that has
        // something, so emptying several layers takes several calls, each with an empty spare.
        if (layer.retired.empty()) continue;
        layer.retired.swap(spare);
        return true;
    }
    return false;
}

}  // namespace tamberline::engine
