#pragma once
// A swap that switches a sounding voice's sound (a wave, an oscillator on or off, a filter type
// or bypass, a new patch: sound_switches.hpp) cross-fades instead of stepping. A copy of the
// voice as it stood keeps playing the old settings and fades out, while the voice itself takes
// the new settings and fades in, both along the setting ramps' quintic smoothstep, so that
// their gains always add up to the level. The copies live in storage of the layer's own and
// are rendered at level 0, which their level ramps run down to; nothing allocates.
#include <cstdint>
#include <span>

namespace tamberline::engine {

struct Layer;
struct Voice;

inline constexpr float switch_fade_seconds = 0.005f;

// The cross-fade's length in samples at a rate, at least one.
std::uint32_t switch_fade_frames(float sample_rate);

// The level `voice` sounds at now, or `level` when it has not rendered yet.
float sounding_level(const Voice& voice, float level);

// Starts a copy of `voice` fading out from `level`; false when the layer has no room left for
// one (the voice then steps to its new sound).
bool fade_out_copy(Layer& layer, const Voice& voice, float level);

// Moves the voice in `storage`, no longer in the pool, to the fading voices; false when there
// is no room (the caller stops it at once).
bool fade_out_voice(Layer& layer, std::uint8_t storage, float level);

// The voice, refreshed to the new settings, fades in to `level`, the level it is rendered with;
// its settings stand at their new values rather than glide.
void fade_in(Voice& voice, float level);

// Adds the fading copies' next frames into the block and lets go of those that have faded out.
void render_switch_fades(Layer& layer, std::span<float> left, std::span<float> right);

}  // namespace tamberline::engine
