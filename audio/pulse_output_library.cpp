/*
 * Plays audio through PulseAudio over a client connection whose event thread does the rendering.
 * PulseOutputLibrary lists the sinks, resolves device ids and opens streams; each PulseStream
 * shares the connection and fills the server's buffer from its DeviceCallback. A call from another
 * thread starts an operation under the loop's lock and sleeps until a callback signals that there
 * is something to look at. A stream opens corked and is fed silence until start, and its timing
 * figures and loss reports go out through the shared StreamErrors.
 */
#include "audio/pulse_output_library.hpp"

#include "audio/thread_priority.hpp"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tamberline::audio {

namespace {

// The context keeps only its latest error, so this has to be read right after the failing call,
// before another one replaces it.
std::string pulse_error(pa_context* context) { return pa_strerror(pa_context_errno(context)); }

// One client connection with its own event thread. The library calls every callback below on
// that thread with the loop's lock held; everything else takes the lock first.
class PulseConnection {
public:
    // Public because make_shared needs it; an object is usable only once connect has returned it.
    PulseConnection() = default;
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;
    // Also cleans up after a connect that failed halfway, hence the null checks. The thread is
    // stopped first, without the lock, since stopping waits for it to end; after that nothing else
    // touches the context, and the loop goes last because the context works through its API.
    ~PulseConnection() {
        if (loop_) pa_threaded_mainloop_stop(loop_);
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_) pa_threaded_mainloop_free(loop_);
    }

    // Starts the connection and blocks until the server has accepted or refused it. Everything
    // before pa_threaded_mainloop_start goes without the lock, as no event thread exists yet.
    // NOAUTOSPAWN makes a missing server an error instead of launching one.
    static std::expected<std::shared_ptr<PulseConnection>, std::string> connect() {
        auto connection = std::make_shared<PulseConnection>();
        connection->loop_ = pa_threaded_mainloop_new();
        if (!connection->loop_) return std::unexpected(std::string("could not create the PulseAudio event loop"));
        connection->context_ = pa_context_new(pa_threaded_mainloop_get_api(connection->loop_), "Tamberline");
        if (!connection->context_) return std::unexpected(std::string("could not create a PulseAudio context"));
        // Must be set before connecting: its signal is what wakes the wait below on each change of
        // state.
        pa_context_set_state_callback(connection->context_, &PulseConnection::on_state, connection->loop_);
        if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return std::unexpected(pulse_error(connection->context_));
        if (pa_threaded_mainloop_start(connection->loop_) < 0)
            return std::unexpected(std::string("could not start the PulseAudio event loop"));
        // Declared after `connection`, so on an early return the lock is released before the
        // connection is destroyed. The state is read before the first wait, because the context
        // may have become ready before the lock was taken.
        Locked locked(*connection);
        while (true) {
            const pa_context_state_t state = pa_context_get_state(connection->context_);
            if (state == PA_CONTEXT_READY) return connection;
            if (!PA_CONTEXT_IS_GOOD(state)) return std::unexpected(pulse_error(connection->context_));
            connection->wait();
        }
    }

