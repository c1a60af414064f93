/*
 * Each command reads its arguments, brings most of them into range and hands one event to the
 * engine through post, which also gives the answer. A command answers exactly once: all_read
 * answers a rejection and the command returns, or post answers after the attempt to send. Starting
 * a note, the transport and the final gain report an error when no output runs; the other commands
 * answer null either way. The stored sound is not touched here.
 */
#include "app/live_play_commands.hpp"

#include <algorithm>
#include <cmath>

#include "app/command_args.hpp"

namespace tamberline::app {

namespace {

constexpr const char* audio_not_running = "audio is not running";

// Velocity, pressure and the mod wheel share this 0 to 1 range; pitch bend has its own, from -1 to
// 1.
float unit(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Posts the event; only the commands that need a running output say so when there is none.
void post(AppState& state, CommandRequest& request, audio::EngineEvent event, bool needs_output) {
    // The event is moved away here whether or not it is sent, so only the result may be used
    // afterwards.
    const bool posted = send_engine_event(*state.engine_link, std::move(event));
    if (!posted && needs_output) request.answer_error(audio_not_running);
    else request.answer_null();
}

// Reads every argument or answers the first rejection; true when all were read.
template <class... Args>
bool all_read(CommandRequest& request, const Args&... args) {
    // The fold runs the arguments from left to right, and ok stops it from answering again after
    // the first rejection. A request thus gets one error, for the earliest bad argument in the
    // call.
    bool ok = true;
    ([&] {
        if (ok && !args) {
            request.answer_error(args.error());
            ok = false;
        }
    }(), ...);
    return ok;
}

}  // namespace

void note_on(AppState& state, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto note = args.small_integer("note");
    // After a rejected note the velocity is not read; the 0 only fills its place, and all_read
    // answers with the note's error.
    const auto velocity = note ? args.number("velocity") : Arg<float>(0.0f);
    if (!all_read(request, note, velocity)) return;
    post(state, request, audio::NoteOn{*note, unit(*velocity)}, true);
}

void note_off(AppState& state, CommandRequest& request) {
    const auto note = CommandArgs(request.name, request.args).small_integer("note");
    if (!all_read(request, note)) return;
    post(state, request, audio::NoteOff{*note}, false);
}

void note_aftertouch(AppState& state, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto note = args.small_integer("note");
    const auto pressure = note ? args.number("pressure") : Arg<float>(0.0f);
    if (!all_read(request, note, pressure)) return;
    post(state, request, audio::PolyPressure{*note, unit(*pressure)}, false);
}

void set_pitch_bend(AppState& state, CommandRequest& request) {
    const auto bend = CommandArgs(request.name, request.args).number("bend");
    if (!all_read(request, bend)) return;
    post(state, request, audio::PitchWheel{std::clamp(*bend, -1.0f, 1.0f)}, false);
}

void set_mod_wheel(AppState& state, CommandRequest& request) {
    const auto value = CommandArgs(request.name, request.args).number("value");
    if (!all_read(request, value)) return;
    // The wheel becomes a whole step from 0 to 127: 0.5 gives 63.5, which rounds away from zero to
    // 64, and anything above 1 gives 127.
    const float scaled = std::clamp(std::round(unit(*value) * 127.0f), 0.0f, 255.0f);
    // Controller 1 is the modulation wheel in MIDI.
    post(state, request, audio::ControlChange{1, static_cast<std::uint8_t>(scaled)}, false);
}

void all_notes_off(AppState& state, CommandRequest& request) { post(state, request, audio::AllNotesOff{}, false); }

void seq_transport(AppState& state, CommandRequest& request) {
    const auto play = CommandArgs(request.name, request.args).boolean("play");
    if (!all_read(request, play)) return;
    post(state, request, audio::SeqTransport{*play}, true);
}

void set_final_gain(AppState& state, CommandRequest& request) {
    const auto gain = CommandArgs(request.name, request.args).number("gain");
    if (!all_read(request, gain)) return;
    // The gain goes on as it was read, with no range applied here.
    post(state, request, audio::SetFinalGain{*gain}, true);
}

}  // namespace tamberline::app
