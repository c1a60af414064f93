#pragma once
// Choosing the audio output device and the MIDI input port.
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/command_request.hpp"
#include "audio/output_device_library.hpp"

namespace tamberline::app {

// The names of the library's output devices in its order; a device without a readable name is
// left out, and a library that cannot list its devices gives none.
std::vector<std::string> output_device_names(audio::OutputDeviceLibrary& library);

void list_audio_devices(AppState& state, CommandRequest& request);
void set_audio_device(AppState& state, CommandRequest& request);
void list_midi_inputs(AppState& state, CommandRequest& request);
void set_midi_input(AppState& state, CommandRequest& request);

}  // namespace tamberline::app
