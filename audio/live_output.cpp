/*
 * Runs a live output on a thread of its own, which opens the stream, starts it and closes it
 * again. start_audio makes the channels and the meters, gives the thread its ends and waits for
 * one ready message, filling the handle only on success. The thread then frees what the callback
 * hands back and prints stream errors until a stop is asked for. stop_audio sends that request and
 * joins the thread.
 */
#include "audio/live_output.hpp"

#include <exception>
#include <future>
#include <system_error>
#include <utility>
#include <variant>

#include "audio/system_output_library.hpp"
#include "audio/stream_errors.hpp"
#include "audio/thread_name.hpp"

namespace tamberline::audio {

namespace {

using ReadyMessage = std::expected<StreamInfo, std::string>;

// How often the output's thread looks at returned items and the lost flag between stop requests.
constexpr std::chrono::milliseconds housekeeping_period{10};

// Everything the output's thread owns from its start.
struct OutputThreadStart {
    OutputLibraryFactory make_library;
    std::optional<std::string> device;
    OutputSound sound;
    EventReceiver event_rx;
    CallbackShare callback_share;
    ControlReceiver control_rx;
    std::promise<ReadyMessage> ready_tx;
    std::shared_ptr<StreamErrors> errors;
};

// Frees, here, what the device callback handed back; emptied wavetable lists go round again.
void free_returned(ControlReceiver& control_rx) {
    while (auto item = control_rx.try_receive()) {
        if (auto* tables = std::get_if<engine::RetiredTables>(&*item)) control_rx.recycle(std::move(*tables));
        item.reset();
    }
}

// A promise takes one value and throws on a second, so the first message stands.
void report(std::promise<ReadyMessage>& ready_tx, ReadyMessage message) {
    try {
        ready_tx.set_value(std::move(message));
    } catch (const std::future_error&) {
        // reported already
    }
}

void audio_thread_main(OutputThreadStart start) {
    set_current_thread_name("tamberline-audio");
    // Declared before the stream, so that on any return the stream is destroyed first and its
    // library after it.
    std::unique_ptr<OutputDeviceLibrary> library;
    std::unique_ptr<OutputStream> stream;
    try {
        library = start.make_library();
        auto opened = open_output(*library, start.device, start.sound, std::move(start.event_rx),
                                  std::move(start.callback_share), start.errors);
        if (!opened) return report(start.ready_tx, std::unexpected(std::move(opened.error())));
        stream = std::move(opened->stream);
        if (auto started = stream->start(); !started) {
            stream.reset();
            return report(start.ready_tx, std::unexpected("could not start playback: " + started.error()));
        }
        // Sent only after start() succeeds, so a handle is never given out for a stream that did
        // not start.
        report(start.ready_tx, std::move(opened->info));
    } catch (const std::exception& e) {
        stream.reset();
        return report(start.ready_tx, std::unexpected(std::string(e.what())));
    }

    // A lost device leaves a stream that calls back without pause; closing it here ends that.
    while (true) {
        free_returned(start.control_rx);
        print_stream_errors(*start.errors);
        // The thread outlives a lost stream: it goes on housekeeping until the handle asks it to
        // stop.
        if (stream && start.errors->stream_lost->load(std::memory_order_acquire)) stream.reset();
        // The flag is checked before sleeping, so a stop sent while the device was still opening
        // ends the loop on its first pass.
        if (start.control_rx.wait_for_stop(housekeeping_period)) break;
    }
    // Close first, so that nothing the callback still hands back is freed on its thread.
    stream.reset();
    // Picks up what the callback sent between the loop's last pass and the close.
    free_returned(start.control_rx);
    print_stream_errors(*start.errors);
}

}  // namespace

// The old output is stopped before the new one moves in, since assigning to a std::thread that is
// still joinable ends the program. Self-assignment must return first, or it would stop the very
// output it should keep.
AudioHandle& AudioHandle::operator=(AudioHandle&& other) noexcept {
    if (this == &other) return *this;
    stop_audio(*this);
    event_tx = std::move(other.event_tx);
    control_tx = std::move(other.control_tx);
    stream_device = std::move(other.stream_device);
    meters = std::move(other.meters);
    audio_thread = std::move(other.audio_thread);
    stream_rate = other.stream_rate;
    stream_channels = other.stream_channels;
    return *this;
}

AudioHandle::~AudioHandle() { stop_audio(*this); }

// The request has to precede the join, which would otherwise wait without end. A second call finds
// the stop end empty and no thread to join, so it merely clears again.
void stop_audio(AudioHandle& handle) {
    handle.control_tx.send_stop();
    if (handle.audio_thread.joinable()) handle.audio_thread.join();
    handle.stream_device.clear();
    handle.event_tx = EventSender();
    // read_audio_status takes empty meters as no running output; the rate and channel count keep
    // their last values.
    handle.meters.reset();
}

std::expected<AudioHandle, std::string> start_audio(std::optional<std::string> device, OutputSound sound) {
    return start_audio(make_system_output_library, std::move(device), std::move(sound));
}

std::expected<AudioHandle, std::string> start_audio(OutputLibraryFactory make_library, std::optional<std::string> device,
                                                    OutputSound sound) {
    std::promise<ReadyMessage> ready_tx;
    std::future<ReadyMessage> ready_rx = ready_tx.get_future();
    auto events = EventChannel::make();
    auto meters = std::make_shared<MeterBuffers>();
    // Both pointers lead into the MeterBuffers object and share its ownership, so the lost flag
    // and the timing stay valid for the thread even after the handle drops its meters.
    auto errors = std::make_shared<StreamErrors>(std::shared_ptr<std::atomic<bool>>(meters, &meters->stream_lost),
                                                 std::shared_ptr<StreamTiming>(meters, &meters->stream_timing));
    auto control = ControlChannel::make();

    AudioHandle handle;
    try {
        handle.audio_thread = std::thread(audio_thread_main,
                                          OutputThreadStart{std::move(make_library), std::move(device), std::move(sound),
                                                            std::move(events.receiver),
                                                            CallbackShare{control.callback_tx, meters},
                                                            std::move(control.receiver), std::move(ready_tx), errors});
    } catch (const std::system_error& e) {
        return std::unexpected("could not spawn the audio thread: " + e.code().message());
    }
    const auto deadline = std::chrono::steady_clock::now() + audio_start_deadline;

    // Stays empty on a timeout or a broken promise; an error inside it means that the thread did
    // answer.
    std::optional<ReadyMessage> message;
    if (ready_rx.wait_until(deadline) == std::future_status::ready) {
        try {
            message = ready_rx.get();
        } catch (const std::future_error&) {
            // the thread ended without a word
        }
    }
    if (!message) {
        control.stop_tx.send_stop();  // it closes the stream as soon as it gets that far
        // Without this the handle's destructor would join, and wait as long as the device hangs.
        handle.audio_thread.detach();
        return std::unexpected(std::string("the audio device did not start in time"));
    }
    if (!*message) {
        // A thread that reported an error returns without entering its loop, so no stop request is
        // needed.
        handle.audio_thread.join();
        return std::unexpected(std::move(message->error()));
    }
    handle.event_tx = std::move(events.sender);
    // From here the handle's destructor can send the stop before it joins.
    handle.control_tx = std::move(control.stop_tx);
    handle.stream_device = std::move((*message)->device_name);
    handle.meters = std::move(meters);
    handle.stream_rate = (*message)->rate;
    handle.stream_channels = (*message)->channel_count;
    return handle;
}

}  // namespace tamberline::audio