    // Holds the loop's lock while alive.
    class Locked {
    public:
        explicit Locked(PulseConnection& connection) : loop_(connection.loop_) { pa_threaded_mainloop_lock(loop_); }
        ~Locked() { pa_threaded_mainloop_unlock(loop_); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    pa_context* context() const { return context_; }
    // Takes the lock itself. A context that has failed never becomes ready again, so false means a
    // new connection is needed.
    bool alive() {
        Locked locked(*this);
        return pa_context_get_state(context_) == PA_CONTEXT_READY;
    }
    // With the lock held: sleeps until a callback signals.
    void wait() { pa_threaded_mainloop_wait(loop_); }
    // The 0 means the event thread does not wait for the sleeper to acknowledge; it carries on and
    // releases the lock, and only then can the sleeper go on.
    void signal() { pa_threaded_mainloop_signal(loop_, 0); }
    // With the lock held: runs an operation to its end. False when it did not complete.
    bool finish(pa_operation* operation) {
        // A null operation is a request that could not even be sent. Otherwise this takes over the
        // caller's reference and releases it. The callback given to the operation has to signal,
        // or the wait has nothing to wake it when the reply comes.
        if (!operation) return false;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) wait();
        // A cancelled operation has stopped running too, but did not deliver its result.
        const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
        pa_operation_unref(operation);
        return done;
    }

private:
    static void on_state(pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

// The strings are copied because the library's own structure is valid only during the callback.
struct SinkInfo {
    std::uint32_t index = 0;
    std::string name;
    std::string description;
    pa_sample_spec spec{};
    pa_channel_map channels{};
};

struct SinkListing {
    PulseConnection* connection = nullptr;
    std::vector<SinkInfo> sinks;
    bool failed = false;
};

// Called once per sink with `end` 0, then a last time without a sink: `end` is positive after a
// complete list and negative after an error. Only that last call signals, so two sinks mean three
// calls and one wake-up.
void on_sink(pa_context*, const pa_sink_info* info, int end, void* listing_pointer) {
    auto* listing = static_cast<SinkListing*>(listing_pointer);
    if (end < 0) listing->failed = true;
    if (end != 0 || !info) return listing->connection->signal();
    SinkInfo sink;
    sink.index = info->index;
    sink.name = info->name ? info->name : "";
    sink.description = info->description ? info->description : "";
    sink.spec = info->sample_spec;
    sink.channels = info->channel_map;
    listing->sinks.push_back(std::move(sink));
}

struct DefaultSinkAnswer {
    PulseConnection* connection = nullptr;
    std::optional<std::string> name;
};

// Leaves the name empty when the server has no default sink, but signals in either case so that
// the waiting caller goes on.
void on_server_info(pa_context*, const pa_server_info* info, void* answer_pointer) {
    auto* answer = static_cast<DefaultSinkAnswer*>(answer_pointer);
    if (info && info->default_sink_name && info->default_sink_name[0] != '\0') answer->name = info->default_sink_name;
    answer->connection->signal();
}

// Rounds down to whole frames: 10 ms at 48000 Hz in stereo float is 480 frames of 8 bytes, 3840
// bytes.
std::uint32_t duration_bytes(const pa_sample_spec& spec, std::chrono::microseconds duration) {
    return static_cast<std::uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(duration.count()), &spec));
}

// A playback stream with explicit buffer attributes: the server keeps about the target and asks
// for a request's worth at a time, adjusting the sink's own latency to fit.
class PulseStream final : public OutputStream {
public:
    PulseStream(std::shared_ptr<PulseConnection> connection, std::unique_ptr<DeviceCallback> callback,
                std::shared_ptr<StreamErrors> errors, const pa_sample_spec& spec)
        : connection_(std::move(connection)), callback_(std::move(callback)), errors_(std::move(errors)), spec_(spec),
          frame_bytes_(pa_frame_size(&spec)) {}

    // The callbacks are removed before disconnecting; otherwise the change to the terminated state
    // would reach on_state and an ordinary close would be reported as a lost device. The explicit
    // reset matters because members are destroyed in reverse order: without it callback_ and
    // errors_ would go before the connection.
    ~PulseStream() override {
        if (!stream_) return;
        {
            PulseConnection::Locked locked(*connection_);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
            pa_stream_set_latency_update_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        // The connection's thread ends with the last owner; no callback of this stream runs now.
        connection_.reset();
    }

    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Creates the stream on the sink and waits until the server has accepted it. The callbacks are
    // in place before the connect call, since the server's first request for data can come as soon
    // as the stream is ready. The sink is addressed by name, not by index.
    std::expected<void, std::string> connect(const SinkInfo& sink) {
        PulseConnection::Locked locked(*connection_);
        stream_ = pa_stream_new(connection_->context(), "Tamberline", &spec_, &sink.channels);
        if (!stream_) return std::unexpected(pulse_error(connection_->context()));
        pa_stream_set_state_callback(stream_, &PulseStream::on_state, this);
        pa_stream_set_write_callback(stream_, &PulseStream::on_write, this);
        pa_stream_set_underflow_callback(stream_, &PulseStream::on_underflow, this);
        pa_stream_set_latency_update_callback(stream_, &PulseStream::on_latency_update, this);

        // The value -1 leaves a field to the server. For prebuf that means playback begins once
        // the target length has been filled, which the silence written before start takes care of.
        attributes_.maxlength = static_cast<std::uint32_t>(-1);
        attributes_.tlength = duration_bytes(spec_, pulse_target_buffer);
        attributes_.prebuf = static_cast<std::uint32_t>(-1);
        attributes_.minreq = duration_bytes(spec_, pulse_request_size);
        attributes_.fragsize = static_cast<std::uint32_t>(-1);
        // START_CORKED keeps the stream from playing until start; ADJUST_LATENCY makes tlength
        // cover the sink's own latency as well; the two timing flags keep the latency figure
        // current and interpolated between updates.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                                          PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
        if (pa_stream_connect_playback(stream_, sink.name.c_str(), &attributes_, flags, nullptr, nullptr) < 0)
            return std::unexpected(pulse_error(connection_->context()));
        while (true) {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state)) return std::unexpected(pulse_error(connection_->context()));
            connection_->wait();
        }
        store_granted_buffer();
        // From here on a failed state is reported as a lost device; up to this point the loop
        // above returns it to the caller as an error.
        ready_ = true;
        return {};
    }

