#pragma once
// Which settings of a swap a sounding voice cannot glide to: waves, kinds, modes, filter types
// and bypasses, envelopes, LFO shapes, modulation routes. When one of them changes, the voice
// cross-fades from its old sound to its new one instead of stepping.
#include "engine/core/config.hpp"

namespace tamberline::engine {

// Whether a voice playing `before` sounds a switch when it moves to `after`; settings that
// glide (levels, cutoffs, pitches, pans and the like) do not count.
bool switches_sound(const EngineConfig& before, const EngineConfig& after);

}  // namespace tamberline::engine
