#pragma once
// The output devices of this machine: the PulseAudio server's sinks, then JACK where a JACK
// server runs. The system default is PulseAudio's default sink, or JACK when no sink exists.
#include <memory>

#include "audio/output_device_library.hpp"

namespace tamberline::audio {

std::unique_ptr<OutputDeviceLibrary> make_system_output_library();

}  // namespace tamberline::audio