    std::expected<void, std::string> start() override {
        PulseConnection::Locked locked(*connection_);
        // Set before uncorking, so that requests which follow the uncorking are rendered and not
        // answered with silence.
        started_.store(true, std::memory_order_release);
        if (!connection_->finish(pa_stream_cork(stream_, 0, &PulseStream::on_done, this)))
            return std::unexpected(pulse_error(connection_->context()));
        request_timing_update(stream_);
        return {};
    }

private:
    static void on_done(pa_stream*, int, void* self) { static_cast<PulseStream*>(self)->connection_->signal(); }

    // Runs on the event thread, which is why the priority request is made here: it applies to the
    // thread that will render. It is made while ready_ is still false, that is, when the stream
    // first becomes ready.
    static void on_state(pa_stream* stream, void* self_pointer) {
        auto* self = static_cast<PulseStream*>(self_pointer);
        self->connection_->signal();
        const pa_stream_state_t state = pa_stream_get_state(stream);
        // The connection's thread fills the stream: a late wake-up or a preemption of a few
        // milliseconds is an underrun at this buffer length.
        if (state == PA_STREAM_READY && !self->ready_) request_real_time_priority();
        // Killed (its sink gone with no other to move to) or cut off with the server: lost for good.
        if (self->ready_ && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED))
            on_stream_error(*self->errors_, StreamErrorKind::device_lost, pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
    }

