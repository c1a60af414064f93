#pragma once
// A live output: one stream on one device and the thread "tamberline-audio" that owns it. Events
// reach the device callback through `event_tx`; what the callback replaces is freed on the
// output's thread; dropping the handle stops the thread and closes the stream.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "audio/control_channel.hpp"
#include "audio/event_channel.hpp"
#include "audio/meter_buffers.hpp"
#include "audio/open_output.hpp"
#include "audio/output_device_library.hpp"

namespace tamberline::audio {

// How long start_audio waits for the device, from the moment the thread started.
inline constexpr std::chrono::seconds audio_start_deadline{10};

struct AudioHandle {
    EventSender event_tx;
    ControlStopSender control_tx;
    std::string stream_device;
    SharedMeterBuffers meters;  // meters, scope ring, sequencer steps and stream_lost
    std::thread audio_thread;
    std::uint32_t stream_rate = 0;
    std::uint16_t stream_channels = 0;

    AudioHandle() = default;
    AudioHandle(AudioHandle&&) noexcept = default;
    AudioHandle& operator=(AudioHandle&& other) noexcept;
    ~AudioHandle();

    bool stream_lost() const { return meters && meters->stream_lost.load(std::memory_order_acquire); }
};

// Stops the output: returns once its thread has ended and the stream is closed, so no callback of
// it runs any more. Dropping the handle does the same; a stopped handle stays empty.
void stop_audio(AudioHandle& handle);

// A library made for each output, on its thread.
using OutputLibraryFactory = std::function<std::unique_ptr<OutputDeviceLibrary>()>;

// Starts output on `device` (absent: the system default) with the system's audio library. Waits at
// most audio_start_deadline for the device; fails with open_output's texts, "could not spawn the
// audio thread: {}", "could not start playback: {}" or "the audio device did not start in time".
std::expected<AudioHandle, std::string> start_audio(std::optional<std::string> device, OutputSound sound);
std::expected<AudioHandle, std::string> start_audio(OutputLibraryFactory make_library, std::optional<std::string> device,
                                                    OutputSound sound);

}  // namespace tamberline::audio
