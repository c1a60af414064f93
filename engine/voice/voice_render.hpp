#pragma once
// Renders one voice sample by sample: envelopes and LFOs, the modulation matrix, filter and
// amplifier control, the oscillators, noise, ring modulator and analog stage, both filters,
// and the amplifier with the steal fade. Allocates nothing, takes no lock.
#include <span>

namespace tamberline::engine {

struct Voice;

// Adds the voice's next left.size() frames into `left` and `right` (right at least as long).
// `level` is the layer's output level. Ends early, leaving the rest of the block untouched, when
// a steal fade runs out.
void render_voice(Voice& voice, std::span<float> left, std::span<float> right, float level);

// The same for several voices, added in their order, with each voice's output guarded as it is
// added: samples of the sum that are not finite become 0 and the voice's entry of `bad` is set
// (false entries are left as they are). Renders as one voice after the other would, a few voices
// at a time so that their ladder filters share vector lanes.
void render_voices_guarded(std::span<Voice* const> voices, std::span<float> left, std::span<float> right, float level,
                           std::span<bool> bad);

}  // namespace tamberline::engine
