/*
 * Plays the device callback through a client of a running JACK server. The library opens a client
 * on demand and answers the device and format questions with it; open_stream then hands that
 * client to a JackStream, so a later question opens a fresh one. The stream sets its callbacks
 * before it is activated, because JACK refuses them on an active client. From then on JACK's
 * process thread pulls interleaved blocks and splits them into one buffer per port, while timing,
 * underruns and a server shutdown go out through the shared StreamErrors.
 */
#include "audio/jack_output_library.hpp"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace tamberline::audio {

namespace {

constexpr DeviceId jack_device = 0;
// Frames rendered per call of the device callback; a longer JACK period takes several calls.
constexpr std::size_t chunk_frames = 2048;

void quiet(const char*) {}

jack_client_t* open_client() {
    // A missing server is normal here; JACK would say so on standard error, several lines a try.
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    return jack_client_open("Tamberline", JackNoStartServer, nullptr);
}

// The server's physical playback ports, in its order; free with jack_free.
const char** playback_ports(jack_client_t* client) {
    // A playback port counts as an input here, since it takes in what clients play.
    return jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
}

// The list ends with a null entry and is itself null when no port matches, which counts as 0.
std::size_t count_ports(const char** ports) {
    std::size_t count = 0;
    while (ports && ports[count]) ++count;
    return count;
}

class JackStream final : public OutputStream {
public:
    // Owns the client from here on, even if registering the ports fails later. Both buffers get
    // their full size now, so the process thread need not allocate: two channels make 2048 * 2 =
    // 4096 interleaved samples.
    JackStream(jack_client_t* client, std::unique_ptr<DeviceCallback> callback, std::shared_ptr<StreamErrors> errors,
               std::size_t channels)
        : client_(client), callback_(std::move(callback)), errors_(std::move(errors)), channels_(channels),
          interleaved_(chunk_frames * channels, 0.0f), outputs_(channels, nullptr) {}

    // This body runs before the members are destroyed, so the callback and the buffers outlive the
    // last call that uses them.
    ~JackStream() override {
        // Closing ends the client's threads: no callback runs once it returns.
        jack_deactivate(client_);
        jack_client_close(client_);
    }

    JackStream(const JackStream&) = delete;
    JackStream& operator=(const JackStream&) = delete;

    // Names the ports out_1, out_2 and so on. JACK keeps `this` for its callbacks, so the stream
    // must stay at one address. Ports registered before a failure go when the destructor closes
    // the client.
    std::expected<void, std::string> register_ports() {
        for (std::size_t c = 0; c < channels_; ++c) {
            const std::string name = "out_" + std::to_string(c + 1);
            jack_port_t* port = jack_port_register(client_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            if (!port) return std::unexpected("could not register the JACK port " + name);
            ports_.push_back(port);
        }
        jack_set_process_callback(client_, &JackStream::on_process, this);
        jack_set_xrun_callback(client_, &JackStream::on_xrun, this);
        jack_set_latency_callback(client_, &JackStream::on_latency, this);
        jack_set_buffer_size_callback(client_, &JackStream::on_buffer_size, this);
        jack_on_info_shutdown(client_, &JackStream::on_shutdown, this);
        return {};
    }

    // JACK connects only the ports of an active client, so activation comes first. Ports and
    // targets are paired by index until either list ends: two ports and one target connect out_1
    // alone. Finding no target still counts as a start.
    std::expected<void, std::string> start() override {
        if (jack_activate(client_) != 0) return std::unexpected(std::string("the JACK server refused to run the client"));
        const char** targets = playback_ports(client_);
        for (std::size_t c = 0; c < ports_.size() && targets && targets[c]; ++c)
            jack_connect(client_, jack_port_name(ports_[c]), targets[c]);
        if (targets) jack_free(targets);
        // The latency beyond our ports depends on what they are connected to, so it is read after
        // connecting.
        store_latency();
        return {};
    }

private:
    // Runs on JACK's process thread. Port buffers are fetched anew each cycle, because JACK may
    // move them between cycles. A period of 5000 frames takes fills of 2048, 2048 and 904 frames,
    // with `done` as the offset into the port buffers; fill counts samples, so two channels ask
    // for twice as many.
    static int on_process(jack_nframes_t frames, void* self_pointer) {
        auto* self = static_cast<JackStream*>(self_pointer);
        for (std::size_t c = 0; c < self->channels_; ++c)
            self->outputs_[c] = static_cast<float*>(jack_port_get_buffer(self->ports_[c], frames));
        for (std::size_t done = 0; done < frames;) {
            const std::size_t count = std::min<std::size_t>(chunk_frames, frames - done);
            self->callback_->fill(self->interleaved_.data(), count * self->channels_);
            for (std::size_t i = 0; i < count; ++i)
                for (std::size_t c = 0; c < self->channels_; ++c)
                    self->outputs_[c][done + i] = self->interleaved_[i * self->channels_ + c];
            done += count;
        }
        return 0;
    }

    static int on_xrun(void* self_pointer) {
        static_cast<JackStream*>(self_pointer)->errors_->timing->underruns.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }

    // This client only plays, so changes in capture latency are ignored.
    static void on_latency(jack_latency_callback_mode_t mode, void* self_pointer) {
        if (mode == JackPlaybackLatency) static_cast<JackStream*>(self_pointer)->store_latency();
    }

    static int on_buffer_size(jack_nframes_t, void* self_pointer) {
        static_cast<JackStream*>(self_pointer)->store_latency();
        return 0;
    }

    // Only reports the loss; the client itself is closed later, by the destructor.
    static void on_shutdown(jack_status_t, const char* reason, void* self_pointer) {
        auto* self = static_cast<JackStream*>(self_pointer);
        on_stream_error(*self->errors_, StreamErrorKind::device_lost, reason ? reason : "the JACK server shut down");
    }

    // One period to render in, plus what lies between our ports and the device.
    void store_latency() {
        // The first port stands for all of them, and its longest path is used. At 48000 Hz, a
        // period of 256 frames with 512 frames downstream stores 5333 us as the buffer and 768
        // frames, 16000 us, as the latency. Without a rate or a port the stored figures stay as
        // they were.
        const double rate = jack_get_sample_rate(client_);
        if (rate <= 0.0 || ports_.empty()) return;
        const jack_nframes_t period = jack_get_buffer_size(client_);
        jack_latency_range_t downstream{0, 0};
        jack_port_get_latency_range(ports_[0], JackPlaybackLatency, &downstream);
        const auto microseconds = [rate](double frames) { return static_cast<std::uint32_t>(frames * 1e6 / rate); };
        errors_->timing->buffer_us.store(microseconds(period), std::memory_order_relaxed);
        errors_->timing->latency_us.store(microseconds(double(period) + downstream.max), std::memory_order_relaxed);
    }

    jack_client_t* client_;
    std::unique_ptr<DeviceCallback> callback_;
    std::shared_ptr<StreamErrors> errors_;
    std::size_t channels_;
    std::vector<jack_port_t*> ports_;
    std::vector<float> interleaved_;  // made here: the process thread only writes into it
    std::vector<float*> outputs_;
};

// While no server is found, each question tries to open a client again, so a server started later
// is noticed without a new library object.
class JackOutputLibrary final : public OutputDeviceLibrary {
public:
    ~JackOutputLibrary() override {
        if (client_) jack_client_close(client_);
    }