    // The server wants `requested` bytes; they are filled in place in the library's shared memory.
    static void on_write(pa_stream* stream, std::size_t requested, void* self_pointer) {
        auto* self = static_cast<PulseStream*>(self_pointer);
        // One request may take several rounds, as the library can offer less room than asked for.
        // Less than one frame is left for the next request.
        while (requested >= self->frame_bytes_) {
            void* data = nullptr;
            std::size_t bytes = requested;
            if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data) return;
            // Only whole frames are written, or the channels would shift. In stereo float, 4100
            // bytes offered become 4096, which is 1024 samples for the callback.
            bytes -= bytes % self->frame_bytes_;
            if (bytes == 0) {
                pa_stream_cancel_write(stream);
                return;
            }
            if (self->started_.load(std::memory_order_acquire))
                self->callback_->fill(data, bytes / sizeof(float));
            else
                std::memset(data, 0, bytes);
            if (pa_stream_write(stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
            // The min keeps the unsigned remainder from wrapping below zero.
            requested -= std::min(bytes, requested);
        }
    }

    // Each underrun is counted, but those before start do not make the buffer grow.
    static void on_underflow(pa_stream*, void* self_pointer) {
        auto* self = static_cast<PulseStream*>(self_pointer);
        self->errors_->timing->underruns.fetch_add(1, std::memory_order_relaxed);
        if (self->started_.load(std::memory_order_acquire)) self->grow_after_repeated_underruns();
    }

    // Publishes the current latency in microseconds whenever the library has new timing
    // information.
    static void on_latency_update(pa_stream* stream, void* self_pointer) {
        auto* self = static_cast<PulseStream*>(self_pointer);
        pa_usec_t latency = 0;
        int negative = 0;
        StreamTiming& timing = *self->errors_->timing;
        if (pa_stream_get_latency(stream, &latency, &negative) != 0 || negative) {
            // Around an underrun the server has played past what was written: keep the last
            // figure, or, before there is one, what the sink and the granted buffer hold.
            const pa_timing_info* info = pa_stream_get_timing_info(stream);
            if (timing.latency_us.load(std::memory_order_relaxed) != 0 || !info) return;
            // With 5000 us configured at the sink and 20000 us granted, the first figure is 25000
            // us.
            latency = info->configured_sink_usec + timing.buffer_us.load(std::memory_order_relaxed);
        }
        // Capped while still 64 bits wide, so the narrowing cannot wrap.
        timing.latency_us.store(static_cast<std::uint32_t>(std::min<pa_usec_t>(latency, UINT32_MAX)), std::memory_order_relaxed);
    }

    // The latency figure follows at once instead of at the library's next timing update.
    static void request_timing_update(pa_stream* stream) {
        // Dropping the reference does not cancel the update. It needs no callback of its own,
        // because on_latency_update hears of the new figures.
        if (pa_operation* updating = pa_stream_update_timing_info(stream, nullptr, nullptr)) pa_operation_unref(updating);
    }

    // Counts a raise only once the server has agreed to it, and publishes the length granted,
    // which can differ from the one asked for.
    static void on_buffer_grown(pa_stream* stream, int success, void* self_pointer) {
        auto* self = static_cast<PulseStream*>(self_pointer);
        if (!success) return;
        request_timing_update(stream);
        self->store_granted_buffer();
        self->errors_->timing->buffer_raises.fetch_add(1, std::memory_order_relaxed);
    }

    // A few underruns close together mean this machine cannot keep the buffer this small: make it
    // longer rather than crackle on. The request size stays, so the sink's own share grows too.
    void grow_after_repeated_underruns() {
        const auto now = std::chrono::steady_clock::now();
        // The array is a ring indexed by the running count. With a size of 3, underruns 0, 1 and 2
        // fill the slots; the count is then 3, and slot 3 % 3 = 0 holds the oldest, the one to be
        // overwritten next.
        recent_underruns_[next_underrun_ % recent_underruns_.size()] = now;
        ++next_underrun_;
        if (next_underrun_ < recent_underruns_.size()) return;
        const auto oldest = recent_underruns_[next_underrun_ % recent_underruns_.size()];
        // Underruns spread wider than the window are taken as isolated and leave the buffer alone.
        if (now - oldest > pulse_underrun_window) return;
        const std::uint32_t largest = duration_bytes(spec_, pulse_largest_buffer);
        if (attributes_.tlength >= largest) return;
        // Grows by one initial target length per step, up to the largest: a target of 20 ms would
        // go to 40 and then 60.
        attributes_.tlength = std::min(largest, attributes_.tlength + duration_bytes(spec_, pulse_target_buffer));
        // The next step needs a full set of new underruns, which gives the longer buffer a chance
        // to prove itself.
        next_underrun_ = 0;
        if (pa_operation* growing = pa_stream_set_buffer_attr(stream_, &attributes_, &PulseStream::on_buffer_grown, this))
            pa_operation_unref(growing);
    }

    // Publishes what the server really grants, converted back to time: 3840 bytes of 48000 Hz
    // stereo float are 10000 us.
    void store_granted_buffer() {
        if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_))
            errors_->timing->buffer_us.store(static_cast<std::uint32_t>(pa_bytes_to_usec(granted->tlength, &spec_)),
                                             std::memory_order_relaxed);
    }

    std::shared_ptr<PulseConnection> connection_;
    std::unique_ptr<DeviceCallback> callback_;
    std::shared_ptr<StreamErrors> errors_;
    pa_sample_spec spec_;
    std::size_t frame_bytes_;
    // Null until connect has created it; the destructor then has nothing to undo.
    pa_stream* stream_ = nullptr;
    // The lengths last asked for, not those granted; growth builds on them.
    pa_buffer_attr attributes_{};
    bool ready_ = false;  // connected; set and read under the loop's lock
    // Written by the thread that calls start and read on the event thread, paired by release and
    // acquire.
    std::atomic<bool> started_{false};
    // Times of the last underruns, on the connection's thread only.
    std::array<std::chrono::steady_clock::time_point, pulse_underruns_before_growth> recent_underruns_{};
    std::size_t next_underrun_ = 0;
};

// Uses the server's sink index as the DeviceId and keeps the last listing, so that name and format
// can usually be answered without asking the server again.
class PulseOutputLibrary final : public OutputDeviceLibrary {
public:
    std::expected<std::vector<DeviceId>, std::string> output_devices() override {
        auto sinks = list_sinks();
        if (!sinks) return std::unexpected(sinks.error());
        std::vector<DeviceId> devices;
        for (const SinkInfo& sink : *sinks) devices.push_back(sink.index);
        return devices;
    }

    // The server gives its default by name, so a fresh listing is needed to find the matching
    // index. The lock covers only the query, since list_sinks takes it itself. Errors and a
    // missing default both end as no device.
    std::optional<DeviceId> default_output_device() override {
        auto connection = connected();
        if (!connection) return std::nullopt;
        DefaultSinkAnswer answer{connection->get(), std::nullopt};
        {
            PulseConnection::Locked locked(**connection);
            if (!(*connection)->finish(pa_context_get_server_info((*connection)->context(), on_server_info, &answer)))
                return std::nullopt;
        }
        if (!answer.name) return std::nullopt;
        auto sinks = list_sinks();
        if (!sinks) return std::nullopt;
        for (const SinkInfo& sink : *sinks)
            if (sink.name == *answer.name) return sink.index;
        return std::nullopt;
    }

