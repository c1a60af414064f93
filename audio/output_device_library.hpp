#pragma once
// What live output needs of an audio device library: the output devices and their names, the
// system default, a device's default format, and an output stream that calls us once per device
// buffer. PulseAudio and JACK serve it on this machine (audio/system_output_library.hpp); tests add devices a
// real server cannot offer.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/stream_errors.hpp"

namespace tamberline::audio {

enum class SampleFormat { i8, i16, i32, i64, u8, u16, u32, u64, f32, f64 };

// "I8" … "F64".
std::string_view sample_format_name(SampleFormat format);

struct DeviceFormat {
    std::uint32_t sample_rate = 0;
    std::uint16_t channel_count = 0;
    SampleFormat sample_format = SampleFormat::f32;
};

using DeviceId = std::uint32_t;

// Called by a stream on its own thread, once per device buffer: `samples` interleaved samples
// of the stream's sample format.
class DeviceCallback {
public:
    virtual ~DeviceCallback() = default;
    virtual void fill(void* samples, std::size_t sample_count) = 0;
};

// An open stream. Dropping it stops and closes it: once the destructor returns, no callback of
// it runs any more, and both callbacks have been released.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual std::expected<void, std::string> start() = 0;
};

// One per live output, used on the output's thread only.
class OutputDeviceLibrary {
public:
    virtual ~OutputDeviceLibrary() = default;
    virtual std::expected<std::vector<DeviceId>, std::string> output_devices() = 0;
    virtual std::optional<DeviceId> default_output_device() = 0;
    // None when the device cannot report one.
    virtual std::optional<std::string> device_name(DeviceId device) = 0;
    virtual std::expected<DeviceFormat, std::string> default_output_format(DeviceId device) = 0;
    // Errors of the running stream go to on_stream_error with `errors`.
    virtual std::expected<std::unique_ptr<OutputStream>, std::string> open_stream(
        DeviceId device, const DeviceFormat& format, std::unique_ptr<DeviceCallback> callback,
        std::shared_ptr<StreamErrors> errors) = 0;
};

}  // namespace tamberline::audio
