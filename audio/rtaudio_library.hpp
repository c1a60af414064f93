#pragma once
// The audio device library of this machine: RtAudio over the system's shared-mode service.
#include <memory>

#include "audio/output_device_library.hpp"

namespace tamberline::audio {

std::unique_ptr<OutputDeviceLibrary> make_rtaudio_library();

}  // namespace tamberline::audio
