/*
 * Routes key presses, key releases and controller changes into a layer. Presses go through
 * key_down, which feeds the patterns or starts a voice; releases follow the matching route back,
 * with a detour in mono mode to a key still held. The note map links keys to voice slots, and the
 * mono stack holds the pressed keys in order. Controller setters write the layer's controller
 * block first and then call share_controllers.
 */
#include "engine/core/note_handling.hpp"

#include <algorithm>

#include "engine/numeric/safe_math.hpp"
#include "engine/core/voice_allocation.hpp"
#include "engine/core/voice_setting_glide.hpp"

namespace tamberline::engine {

namespace {

bool patterns_on(const Layer& layer) { return layer.config.arp.enabled || layer.config.sequencer.enabled; }

// With patterns on, velocity, channel and unison_mode are not used: only the note reaches the
// arpeggiator and sequencer.
void key_down(Layer& layer, std::uint8_t note, float velocity, std::uint8_t channel, bool unison_mode) {
    if (patterns_on(layer)) {
        // The key feeds the arpeggiator and the sequencer; they start the voices.
        arp_press(layer.arp, note);
        sequencer_press(layer.seq, note);
        return;
    }
    if (layer.config.mono) {
        // Removing the note first keeps each key in the stack once, with the latest press at the
        // back.
        layer.mono_stack.erase_if([note](std::uint8_t n) { return n == note; });
        layer.mono_stack.push_back(note);
    }
    start_voice(layer, note, velocity, channel, unison_mode);
}

// Mono: releasing the sounding key glides back to the most recent key still held.
bool return_to_held_key(Layer& layer, std::uint8_t note) {
    // The key leaves the stack even when this returns false, so a released key cannot be glided
    // back to later. False tells release_note to end the note's voices itself.
    layer.mono_stack.erase_if([note](std::uint8_t n) { return n == note; });
    if (layer.mono_stack.empty()) return false;
    const std::uint8_t held = layer.mono_stack.back();
    for (std::size_t s = 0; s < layer.voices.size(); ++s) {
        Voice* v = slot_voice(layer, s);
        if (!v || !voice_sounding(*v)) continue;
        // The first sounding slot decides. With 60 and then 64 held, releasing 64 retunes its
        // voice to 60; releasing 60 instead leaves the voice on 64 alone.
        if (v->note != note) return false;
        const float pitch = note_pitch(layer.config, held);
        retune_voice(*v, held, pitch, layer.config.glide);
        settle_pitch_ramps(*v);
        // The slot's old key goes before the new one is added, so the slot keeps a single key and
        // a later release of the held note finds this voice.
        layer.note_map.erase_slot(s);
        layer.note_map.insert(note_key(held, 0, false), s);
        layer.last_pitch = pitch;
        return true;
    }
    return false;
}

// Release tails are no longer reached through the slots, so they are visited by their indices into
// voice_storage.
template <class Fn>
void for_each_voice_and_tail(Layer& layer, Fn fn) {
    for (std::size_t s = 0; s < layer.voices.size(); ++s)
        if (Voice* v = slot_voice(layer, s)) fn(*v);
    for (auto i : layer.release_tails) fn(layer.voice_storage[i]);
}

}  // namespace

void release_voices_of_note(Layer& layer, std::uint8_t note) {
    // The low byte of a key is the note, so one note held on several channels releases all its
    // voices. The loop leaves the entries in the map.
    for (const auto& e : layer.note_map)
        if ((e.key & 0xFF) == note)
            if (Voice* v = slot_voice(layer, e.slot)) release_voice(*v);
}

void press_note(Layer& layer, std::uint8_t note, float velocity) {
    key_down(layer, note, safe_clamp(velocity, 0.0f, 1.0f), 0, false);
}

void press_channel_note(Layer& layer, std::uint8_t note, float velocity, std::uint8_t channel, bool unison_mode) {
    key_down(layer, note, velocity, channel, unison_mode);
}

void release_note(Layer& layer, std::uint8_t note) {
    if (patterns_on(layer)) {
        arp_release(layer.arp, note);
        sequencer_release(layer.seq, note);
        return;
    }
    if (layer.config.mono && !layer.mono_stack.empty() && return_to_held_key(layer, note)) return;
    release_voices_of_note(layer, note);
}

void release_channel_note(std::vector<Layer>& layers, std::uint8_t note, std::uint8_t channel, bool unison_mode) {
    for (Layer& layer : layers) {
        // Without unison mode keys carry no channel, and patterns take only notes, so both cases
        // release by note alone. Otherwise the exact key is looked up: note 60 on channel 2 is
        // 0x23C, which leaves note 60 on other channels sounding.
        if (!unison_mode || patterns_on(layer)) {
            release_note(layer, note);
            continue;
        }
        if (auto s = layer.note_map.find(note_key(note, channel, true)))
            if (Voice* v = slot_voice(layer, *s)) release_voice(*v);
    }
}

void apply_channel_expression(std::vector<Layer>& layers, std::uint8_t channel, std::optional<float> bend,
                              std::optional<float> timbre) {
    const std::uint8_t c = channel & 15;
    const bool has_timbre = timbre.has_value();
    const float raw = has_timbre ? safe_clamp(*timbre, 0.0f, 1.0f) : 0.0f;
    for (Layer& layer : layers) {
        // The range belongs to each layer, so the same bend can differ between layers: 0.5 gives
        // 24 semitones with a range of 48 and 1 with a range of 2. A negative range counts as 0.
        const float bend_semitones = std::max(layer.config.bend_range, 0.0f) * safe_clamp(bend.value_or(0.0f), -1.0f, 1.0f);
        for_each_voice_and_tail(layer, [&](Voice& v) {
            if (v.channel != c) return;
            if (bend) v.mpe_bend = bend_semitones;
            if (has_timbre) v.mpe_timbre_raw = raw;
            // Maps 0..1 to -1..1, so 0.75 becomes 0.5. It runs even without a new timbre, from the
            // raw value the voice already holds.
            v.mpe_timbre = (v.mpe_timbre_raw - 0.5f) * 2.0f;
        });
    }
}

void set_controller(Layer& layer, std::uint8_t controller, float value) {
    ControllerBlock& c = layer.config.controllers;
    // The mask keeps the index within 0..127. Controllers 1, 64 and 11 are also copied to fields
    // of their own, so both places must stay in step.
    c.cc[controller & 127] = value;
    if (controller == 1) c.mod_wheel = value;
    else if (controller == 64) c.sustain = value;
    else if (controller == 11) c.expression = value;
    share_controllers(layer);
}

void set_pitch_wheel(Layer& layer, float bend) {
    layer.wheel_position = safe_clamp(bend, -1.0f, 1.0f);
    layer.config.controllers.pitch_bend = std::max(layer.config.bend_range, 0.0f) * layer.wheel_position;
    share_controllers(layer);
}

void set_channel_pressure(Layer& layer, float pressure) {
    layer.config.controllers.channel_pressure = safe_clamp(pressure, 0.0f, 1.0f);
    share_controllers(layer);
}

void set_poly_pressure(Layer& layer, std::uint8_t note, float pressure) {
    for (const auto& e : layer.note_map)
        if ((e.key & 0xFF) == note)
            if (Voice* v = slot_voice(layer, e.slot)) v->poly_pressure = safe_clamp(pressure, 0.0f, 1.0f);
}

// Pattern state and pending events are cleared along with the held notes, so no key remains held
// in the layer. Voices are found by slot, not through the note map, so one without a key is
// released as well.
void release_all(Layer& layer) {
    arp_clear(layer.arp);
    layer.seq.key_held = false;
    layer.seq.transport = false;
    layer.pending_events.clear();
    layer.mono_stack.clear();
    layer.gated_notes.clear();
    for (std::size_t s = 0; s < layer.voices.size(); ++s)
        if (Voice* v = slot_voice(layer, s)) release_voice(*v);
    layer.note_map.clear();
}

void set_transport(Layer& layer, bool play) { sequencer_transport(layer.seq, play); }

}  // namespace tamberline::engine
