/*
 * Takes one raw MIDI message, checks its form and its channel, and posts the matching engine
 * events; notes and changed sounds are also reported to the page. on_midi_message is the entry
 * point, and controller messages go on from there to handle_midi_cc, which can edit the shared
 * parameters and post a new configuration. The MPE and channel settings are read from the shared
 * parameters under their lock for each message, so a change to them takes effect without reopening
 * the port.
 */
#include "audio/midi_translation.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include "audio/midi_cc_map.hpp"
#include "host/config_builder_parts.hpp"
#include "params/json_writer.hpp"

namespace tamberline::audio {
namespace {

// Message kinds are the upper four bits of a status byte; the lower four carry the channel, so
// 0x92 is a note-on for channel index 2.
constexpr std::uint8_t note_off_status = 0x80;
constexpr std::uint8_t note_on_status = 0x90;
constexpr std::uint8_t poly_pressure_status = 0xA0;
constexpr std::uint8_t control_change_status = 0xB0;
constexpr std::uint8_t program_change_status = 0xC0;
constexpr std::uint8_t channel_pressure_status = 0xD0;
constexpr std::uint8_t pitch_bend_status = 0xE0;

bool is_data_byte(std::uint8_t byte) { return byte < 0x80; }

// Maps 0..127 onto 0.0..1.0 with both ends exact; 64 gives about 0.504.
float seven_bit_unit(std::uint8_t value) { return static_cast<float>(value) / 127.0f; }

// False when the receive channel is a single channel other than `channel`.
bool passes_channel_filter(MidiContext& context, std::uint8_t channel) {
    // MPE spreads notes over many channels, so a single-channel setting is ignored while it is on.
    if (mpe_enabled(*context.slots.current_params)) return true;
    MidiChannelMode mode;
    {
        const auto params = context.slots.current_params->lock();
        // A poisoned parameter lock lets the message through rather than silencing the input.
        if (!params) return true;
        mode = parse_midi_channel((*params)->midiChannel);
    }
    // A setting of "3" is held as channel index 2 and so passes status 0x92 but not 0x93; omni and
    // unison accept every channel.
    return mode.kind != MidiChannelKind::Channel || mode.channel == channel;
}

void post(MidiContext& context, EngineEvent event) { push_engine_event(*context.slots.engine_link, std::move(event)); }

// Serves both forms of release, the note-off message and the note-on with velocity 0. The page is
// told velocity 0 either way; a note-off's own release velocity is dropped.
void note_released(MidiContext& context, std::uint8_t note, std::uint8_t channel) {
    post(context, ChannelNoteOff{note, channel, is_unison_mode(*context.slots.current_params)});
    emit_midi_note(*context.slots.app_handle_slot, note, false, 0.0f);
}

}  // namespace

// Channel numbers become zero-based: "1" gives 0 and "16" gives 15, while "0", "17" and unparsable
// text fall through to omni.
MidiChannelMode parse_midi_channel(std::string_view text) {
    const std::string word = host::config_parts::trimmed_lower(text);
    if (word == "omni") return {MidiChannelKind::Omni, 0};
    if (word == "unison") return {MidiChannelKind::Unison, 0};
    std::uint64_t number = 0;
    if (host::config_parts::parse_unsigned(word, number) && number >= 1 && number <= 16) {
        return {MidiChannelKind::Channel, static_cast<std::uint8_t>(number - 1)};
    }
    return {MidiChannelKind::Omni, 0};
}

bool mpe_enabled(host::Guarded<params::SynthParams>& current_params) {
    const auto params = current_params.lock();
    return params && (*params)->mpe;
}

// MPE takes precedence: with it on, a "unison" setting still answers false.
bool is_unison_mode(host::Guarded<params::SynthParams>& current_params) {
    const auto params = current_params.lock();
    return params && !(*params)->mpe && parse_midi_channel((*params)->midiChannel).kind == MidiChannelKind::Unison;
}

void emit_midi_note(FrontendSlot& slot, std::uint8_t note, bool on, float velocity) {
    params::JsonWriter json;
    json.begin_object();
    json.key("note");
    json.unsigned_integer(note);
    json.key("on");
    json.boolean(on);
    json.key("velocity");
    json.number(velocity);
    json.end_object();
    emit_frontend_event(slot, "midi-note", json.take());
}

void on_midi_message(double, std::span<const std::uint8_t> message, MidiContext& context) {
    if (message.empty()) return;
    const std::uint8_t status = message[0];
    // A first byte below 0x80 is data without a status, and 0xF0 upwards are system messages,
    // which carry no channel.
    if (status < 0x80 || status >= 0xF0) return;
    const std::uint8_t kind = status & 0xF0;
    const std::uint8_t channel = status & 0x0F;
    if (kind == program_change_status) return;
    // Channel pressure has one data byte. Program change is the other short kind and has already
    // been dropped, so the rest need two.
    const std::size_t length = kind == channel_pressure_status ? 2 : 3;
    if (message.size() < length) return;
    // Relies on the size check above, as the range runs up to `length`. Bytes beyond it are
    // neither checked nor used.
    if (!std::all_of(message.begin() + 1, message.begin() + static_cast<std::ptrdiff_t>(length), is_data_byte)) return;
    if (!passes_channel_filter(context, channel)) return;

    const std::uint8_t data1 = message[1];
    if (kind == channel_pressure_status) {
        post(context, ChannelPressure{seven_bit_unit(data1)});
        return;
    }
    const std::uint8_t data2 = message[2];
    const bool mpe = mpe_enabled(*context.slots.current_params);
    switch (kind) {
        case note_off_status: note_released(context, data1, channel); break;
        case note_on_status:
            // By MIDI convention a note-on with velocity 0 is a release.
            if (data2 == 0) {
                note_released(context, data1, channel);
            } else {
                const float velocity = seven_bit_unit(data2);
                post(context, ChannelNoteOn{data1, velocity, channel, is_unison_mode(*context.slots.current_params)});
                emit_midi_note(*context.slots.app_handle_slot, data1, true, velocity);
            }
            break;
        case poly_pressure_status: post(context, PolyPressure{data1, seven_bit_unit(data2)}); break;
        case control_change_status:
            post(context, ControlChange{data1, data2});
            // With MPE on, controller 74 also shapes the notes of its own channel, in addition to
            // the raw controller event and the mapped parameter.
            if (mpe && data1 == 74) post(context, ChannelExpression{std::nullopt, seven_bit_unit(data2), channel});
            handle_midi_cc(data1, data2, context);
            break;
        case pitch_bend_status: {
            // The low seven bits come first. Bytes 0 and 64 make 8192, so the centre is 0; 0 and 0
            // give -8192, a bend of -1.0; 127 and 127 give 8191, just under 1.0.
            const int raw = ((data2 << 7) | data1) - 8192;
            const float bend = std::clamp(static_cast<float>(raw) * (1.0f / 8192.0f), -1.0f, 1.0f);
            if (mpe) {
                post(context, ChannelExpression{bend, std::nullopt, channel});
            } else {
                post(context, PitchWheel{bend});
            }
            break;
        }
        default: break;
    }
}

void handle_midi_cc(std::uint8_t controller, std::uint8_t value, MidiContext& context) {
    // Sustain is a switch: 63 is up, 64 is down.
    if (controller == 64) {
        post(context, SustainPedal{value >= 64});
        return;
    }
    if (controller == 120 || controller == 123) {
        post(context, AllNotesOff{});
        emit_frontend_event(*context.slots.app_handle_slot, "midi-notes-off", "null");
        return;
    }
    const MidiCcRow* row = find_midi_cc_row(controller);
    if (!row) return;
    std::optional<params::SynthParams> sound;
    {
        // Held until the configuration is posted, so an output restart cannot fall between the
        // parameter change and its post, and changes made here are posted in the order they were
        // applied.
        std::unique_lock<std::mutex> serial(*context.slots.sound_change);
        {
            const auto params = context.slots.current_params->lock();
            // With a poisoned lock, or when the row answers false, nothing is posted and the page
            // hears nothing.
            if (!params || !apply_midi_cc_row(*row, value, **params)) return;
            // MPE timbre arrives for every note many times a second: only it is coalesced.
            if (controller == 74 && (*params)->mpe) {
                context.param_push.request();
                return;
            }
            // The copy lets the configuration be built and the JSON written without holding the
            // parameter lock.
            sound = **params;
        }
        post_sound_config(context.slots, *sound);
    }
    emit_frontend_event(*context.slots.app_handle_slot, "midi-params", params::write_synth_params_json(*sound));
}

}  // namespace tamberline::audio
