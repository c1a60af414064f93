#pragma once
// How a host plays a layer: keys go to the arpeggiator and sequencer when either is on, to the
// mono note stack in mono mode, or straight to a voice; a key release finds the voices it ends.
// Controllers, pressure and expression reach the sounding voices at once.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/layer.hpp"

namespace tamberline::engine {

// Velocity clamped to 0..1.
void press_note(Layer& layer, std::uint8_t note, float velocity);
// Velocity passed on unchanged; `channel` and `unison_mode` decide the note's key.
void press_channel_note(Layer& layer, std::uint8_t note, float velocity, std::uint8_t channel, bool unison_mode);
void release_note(Layer& layer, std::uint8_t note);
void release_channel_note(std::vector<Layer>& layers, std::uint8_t note, std::uint8_t channel, bool unison_mode);
void apply_channel_expression(std::vector<Layer>& layers, std::uint8_t channel, std::optional<float> bend,
                              std::optional<float> timbre);

// Controller `controller` 0..127 at `value` 0..1.
void set_controller(Layer& layer, std::uint8_t controller, float value);
void set_pitch_wheel(Layer& layer, float bend);
void set_channel_pressure(Layer& layer, float pressure);
void set_poly_pressure(Layer& layer, std::uint8_t note, float pressure);
void release_all(Layer& layer);
void set_transport(Layer& layer, bool play);

// Releases every pool voice whose key has `note` in its low byte, whatever its channel.
void release_voices_of_note(Layer& layer, std::uint8_t note);

}  // namespace tamberline::engine
