/*
 * Builds a layer, swaps its configuration under sounding voices, and moves voices between the
 * pool, the release tails and the spare list. Voices stay put in voice_storage and only their
 * indexes travel, so code that takes an index out of one list must hand it to another, or that
 * storage is lost or used twice. In apply_patch the order matters: whatever depends on the old
 * sound is compared, measured or copied before the new settings reach the voices.
 */
#include "engine/core/layer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/sound_switches.hpp"
#include "engine/core/switch_fade.hpp"
#include "engine/core/voice_setting_glide.hpp"
#include "engine/tables/sine_table.hpp"

namespace tamberline::engine {

namespace {

std::size_t polyphony_of(const EngineConfig& config) {
    // Clamped in 64 bits before narrowing: 0 gives 1 voice and 40 gives 16, so the pool is never
    // empty or larger than its capacity.
    return std::clamp<std::uint64_t>(config.polyphony, 1, max_polyphony);
}

void resize_pool(Layer& layer, std::size_t n) {
    const std::size_t old = layer.voices.size();
    if (n == old) return;
    if (n > old) {
        for (std::size_t s = old; s < n; ++s) layer.voices.push_back(no_voice);
        return;
    }
    // A shrink fades the voices beyond the new size out, without a release tail; with no room
    // left for that they stop at once.
    for (std::size_t s = n; s < old; ++s) {
        const std::uint8_t i = layer.voices[s];
        if (i == no_voice) continue;
        const float level = sounding_level(layer.voice_storage[i], layer.config.master_level);
        if (!fade_out_voice(layer, i, level)) layer.spare_voices.push_back(i);
    }
    layer.voices.resize(n);
    // Keys mapped to the removed slots and a steal cursor beyond the end would otherwise point
    // outside the pool; a cursor at 12 goes back to 0 when the pool shrinks to 8.
    layer.note_map.erase_slots_from(n);
    if (layer.steal_cursor >= n) layer.steal_cursor = 0;
}

// A configuration dropped on the audio thread must not free a wavetable there.
void retire_config_tables(EngineConfig& config, RetiredTables& retired) {
    for (auto& osc : config.oscillators) retired.retire(osc.table);
}

}  // namespace

Layer new_layer(EngineConfig config) {
    const float sr = config.sample_rate;
    Layer layer;
    layer.effects = new_effect_chain(sr, config.seed_from_clock ? draw_effect_start_phases(config.clock_in_start_phases)
                                                                : EffectStartPhases{});
    layer.particle = new_particle_cloud(config.particle, sr);
    layer.arp = new_arpeggiator(config.arp, sr);
    sine_table();
    layer.tables = basic_tables_for_rate(sr);
    // Reserving the full count keeps the vector from reallocating, so pointers handed out by
    // slot_voice stay valid for the layer's life.
    layer.voice_storage.reserve(voice_storage_count);
    for (std::size_t i = 0; i < voice_storage_count; ++i) {
        layer.voice_storage.emplace_back(sr);
        // Pushed in descending order, 47 down to 0, because take_spare_voice takes from the back:
        // storage 0 is used first.
        layer.spare_voices.push_back(static_cast<std::uint8_t>(voice_storage_count - 1 - i));
    }
    resize_pool(layer, polyphony_of(config));
    layer.config = std::move(config);
    return layer;
}

void apply_patch(Layer& layer, EngineConfig& config) {
    const bool switched = switches_sound(layer.config, config);
    // Runs while the layer still holds the old configuration, since the voices cut by a shrink
    // fade from their level under the old master level.
    resize_pool(layer, polyphony_of(config));
    std::swap(layer.config, config);
    EngineConfig& now = layer.config;

    // The player's hands stay where they are: controllers, wheel and pressure carry over, the
    // wheel rescaled to the new bend range.
    now.controllers = config.controllers;
    // Recomputed from the wheel position, as the carried-over bend was scaled by the old range: a
    // wheel at 0.5 with a new range of 12 bends by 6. A negative range counts as 0.
    now.controllers.pitch_bend = std::max(now.bend_range, 0.0f) * layer.wheel_position;

    if (std::fabs(now.sample_rate - config.sample_rate) > 0.5f) layer.tables = basic_tables_for_rate(now.sample_rate);
    apply_particle_settings(layer.particle, now.particle);
    // After the swap `config` is the old configuration, so this glides from the old effect
    // settings to the new.
    retarget_effect_glide(layer.effects_glide, config.effects, now.effects, now.sample_rate);

    const VoiceSnapshot snapshot = voice_snapshot(now, layer.tables);
    for (std::size_t s = 0; s < layer.voices.size(); ++s)
        if (Voice* v = slot_voice(layer, s)) {
            // Both the captured settings and the fading copy must be taken before refresh_voice
            // overwrites the voice.
            SmoothedSettings before;
            capture_smoothed_settings(*v, before);
            const bool faded = switched && fade_out_copy(layer, *v, sounding_level(*v, config.master_level));
            refresh_voice(*v, snapshot, layer.retired);
            // A voice fading in plays the new sound as it is; the copy holds the old one.
            if (faded) {
                fade_in(*v, now.master_level);
            } else {
                start_setting_ramps(*v, before);
            }
        }
}

void set_patch_all(std::vector<Layer>& layers, EngineConfig& config) {
    if (layers.empty()) return;
    // The first layer comes last because its swap leaves the old configuration in `config`, which
    // the others still need to copy from.
    for (std::size_t i = 1; i < layers.size(); ++i) {
        EngineConfig copy = config;
        apply_patch(layers[i], copy);
        // The tables are retired before `copy` goes out of scope, so its destructor is not the one
        // to free them.
        retire_config_tables(copy, layers[i].retired);
    }
    apply_patch(layers[0], config);
}

Voice* slot_voice(Layer& layer, std::size_t slot) {
    const std::uint8_t i = layer.voices[slot];
    return i == no_voice ? nullptr : &layer.voice_storage[i];
}

const Voice* slot_voice(const Layer& layer, std::size_t slot) {
    const std::uint8_t i = layer.voices[slot];
    return i == no_voice ? nullptr : &layer.voice_storage[i];
}

// The caller must take the index out of its pool slot itself; left there, the same voice would be
// rendered twice.
void push_release_tail(Layer& layer, std::uint8_t storage) {
    if (layer.release_tails.size() >= release_tail_capacity) {
        layer.spare_voices.push_back(layer.release_tails[0]);
        layer.release_tails.erase(0);
    }
    layer.release_tails.push_back(storage);
}

void free_slot(Layer& layer, std::size_t slot) {
    if (layer.voices[slot] != no_voice) layer.spare_voices.push_back(layer.voices[slot]);
    layer.voices[slot] = no_voice;
    layer.note_map.erase_slot(slot);
}

std::uint8_t take_spare_voice(Layer& layer) {
    // There is no check for an empty list, so callers rely on the storage count covering the pool,
    // tails and fades when full.
    const std::uint8_t i = layer.spare_voices.back();
    layer.spare_voices.pop_back();
    return i;
}

void share_controllers(Layer& layer) {
    for (std::size_t s = 0; s < layer.voices.size(); ++s)
        if (Voice* v = slot_voice(layer, s)) v->controllers = layer.config.controllers;
    for (auto i : layer.release_tails) layer.voice_storage[i].controllers = layer.config.controllers;
}

}  // namespace tamberline::engine
