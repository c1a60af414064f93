#pragma once
// The one message type by which anything outside the device callback changes the running engine.
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "engine/core/config.hpp"

namespace tamberline::audio {

struct NoteOn { std::uint8_t note; float velocity; };
struct NoteOff { std::uint8_t note; };
struct AllNotesOff {};
struct SustainPedal { bool down; };
struct PolyPressure { std::uint8_t note; float pressure; };
struct ChannelNoteOff { std::uint8_t note; std::uint8_t channel; bool unison; };
struct ChannelNoteOn { std::uint8_t note; float velocity; std::uint8_t channel; bool unison; };
struct ChannelExpression { std::optional<float> bend; std::optional<float> timbre; std::uint8_t channel; };
struct ControlChange { std::uint8_t controller; std::uint8_t value; };
struct PitchWheel { float bend; };
struct ChannelPressure { float pressure; };
// Owns its configuration; the callback sends the replaced one back for freeing off the audio thread.
struct SetConfig { std::unique_ptr<engine::EngineConfig> config; };
struct SetFinalGain { float gain; };
struct SeqTransport { bool play; };

using EngineEvent = std::variant<NoteOn, NoteOff, AllNotesOff, SustainPedal, PolyPressure, ChannelNoteOff,
                                 ChannelNoteOn, ChannelExpression, ControlChange, PitchWheel, ChannelPressure,
                                 SetConfig, SetFinalGain, SeqTransport>;

}  // namespace tamberline::audio
