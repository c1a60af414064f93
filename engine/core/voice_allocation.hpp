#pragma once
// Where a new note sounds: the slot search of the voice pool, stealing, and the mono legato.
// A voice taken out of the pool is never cut off: it fades out over 4 ms in the release tails.
#include <cstdint>

#include "engine/core/layer.hpp"

namespace tamberline::engine {

// Starts a voice for the note (in mono mode, retunes the sounding one instead).
void start_voice(Layer& layer, std::uint8_t note, float velocity, std::uint8_t channel, bool unison_mode);

// Takes the voice in `storage` out of the pool into the release tails with a 4 ms fade.
void evict_voice(Layer& layer, std::uint8_t storage);

// A steal fade that has run out.
inline bool fade_ended(const Voice& voice) { return voice.fade_step > 0.0f && voice.fade_gain <= 0.0f; }

// A voice mono legato may move to another key: still held and not faded out.
inline bool voice_sounding(const Voice& voice) { return !voice.released && !fade_ended(voice); }

}  // namespace tamberline::engine