    // Gives the readable description, not the server's internal sink name; an empty description
    // counts as no name.
    std::optional<std::string> device_name(DeviceId device) override {
        const SinkInfo* sink = find_sink(device);
        if (!sink || sink->description.empty()) return std::nullopt;
        return sink->description;
    }

    std::expected<DeviceFormat, std::string> default_output_format(DeviceId device) override {
        const SinkInfo* sink = find_sink(device);
        if (!sink) return std::unexpected(std::string("the device is gone"));
        if (sink->spec.channels == 0) return std::unexpected(std::string("the device has no output channels"));
        DeviceFormat format;
        format.sample_rate = sink->spec.rate;
        format.channel_count = sink->spec.channels;
        format.sample_format = SampleFormat::f32;  // the server converts to whatever the sink takes
        return format;
    }

    std::expected<std::unique_ptr<OutputStream>, std::string> open_stream(DeviceId device, const DeviceFormat& format,
                                                                          std::unique_ptr<DeviceCallback> callback,
                                                                          std::shared_ptr<StreamErrors> errors) override {
        if (format.sample_format != SampleFormat::f32)
            return std::unexpected("PulseAudio streams are opened in F32, not " +
                                   std::string(sample_format_name(format.sample_format)));
        const SinkInfo* sink = find_sink(device);
        if (!sink) return std::unexpected(std::string("the device is gone"));
        auto connection = connected();
        if (!connection) return std::unexpected(connection.error());
        // FLOAT32NE is 32-bit float in the machine's own byte order, which is what lets the
        // callback write plain floats into the buffer.
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_FLOAT32NE;
        spec.rate = format.sample_rate;
        spec.channels = static_cast<std::uint8_t>(format.channel_count);
        SinkInfo target = *sink;
        // The map must have as many channels as the stream. The sink's own layout is kept when the
        // counts agree, otherwise a default one for that count is used. `target` is a copy, so the
        // cached sink stays as listed.
        if (target.channels.channels != spec.channels) pa_channel_map_init_auto(&target.channels, spec.channels, PA_CHANNEL_MAP_DEFAULT);
        auto stream = std::make_unique<PulseStream>(*connection, std::move(callback), std::move(errors), spec);
        if (auto connected_stream = stream->connect(target); !connected_stream) return std::unexpected(connected_stream.error());
        std::unique_ptr<OutputStream> opened = std::move(stream);
        return opened;
    }

private:
    // Reconnects when the server went away since the last call. A stream still open on the old
    // connection keeps that one alive through its own reference.
    std::expected<std::shared_ptr<PulseConnection>, std::string> connected() {
        if (connection_ && connection_->alive()) return connection_;
        auto made = PulseConnection::connect();
        if (!made) return std::unexpected(made.error());
        connection_ = *made;
        return connection_;
    }

    std::expected<std::vector<SinkInfo>, std::string> list_sinks() {
        auto connection = connected();
        if (!connection) return std::unexpected(connection.error());
        SinkListing listing{connection->get(), {}, false};
        // Taken after connected(), which locks the loop itself through alive().
        PulseConnection::Locked locked(**connection);
        if (!(*connection)->finish(pa_context_get_sink_info_list((*connection)->context(), on_sink, &listing)) || listing.failed)
            return std::unexpected(pulse_error((*connection)->context()));
        // Replacing the cache invalidates pointers that find_sink gave out earlier; a failed
        // listing leaves the old cache in place.
        sinks_ = listing.sinks;
        return listing.sinks;
    }

    // Looks in the cache first and, if the id is not there, lists once more and looks again, so a
    // sink added since the last listing is found. The pointer refers into sinks_ and is good only
    // until the next listing.
    const SinkInfo* find_sink(DeviceId device) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            for (const SinkInfo& sink : sinks_)
                if (sink.index == device) return &sink;
            if (attempt == 0 && !list_sinks()) return nullptr;
        }
        return nullptr;
    }

    std::shared_ptr<PulseConnection> connection_;
    std::vector<SinkInfo> sinks_;  // as last listed
};

}  // namespace

std::unique_ptr<OutputDeviceLibrary> make_pulse_output_library() { return std::make_unique<PulseOutputLibrary>(); }

}  // namespace tamberline::audio