    std::expected<std::vector<DeviceId>, std::string> output_devices() override {
        if (!client()) return std::vector<DeviceId>{};
        return std::vector<DeviceId>{jack_device};
    }

    std::optional<DeviceId> default_output_device() override {
        if (!client()) return std::nullopt;
        return jack_device;
    }

    std::optional<std::string> device_name(DeviceId device) override {
        if (device != jack_device) return std::nullopt;
        return std::string(jack_output_device_name);
    }

    std::expected<DeviceFormat, std::string> default_output_format(DeviceId device) override {
        if (device != jack_device || !client()) return std::unexpected(std::string("no JACK server runs"));
        const char** ports = playback_ports(client_);
        const std::size_t count = count_ports(ports);
        if (ports) jack_free(ports);
        DeviceFormat format;
        format.sample_rate = jack_get_sample_rate(client_);
        // Mono or stereo only: 0, 1 and 8 playback ports give 1, 1 and 2 channels.
        format.channel_count = static_cast<std::uint16_t>(std::clamp<std::size_t>(count, 1, 2));
        format.sample_format = SampleFormat::f32;
        return format;
    }

    std::expected<std::unique_ptr<OutputStream>, std::string> open_stream(DeviceId device, const DeviceFormat& format,
                                                                          std::unique_ptr<DeviceCallback> callback,
                                                                          std::shared_ptr<StreamErrors> errors) override {
        if (format.sample_format != SampleFormat::f32)
            return std::unexpected("JACK streams are F32, not " + std::string(sample_format_name(format.sample_format)));
        if (device != jack_device || !client()) return std::unexpected(std::string("no JACK server runs"));
        // A client runs at its server's rate and cannot choose another, so a format read before
        // the rate changed is refused.
        if (jack_get_sample_rate(client_) != format.sample_rate)
            return std::unexpected(std::string("the JACK server's rate has changed"));
        // The exchange leaves client_ null, so this object's destructor does not close a client
        // that the stream now owns.
        auto stream = std::make_unique<JackStream>(std::exchange(client_, nullptr), std::move(callback), std::move(errors),
                                                   format.channel_count);
        // On failure the local stream is destroyed on return, closing the client along with it.
        if (auto registered = stream->register_ports(); !registered) return std::unexpected(registered.error());
        std::unique_ptr<OutputStream> opened = std::move(stream);
        return opened;
    }

private:
    jack_client_t* client() {
        if (!client_) client_ = open_client();
        return client_;
    }
    jack_client_t* client_ = nullptr;  // the stream takes it over
};

}  // namespace

std::unique_ptr<OutputDeviceLibrary> make_jack_output_library() { return std::make_unique<JackOutputLibrary>(); }

}  // namespace tamberline::audio
