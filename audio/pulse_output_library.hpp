#pragma once
// Output through a PulseAudio server (or PipeWire's PulseAudio service) with the client library's
// asynchronous stream, so that the server keeps only a small buffer: about 10 ms, where the
// library's default attributes leave well over 100 ms between a key and its sound. Devices are
// the server's sinks, named by their descriptions.
#include <chrono>
#include <memory>

#include "audio/output_device_library.hpp"

namespace tamberline::audio {

// The stream's target buffer and how often the server asks for more.
inline constexpr std::chrono::microseconds pulse_target_buffer{10'000};
inline constexpr std::chrono::microseconds pulse_request_size{5'000};
// Underruns this close together make the buffer grow by one target's length, up to the largest
// size: past that a key no longer sounds live, and a machine that cannot keep even that is lost.
inline constexpr int pulse_underruns_before_growth = 3;
inline constexpr std::chrono::seconds pulse_underrun_window{10};
inline constexpr std::chrono::microseconds pulse_largest_buffer{30'000};

std::unique_ptr<OutputDeviceLibrary> make_pulse_output_library();

}  // namespace tamberline::audio
