/*
 * Supplies the platform's output library: RtAudio on Windows, elsewhere one that joins PulseAudio
 * and JACK behind a single range of device ids. The listing and the default lookup add an offset
 * to JACK's ids, and the calls that take an id use that offset to find the owning library and
 * strip it again before passing the call on.
 */
#include "audio/system_output_library.hpp"

#include <utility>

#if defined(_WIN32)
#include "audio/rtaudio_library.hpp"
#else
#include "audio/jack_output_library.hpp"
#include "audio/pulse_output_library.hpp"
#endif

namespace tamberline::audio {

#if defined(_WIN32)

std::unique_ptr<OutputDeviceLibrary> make_system_output_library() { return make_rtaudio_library(); }

#else

namespace {

// JACK's devices are numbered above every PulseAudio sink index.
constexpr DeviceId jack_ids = 0x8000'0000u;

class SystemOutputLibrary final : public OutputDeviceLibrary {
public:
    std::expected<std::vector<DeviceId>, std::string> output_devices() override {
        auto devices = pulse_->output_devices();
        if (!devices) devices = std::vector<DeviceId>{};  // no PulseAudio server: JACK may still play
        // A JACK error is dropped too, so with neither server running the result is an empty list
        // and not an error.
        if (auto jack = jack_->output_devices())
            for (DeviceId id : *jack) devices->push_back(jack_ids + id);
        return devices;
    }

    std::optional<DeviceId> default_output_device() override {
        if (auto sink = pulse_->default_output_device()) return sink;
        if (auto jack = jack_->default_output_device()) return jack_ids + *jack;
        return std::nullopt;
    }

    std::optional<std::string> device_name(DeviceId device) override {
        auto [library, id] = owner(device);
        return library.device_name(id);
    }

    std::expected<DeviceFormat, std::string> default_output_format(DeviceId device) override {
        auto [library, id] = owner(device);
        return library.default_output_format(id);
    }

    std::expected<std::unique_ptr<OutputStream>, std::string> open_stream(DeviceId device, const DeviceFormat& format,
                                                                          std::unique_ptr<DeviceCallback> callback,
                                                                          std::shared_ptr<StreamErrors> errors) override {
        auto [library, id] = owner(device);
        return library.open_stream(id, format, std::move(callback), std::move(errors));
    }

private:
    // JACK's device 2 is listed as 0x80000002, which is not below jack_ids and so maps back to
    // JACK and 2; PulseAudio's sink 5 passes through unchanged. The reference points into a
    // library this object owns, so it must not outlive the object.
    std::pair<OutputDeviceLibrary&, DeviceId> owner(DeviceId device) {
        if (device >= jack_ids) return {*jack_, device - jack_ids};
        return {*pulse_, device};
    }

    std::unique_ptr<OutputDeviceLibrary> pulse_ = make_pulse_output_library();
    std::unique_ptr<OutputDeviceLibrary> jack_ = make_jack_output_library();
};

}  // namespace

std::unique_ptr<OutputDeviceLibrary> make_system_output_library() { return std::make_unique<SystemOutputLibrary>(); }

#endif

}  // namespace tamberline::audio
