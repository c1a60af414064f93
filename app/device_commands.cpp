/*
 * Lists and selects audio outputs and MIDI inputs for the page. Output names are asked of the
 * system library on each call, while MIDI names are read from the shared status. Selecting an
 * output restarts the audio before the answer; selecting a MIDI input just stores the name.
 */
#include "app/device_commands.hpp"

#include "app/command_args.hpp"
#include "app/status_commands.hpp"
#include "audio/output_restart.hpp"
#include "audio/system_output_library.hpp"
#include "params/json_writer.hpp"

namespace tamberline::app {

namespace {

std::string texts_json(const std::vector<std::string>& texts) {
    params::JsonWriter w;
    w.begin_array();
    for (const auto& text : texts) w.string(text);
    w.end_array();
    return w.take();
}

}  // namespace

std::vector<std::string> output_device_names(audio::OutputDeviceLibrary& library) {
    std::vector<std::string> names;
    const auto devices = library.output_devices();
    if (!devices) return names;
    // Devices without a name are skipped, so a name's position in the result need not be the
    // device's position in the library.
    for (const auto device : *devices)
        if (auto name = library.device_name(device)) names.push_back(std::move(*name));
    return names;
}

void list_audio_devices(AppState&, CommandRequest& request) {
    const auto library = audio::make_system_output_library();
    request.answer_json(texts_json(output_device_names(*library)));
}

void set_audio_device(AppState& state, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    auto name = args.text("name");
    if (!name) return request.answer_error(name.error());
    if (auto restarted = audio::restart_audio(state.sound_links(), std::move(*name)); !restarted)
        return request.answer_error(restarted.error());
    // Read after the restart, so the answer describes the state the restart left.
    request.answer_json(write_audio_status_json(audio::read_audio_status(*state.midi_status, state.live_audio)));
}

void list_midi_inputs(AppState& state, CommandRequest& request) {
    std::vector<std::string> inputs;
    // The names are copied under the lock and written as JSON after it is released. A poisoned
    // lock gives an empty list, not an error.
    if (const auto held = state.midi_status->lock()) inputs = (**held).inputs;
    request.answer_json(texts_json(inputs));
}

void set_midi_input(AppState& state, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    auto name = args.text("name");
    if (!name) return request.answer_error(name.error());
    if (const auto held = state.midi_input->lock()) **held = std::move(*name);
    request.answer_null();
}

}  // namespace tamberline::app
