/*
 * Opens an output in one pass: the request is resolved to a device id, the device's default format
 * fixes rate, channels and sample type, and an engine is built for that rate. Ownership then runs
 * one way: engine, event receiver, control sender and meters move into an AudioCallbackState, that
 * into a callback, and the callback into the stream. The first step that fails returns its text,
 * and whatever was built by then is destroyed.
 */
#include "audio/open_output.hpp"

#include <span>
#include <utility>

#include "audio/audio_callback.hpp"
#include "engine/tables/basic_wave_tables.hpp"
#include "engine/core/engine.hpp"

namespace tamberline::audio {

namespace {

// Gives the untyped device buffer its sample type. Sample must match the format the stream is
// opened with, because the cast in fill is unchecked. The count is in interleaved samples: 512
// stereo frames arrive as 1024.
template <class Sample>
class OutputCallback final : public DeviceCallback {
public:
    explicit OutputCallback(AudioCallbackState state) : state_(std::move(state)) {}
    void fill(void* samples, std::size_t sample_count) override {
        audio_output_callback(state_, std::span<Sample>(static_cast<Sample*>(samples), sample_count));
    }

private:
    AudioCallbackState state_;
};

// With a name given, the first match in the library's order wins. A device that reports no name
// compares as an empty optional and matches no request.
std::expected<DeviceId, std::string> find_device(OutputDeviceLibrary& library, const std::optional<std::string>& device) {
    if (!device) {
        if (auto id = library.default_output_device()) return *id;
        return std::unexpected(std::string("no audio output device found"));
    }
    auto devices = library.output_devices();
    if (!devices) return std::unexpected("could not enumerate output devices: " + devices.error());
    for (DeviceId id : *devices)
        if (library.device_name(id) == *device) return id;  // exact bytes: no case folding, no trimming
    return std::unexpected("audio output not found: " + *device);
}

// Runs on the caller's thread before the stream exists, so the building is finished when the first
// buffer is asked for.
engine::Engine build_engine(const OutputSound& sound, float rate) {
    engine::EngineConfig config = sound.build_config(rate);
    engine::prepare_basic_tables(rate);  // the render thread may only look tables up
    engine::Engine engine = engine::new_engine(std::move(config));
    engine.layer_mode = engine::LayerMode{};
    engine.master_gain = live_master_gain;
    engine::apply_final_gain(engine, sound.final_gain);
    return engine;
}

// Takes the state by value, so with a format that has no renderer here the engine inside it is
// destroyed on return, and the null result becomes the caller's error.
std::unique_ptr<DeviceCallback> make_callback(SampleFormat format, AudioCallbackState state) {
    switch (format) {
        case SampleFormat::f32: return std::make_unique<OutputCallback<float>>(std::move(state));
        case SampleFormat::i16: return std::make_unique<OutputCallback<std::int16_t>>(std::move(state));
        case SampleFormat::u16: return std::make_unique<OutputCallback<std::uint16_t>>(std::move(state));
        default: return nullptr;
    }
}

}  // namespace

std::expected<OpenedOutput, std::string> open_output(OutputDeviceLibrary& library, const std::optional<std::string>& device,
                                                     const OutputSound& sound, EventReceiver event_rx, CallbackShare share,
                                                     std::shared_ptr<StreamErrors> errors) {
    const auto id = find_device(library, device);
    if (!id) return std::unexpected(id.error());
    StreamInfo info;
    // A missing name does not stop the opening; only the displayed text falls back.
    info.device_name = library.device_name(*id).value_or("Default output");
    const auto format = library.default_output_format(*id);
    if (!format) return std::unexpected("no default output config: " + format.error());
    info.rate = format->sample_rate;
    info.channel_count = format->channel_count;

    AudioCallbackState state;
    state.event_rx = std::move(event_rx);
    state.control_tx = std::move(share.control_tx);
    state.meters = std::move(share.meters);
    // Must be the rate the stream is opened with: an engine built for 44100 but played at 48000
    // would sound about 9 percent too high.
    state.engine = build_engine(sound, static_cast<float>(format->sample_rate));
    state.channel_count = format->channel_count;

    auto callback = make_callback(format->sample_format, std::move(state));
    if (!callback)
        return std::unexpected("unsupported output sample format: " + std::string(sample_format_name(format->sample_format)));
    auto stream = library.open_stream(*id, *format, std::move(callback), std::move(errors));
    if (!stream) return std::unexpected("could not open the output stream: " + stream.error());
    return OpenedOutput{std::move(*stream), std::move(info)};
}

}  // namespace tamberline::audio
