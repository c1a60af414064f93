#pragma once
// One playable instance of a sound inside the engine: its running configuration, voice pool and
// release tails, note bookkeeping, arpeggiator, step sequencer, particle cloud and effects.
//
// Voice storage. Every voice the layer can sound at once (a full pool plus a full set of release
// tails) is built with its storage when the layer is built. The pool and the tails hold indexes
// into that storage, so stealing, retriggering or dropping a voice moves an index and never a
// voice, and starting a note allocates nothing.
//
// Wavetables. A voice keeps its wavetable references in its storage until the storage plays
// another note; references it lets go of then, and those of a configuration dropped here, go to
// `retired` for the host to free off the audio thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/patterns/arpeggiator.hpp"
#include "engine/tables/basic_wave_tables.hpp"
#include "engine/core/config.hpp"
#include "engine/fx/effect_chain.hpp"
#include "engine/core/effect_setting_glide.hpp"
#include "engine/core/engine.hpp"
#include "engine/numeric/fixed_vector.hpp"
#include "engine/core/note_map.hpp"
#include "engine/patterns/particle_cloud.hpp"
#include "engine/core/retired_tables.hpp"
#include "engine/patterns/step_sequencer.hpp"
#include "engine/voice/voice.hpp"

namespace tamberline::engine {

inline constexpr std::size_t release_tail_capacity = 16;
// Voices fading out of the sound a swap switched away from, one per pool voice.
inline constexpr std::size_t switch_fade_capacity = max_polyphony;
inline constexpr std::size_t voice_storage_count = max_polyphony + release_tail_capacity + switch_fade_capacity;
inline constexpr std::uint8_t no_voice = 255;

// A note started by the arpeggiator or the sequencer, released when `remaining` runs out.
struct GatedNote {
    std::uint8_t note = 0;  // arpeggiator notes may lie above 127
    std::uint64_t remaining = 0;  // frames
};

struct Layer {
    EngineConfig config;  // the running configuration, with the layer's controller state
    EffectChain effects;
    EffectGlide effects_glide;  // effect settings gliding after a configuration swap
    ParticleCloud particle;
    Arpeggiator arp;
    SeqEvents pending_events;
    FixedVector<std::uint8_t, 128> mono_stack;  // keys held in mono mode, oldest first
    FixedVector<GatedNote, 256> gated_notes;    // at most one entry per note
    // The pool: slot s plays voice_storage[voices[s]], or nothing when it is no_voice. Its length
    // is the polyphony.
    FixedVector<std::uint8_t, max_polyphony> voices;
    // Voices taken out of the pool that sound on until finished, oldest first.
    FixedVector<std::uint8_t, release_tail_capacity> release_tails;
    // Copies of voices as they sounded before a swap switched their sound, each fading out while
    // its voice fades in under the new settings (switch_fade.hpp).
    FixedVector<std::uint8_t, switch_fade_capacity> switch_fades;
    std::optional<float> last_pitch;  // glide source
    StepSequencer seq;
    NoteMap note_map;
    SharedBasicWaveTables tables;
    std::size_t steal_cursor = 0;
    float step_mod = 0.0f;  // the modulation value of the sequencer step being started
    float wheel_position = 0.0f;  // the pitch wheel −1..1, so a new bend range rescales the bend

    std::vector<Voice> voice_storage;
    FixedVector<std::uint8_t, voice_storage_count> spare_voices;  // storage neither pool nor tails use
    ArpSteps arp_steps;      // the block's arpeggiator steps
    SeqEvents due_events;    // the block's sequencer notes
    RetiredTables retired{retired_table_capacity};
};

// Builds a layer running `config`, with every buffer sized for its rate. Off the audio thread.
Layer new_layer(EngineConfig config);

// Swaps `config` in: afterwards the layer runs it and `config` holds the layer's previous one.
// The pool follows the new polyphony, sounding voices follow the new settings, and the
// controller state (wheel, controllers, pressure) carries over.
void apply_patch(Layer& layer, EngineConfig& config);

// Applies `config` to every layer; afterwards `config` holds the first layer's previous one.
// The later layers get copies, and their previous configurations are dropped here.
void set_patch_all(std::vector<Layer>& layers, EngineConfig& config);

// The voice of pool slot `slot`, or null when the slot is free.
Voice* slot_voice(Layer& layer, std::size_t slot);
const Voice* slot_voice(const Layer& layer, std::size_t slot);

// Moves the voice in `storage` to the end of the release tails; with the tails full, the oldest
// is dropped first and stops at once.
void push_release_tail(Layer& layer, std::uint8_t storage);

// Empties pool slot `slot` (its voice stops at once) and forgets its keys.
void free_slot(Layer& layer, std::size_t slot);

// A storage index for a new voice; there is always one while the pool and tails keep their sizes.
std::uint8_t take_spare_voice(Layer& layer);

// The same settings for every live voice and release tail: the layer's controller block.
void share_controllers(Layer& layer);

}  // namespace tamberline::engine
