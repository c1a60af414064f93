/*
 * Applies one event to the engine by visiting the variant and calling the engine function for its
 * kind. Most kinds just forward their fields. A new configuration is different: it is swapped with
 * the running one, and the old one travels back through the control channel so that it is normally
 * freed on another thread.
 */
#include "audio/apply_engine_event.hpp"

#include <type_traits>

namespace tamberline::audio {

namespace {

void swap_in_config(engine::Engine& engine, const CallbackControlSender& control_tx, SetConfig& event) {
    // An event without a configuration leaves the engine as it is; the next line would otherwise
    // dereference null.
    if (!event.config) return;
    engine::set_config(engine, *event.config);  // the record now holds the one it replaced
    // Ownership moves out of the event, so destroying the event later on the callback's thread has
    // no configuration left to free.
    ReturnedItem replaced = std::move(event.config);
    control_tx.send(replaced);  // on failure `replaced` frees it here: the thread that would is gone
}

}  // namespace

// The event is taken by reference to non-const because a configuration event is emptied while it
// is applied.
void apply_engine_event(engine::Engine& engine, const CallbackControlSender& control_tx, EngineEvent& event) {
    std::visit(
        [&](auto& e) {
            using Kind = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<Kind, NoteOn>) {
                engine::note_on(engine, e.note, e.velocity);
            } else if constexpr (std::is_same_v<Kind, NoteOff>) {
                engine::note_off(engine, e.note);
            } else if constexpr (std::is_same_v<Kind, AllNotesOff>) {
                engine::all_notes_off(engine);
            } else if constexpr (std::is_same_v<Kind, SustainPedal>) {
                engine::sustain_pedal(engine, e.down);
            } else if constexpr (std::is_same_v<Kind, PolyPressure>) {
                engine::poly_pressure(engine, e.note, e.pressure);
            } else if constexpr (std::is_same_v<Kind, ChannelNoteOff>) {
                engine::channel_note_off(engine, e.note, e.channel, e.unison);
            } else if constexpr (std::is_same_v<Kind, ChannelNoteOn>) {
                engine::channel_note_on(engine, e.note, e.velocity, e.channel, e.unison);
            } else if constexpr (std::is_same_v<Kind, ChannelExpression>) {
                engine::channel_expression(engine, e.channel, e.bend, e.timbre);
            } else if constexpr (std::is_same_v<Kind, ControlChange>) {
                // A malformed MIDI byte has no controller slot; it must not land on another one.
                if (e.controller < 128) engine::control_change(engine, e.controller, e.value);
            } else if constexpr (std::is_same_v<Kind, PitchWheel>) {
                engine::pitch_wheel(engine, e.bend);
            } else if constexpr (std::is_same_v<Kind, ChannelPressure>) {
                engine::channel_pressure(engine, e.pressure);
            } else if constexpr (std::is_same_v<Kind, SetConfig>) {
                swap_in_config(engine, control_tx, e);
            } else if constexpr (std::is_same_v<Kind, SetFinalGain>) {
                engine::apply_final_gain(engine, e.gain);
            } else {
                // Makes the last branch explicit: an event kind added to the variant without a
                // branch of its own stops the build here instead of being treated as transport.
                static_assert(std::is_same_v<Kind, SeqTransport>);
                engine::seq_transport(engine, e.play);
            }
        },
        event);
}

}  // namespace tamberline::audio
