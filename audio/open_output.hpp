#pragma once
// Turns a device request into an output stream ready to play: the device, its default format, the
// engine built at the device's rate, and the callbacks that own the engine from then on.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio/control_channel.hpp"
#include "audio/event_channel.hpp"
#include "audio/meter_buffers.hpp"
#include "audio/output_device_library.hpp"
#include "audio/stream_errors.hpp"
#include "engine/core/config.hpp"

namespace tamberline::audio {

// Builds the configuration a new output starts with, at the device's sample rate, on the
// output's thread. The application passes the sound builder over its parameters and wavetables:
//   [params, tables](float rate) { return host::build_engine_config(params, rate, tables); }
using EngineConfigBuilder = std::function<engine::EngineConfig(float sample_rate)>;

// The sound a new output plays: its configuration and the patch's final gain (clamped to 0..2).
struct OutputSound {
    EngineConfigBuilder build_config;
    float final_gain = 1.0f;
};

struct StreamInfo {
    std::string device_name;
    std::uint32_t rate = 0;
    std::uint16_t channel_count = 0;
};

// What the device callback takes over from the output: its end of the control channel and the
// shared meter buffers.
struct CallbackShare {
    CallbackControlSender control_tx;
    SharedMeterBuffers meters;
};

struct OpenedOutput {
    std::unique_ptr<OutputStream> stream;
    StreamInfo info;
};

// The master gain in front of the limiter of every live engine.
inline constexpr float live_master_gain = 1.24f;

// `device` absent means the system default. Fails with "could not enumerate output devices: {}",
// "audio output not found: {}", "no audio output device found", "no default output config: {}",
// "unsupported output sample format: {}" or "could not open the output stream: {}".
std::expected<OpenedOutput, std::string> open_output(OutputDeviceLibrary& library, const std::optional<std::string>& device,
                                                     const OutputSound& sound, EventReceiver event_rx, CallbackShare share,
                                                     std::shared_ptr<StreamErrors> errors);

}  // namespace tamberline::audio
