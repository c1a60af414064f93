#pragma once
// Output through a running JACK server: one device, "JACK", whose ports connect to the server's
// physical playback ports. The latency is the server's period; the program never starts a
// server, and without one it offers no device.
#include <memory>

#include "audio/output_device_library.hpp"

namespace tamberline::audio {

inline constexpr const char* jack_output_device_name = "JACK";

std::unique_ptr<OutputDeviceLibrary> make_jack_output_library();

}  // namespace tamberline::audio
