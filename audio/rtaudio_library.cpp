#include "audio/rtaudio_library.hpp"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#if !defined(_WIN32)
#include "audio/pulse_default_sink.hpp"
#endif

namespace tamberline::audio {

namespace {

// The one place the system's audio service is chosen.
RtAudio::Api output_api() {
#if defined(_WIN32)
    return RtAudio::WINDOWS_WASAPI;
#else
    return RtAudio::LINUX_PULSE;
#endif
}

// Whether RtAudio may list the devices. Its PulseAudio back end crashes listing a server that
// has no sink left (the last device unplugged), so that case is answered here: no device.
bool service_has_output() {
#if defined(_WIN32)
    return true;
#else
    return pulse_server_has_default_sink();
#endif
}

// RtAudio's own default (0) gives PulseAudio empty writes that fail; 512 frames is about 11 ms at
// 48 kHz.
constexpr unsigned int buffer_frames = 512;

// RtAudio calls its error callback without a user pointer, on the thread that met the error: the
// stream's thread while it plays, the output's thread while that one calls into RtAudio. Each of
// these threads says here where its errors go.
thread_local StreamErrors* stream_errors_here = nullptr;
thread_local std::string* call_error_here = nullptr;

bool is_warning(RtAudioError::Type type) {
    return type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING;
}

// The PulseAudio and ALSA back ends report a dead device only as a failed write, as a warning,
// and then keep calling back; any real error stops the stream for good.
StreamErrorKind stream_error_kind(RtAudioError::Type type, const std::string& text) {
    const bool write_failed = text.find("write error") != std::string::npos;
    return write_failed || !is_warning(type) ? StreamErrorKind::device_lost : StreamErrorKind::other;
}

void route_rtaudio_error(RtAudioError::Type type, const std::string& text) {
    if (std::string* call_error = call_error_here) {
        if (!is_warning(type) && call_error->empty()) *call_error = text;
        return;
    }
    if (StreamErrors* errors = stream_errors_here) on_stream_error(*errors, stream_error_kind(type, text), text);
}

// While alive, errors RtAudio reports on this thread (instead of throwing) are kept in `text`.
class CatchCallErrors {
public:
    CatchCallErrors() : previous_(std::exchange(call_error_here, &text)) {}
    ~CatchCallErrors() { call_error_here = previous_; }
    CatchCallErrors(const CatchCallErrors&) = delete;
    CatchCallErrors& operator=(const CatchCallErrors&) = delete;
    std::string text;

private:
    std::string* previous_;
};

struct StreamContext {
    std::unique_ptr<DeviceCallback> callback;
    std::shared_ptr<StreamErrors> errors;
    std::size_t channel_count = 0;
};

int fill_device_buffer(void* output, void*, unsigned int frames, double, RtAudioStreamStatus, void* user) {
    auto* context = static_cast<StreamContext*>(user);
    stream_errors_here = context->errors.get();
    context->callback->fill(output, std::size_t{frames} * context->channel_count);
    return 0;
}

std::string exception_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const RtAudioError& e) {
        return e.getMessage();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

class RtAudioStream final : public OutputStream {
public:
    RtAudioStream(std::shared_ptr<RtAudio> rt, std::unique_ptr<StreamContext> context)
        : rt_(std::move(rt)), context_(std::move(context)) {}
    ~RtAudioStream() override {
        // Closing joins the stream's thread, so no callback runs once it returns.
        CatchCallErrors errors;
        try {
            if (rt_->isStreamOpen()) rt_->closeStream();
        } catch (...) {
        }
    }
    std::expected<void, std::string> start() override {
        CatchCallErrors errors;
        try {
            rt_->startStream();
        } catch (...) {
            return std::unexpected(exception_text(std::current_exception()));
        }
        if (!errors.text.empty()) return std::unexpected(errors.text);
        return {};
    }

private:
    std::shared_ptr<RtAudio> rt_;
    std::unique_ptr<StreamContext> context_;  // the stream calls into it until closed
};

class RtAudioLibrary final : public OutputDeviceLibrary {
public:
    std::expected<std::vector<DeviceId>, std::string> output_devices() override {
        if (!service_has_output()) return std::vector<DeviceId>{};
        CatchCallErrors errors;
        try {
            RtAudio& rt = instance();
            std::vector<DeviceId> devices;
            const unsigned int count = rt.getDeviceCount();
            for (unsigned int id = 0; id < count; ++id) {
                const RtAudio::DeviceInfo info = rt.getDeviceInfo(id);
                if (!info.probed || info.outputChannels > 0) devices.push_back(id);
            }
            if (!errors.text.empty()) return std::unexpected(errors.text);
            return devices;
        } catch (...) {
            return std::unexpected(exception_text(std::current_exception()));
        }
    }

    std::optional<DeviceId> default_output_device() override {
        if (!service_has_output()) return std::nullopt;
        CatchCallErrors errors;
        try {
            RtAudio& rt = instance();
            const unsigned int count = rt.getDeviceCount();
            if (count == 0) return std::nullopt;
            const unsigned int id = rt.getDefaultOutputDevice();
            if (id >= count) return std::nullopt;
            const RtAudio::DeviceInfo info = rt.getDeviceInfo(id);
            if (!info.probed || info.outputChannels == 0) return std::nullopt;
            return id;
        } catch (...) {
            return std::nullopt;
        }
    }

    std::optional<std::string> device_name(DeviceId device) override {
        CatchCallErrors errors;
        try {
            const RtAudio::DeviceInfo info = instance().getDeviceInfo(device);
            if (!info.probed) return std::nullopt;
            return info.name;
        } catch (...) {
            return std::nullopt;
        }
    }

    std::expected<DeviceFormat, std::string> default_output_format(DeviceId device) override {
        CatchCallErrors errors;
        RtAudio::DeviceInfo info;
        try {
            info = instance().getDeviceInfo(device);
        } catch (...) {
            return std::unexpected(exception_text(std::current_exception()));
        }
        if (!info.probed) return std::unexpected(std::string("the device could not be probed"));
        if (info.outputChannels == 0) return std::unexpected(std::string("the device has no output channels"));
        std::uint32_t rate = info.preferredSampleRate;
        if (rate == 0 && !info.sampleRates.empty())
            rate = *std::max_element(info.sampleRates.begin(), info.sampleRates.end());
        if (rate == 0) return std::unexpected(std::string("the device reports no sample rate"));
        DeviceFormat format;
        format.sample_rate = rate;
        format.channel_count = static_cast<std::uint16_t>(
            std::min<unsigned int>(info.outputChannels, std::numeric_limits<std::uint16_t>::max()));
        format.sample_format = SampleFormat::f32;  // RtAudio converts to whatever the device takes
        return format;
    }

    std::expected<std::unique_ptr<OutputStream>, std::string> open_stream(DeviceId device, const DeviceFormat& format,
                                                                          std::unique_ptr<DeviceCallback> callback,
                                                                          std::shared_ptr<StreamErrors> errors) override {
        if (format.sample_format != SampleFormat::f32)
            return std::unexpected("RtAudio streams are opened in F32, not " +
                                   std::string(sample_format_name(format.sample_format)));
        auto context = std::make_unique<StreamContext>();
        context->callback = std::move(callback);
        context->errors = std::move(errors);
        context->channel_count = format.channel_count;

        CatchCallErrors call_errors;
        try {
            RtAudio& rt = instance();
            RtAudio::StreamParameters output;
            output.deviceId = device;
            output.nChannels = format.channel_count;
            RtAudio::StreamOptions options;
            options.streamName = "Tamberline";
            unsigned int frames = buffer_frames;
            rt.openStream(&output, nullptr, RTAUDIO_FLOAT32, format.sample_rate, &frames, fill_device_buffer,
                          context.get(), &options, route_rtaudio_error);
        } catch (...) {
            return std::unexpected(exception_text(std::current_exception()));
        }
        if (!call_errors.text.empty() || !rt_->isStreamOpen()) {
            const std::string text = call_errors.text.empty() ? "the stream did not open" : call_errors.text;
            if (rt_->isStreamOpen()) rt_->closeStream();
            return std::unexpected(text);
        }
        std::unique_ptr<OutputStream> stream = std::make_unique<RtAudioStream>(std::exchange(rt_, nullptr), std::move(context));
        return stream;
    }

private:
    // Made on first use, on the output's thread; the stream takes it over.
    RtAudio& instance() {
        if (!rt_) {
            rt_ = std::make_shared<RtAudio>(output_api());
            rt_->showWarnings(false);
        }
        return *rt_;
    }
    std::shared_ptr<RtAudio> rt_;
};

}  // namespace

std::unique_ptr<OutputDeviceLibrary> make_rtaudio_library() { return std::make_unique<RtAudioLibrary>(); }

}  // namespace tamberline::audio
