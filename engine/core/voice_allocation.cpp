/*
 * Starts notes on a layer and moves the voices they displace into a short fade. A slot holds an
 * index into voice_storage or no_voice, and note_map leads from a key to its slot, so both must
 * change together. start_voice either retunes a sounding mono voice or frees a slot, builds a
 * voice in spare storage and records it; displaced voices go to the release tails.
 */
#include "engine/core/voice_allocation.hpp"

#include <algorithm>

#include "engine/core/voice_setting_glide.hpp"

namespace tamberline::engine {

namespace {

// Leaves note_map alone, so the caller must drop the slot's key. An empty slot is a no-op.
void evict_slot(Layer& layer, std::size_t slot) {
    const std::uint8_t storage = layer.voices[slot];
    layer.voices[slot] = no_voice;
    if (storage != no_voice) evict_voice(layer, storage);
}

bool slot_available(const Layer& layer, std::size_t slot) {
    const Voice* v = slot_voice(layer, slot);
    return v == nullptr || voice_finished(*v);
}

// Round robin from the cursor: the first available slot, else the one at the cursor is stolen.
std::size_t choose_slot(Layer& layer) {
    const std::size_t n = layer.voices.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t s = (layer.steal_cursor + i) % n;
        if (slot_available(layer, s)) {
            // The cursor moves past the slot taken: with 4 slots, taking slot 3 sets it to 0.
            layer.steal_cursor = s + 1 == n ? 0 : s + 1;
            return s;
        }
    }
    const std::size_t s = layer.steal_cursor % n;
    layer.steal_cursor = (s + 1) % n;
    return s;
}

bool legato(Layer& layer, std::uint16_t key, std::uint8_t note, float pitch) {
    for (std::size_t s = 0; s < layer.voices.size(); ++s) {
        Voice* v = slot_voice(layer, s);
        if (!v || !voice_sounding(*v)) continue;
        retune_voice(*v, note, pitch, layer.config.glide);
        settle_pitch_ramps(*v);
        v->step_mod = layer.step_mod;
        // The old key goes first, or two keys would lead to this slot.
        layer.note_map.erase_slot(s);
        layer.note_map.insert(key, s);
        layer.last_pitch = pitch;
        return true;
    }
    return false;
}

}  // namespace

void evict_voice(Layer& layer, std::uint8_t storage) {
    Voice& v = layer.voice_storage[storage];
    // A voice already fading keeps its fade instead of starting it again.
    if (!(v.fade_step > 0.0f)) {
        // A 4 ms fade: at 48 kHz, 192 samples and a step of 1/192. The floor of 1 prevents
        // division by zero.
        v.fade_step = 1.0f / std::max(0.004f * v.sample_rate, 1.0f);
        v.released = true;
        release_voice(v);
    }
    push_release_tail(layer, storage);
}

void start_voice(Layer& layer, std::uint8_t note, float velocity, std::uint8_t channel, bool unison_mode) {
    const std::uint16_t key = note_key(note, channel, unison_mode);
    const float pitch = note_pitch(layer.config, note);
    if (layer.config.mono) {
        if (legato(layer, key, note, pitch)) return;
        for (std::size_t s = 0; s < layer.voices.size(); ++s) evict_slot(layer, s);
        layer.note_map.clear();
    }
    if (auto s = layer.note_map.find(key)) {
        evict_slot(layer, *s);
        layer.note_map.erase_key(key);
    }
    // choose_slot takes a remainder by the slot count, so it must not be zero.
    if (layer.voices.empty()) return;

    const std::size_t s = choose_slot(layer);
    evict_slot(layer, s);
    layer.note_map.erase_slot(s);
    const std::uint8_t storage = take_spare_voice(layer);
    layer.voice_storage[storage].setting_ramps = {};  // a new note glides from nothing
    build_voice(layer.voice_storage[storage], layer.config, layer.tables, note, velocity, channel, layer.last_pitch,
                layer.step_mod, layer.retired);
    layer.voices[s] = storage;
    layer.note_map.insert(key, s);
    // Set after build_voice, which needs the previous note's pitch.
    layer.last_pitch = pitch;
}

}  // namespace tamberline::engine
