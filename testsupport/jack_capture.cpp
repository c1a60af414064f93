/*
 * Listens to a JACK client's two outputs and measures when sound starts or has died down. JACK
 * calls `on_process` on its own thread, which stamps loud samples in JACK's microsecond clock. The
 * measuring calls poll those stamps from the test's thread. Times passed in should come from
 * `now_us`, so that both sides use one clock.
 */
#include "testsupport/jack_capture.hpp"

#include <jack/jack.h>

#include <cmath>
#include <thread>

namespace tamberline::testsupport {

JackCapture::JackCapture(const std::string& source_client) {
    // Fails when no server is running instead of starting one.
    client_ = jack_client_open("tamberline-capture", JackNoStartServer, nullptr);
    if (!client_) return;
    rate_ = jack_get_sample_rate(client_);
    inputs_[0] = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    inputs_[1] = jack_port_register(client_, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &JackCapture::on_process, this);
    // Ports can be connected only once the client is active, so activation comes before the
    // connects.
    if (!inputs_[0] || !inputs_[1] || jack_activate(client_) != 0) return;
    source_port_ = source_client + ":out_1";
    listening_ = jack_connect(client_, source_port_.c_str(), jack_port_name(inputs_[0])) == 0 &&
                 jack_connect(client_, (source_client + ":out_2").c_str(), jack_port_name(inputs_[1])) == 0;
}

JackCapture::~JackCapture() {
    if (!client_) return;
    // Ends the callbacks before the client is closed.
    jack_deactivate(client_);
    jack_client_close(client_);
}

std::uint64_t JackCapture::now_us() const { return jack_get_time(); }

int JackCapture::on_process(std::uint32_t frames, void* self_pointer) {
    auto* self = static_cast<JackCapture*>(self_pointer);
    const auto* left = static_cast<const float*>(jack_port_get_buffer(self->inputs_[0], frames));
    const auto* right = static_cast<const float*>(jack_port_get_buffer(self->inputs_[1], frames));
    jack_nframes_t cycle_start = 0;
    jack_time_t cycle_us = 0, next_us = 0;
    float period_us = 0.0f;
    if (jack_get_cycle_times(self->client_, &cycle_start, &cycle_us, &next_us, &period_us) != 0) return 0;
    const std::uint64_t since = self->armed_since_.load();
    for (std::uint32_t i = 0; i < frames; ++i) {
        // A frame counts as loud if either channel exceeds the threshold; a value equal to it is
        // still quiet.
        if (std::fabs(left[i]) <= self->threshold_ && std::fabs(right[i]) <= self->threshold_) continue;
        // The frame's place in the cycle is added to the cycle's start: frame 480 at 48000 Hz is
        // 10000 µs later.
        const std::uint64_t at = cycle_us + static_cast<std::uint64_t>(double(i) * 1e6 / self->rate_);
        self->last_loud_us_.store(at);
        // Keeps the first loud frame only, and only from a cycle that began at or after the armed
        // time, so sound from an earlier cycle is not taken for the answer. Zero means not armed
        // or not yet heard.
        if (since != 0 && cycle_us >= since && self->sound_at_us_.load() == 0) self->sound_at_us_.store(at);
    }
    return 0;
}

// The longest way from the source port to the device, or 0 if the port is gone.
std::uint32_t JackCapture::playback_latency_frames() const {
    jack_port_t* source = jack_port_by_name(client_, source_port_.c_str());
    if (!source) return 0;
    jack_latency_range_t range{0, 0};
    jack_port_get_latency_range(source, JackPlaybackLatency, &range);
    return range.max;
}

std::optional<std::chrono::microseconds> JackCapture::delay_to_first_sound(std::uint64_t since_us,
                                                                           std::chrono::milliseconds limit,
                                                                           float threshold) {
    threshold_ = threshold;
    sound_at_us_ = 0;
    // Armed last: a hit stored before the old result was cleared would be lost.
    armed_since_ = since_us;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const std::uint64_t at = sound_at_us_.load()) {
            armed_since_ = 0;
            // The stamp marks the sound in JACK's cycle, so the way to the device is added. Heard
            // 10000 µs after `since_us` with 256 frames of latency at 48000 Hz, the delay is 15333
            // µs.
            const auto to_device = static_cast<std::uint64_t>(double(playback_latency_frames()) * 1e6 / rate_);
            return std::chrono::microseconds(at + to_device - since_us);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    armed_since_ = 0;
    return std::nullopt;
}

bool JackCapture::wait_for_silence(std::chrono::milliseconds quiet_for, std::chrono::milliseconds limit, float threshold) {
    threshold_ = threshold;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Works without arming, as the callback notes each loud frame anyway. For 300 ms of quiet
        // the last one must be at least 300000 µs old.
        if (now_us() - last_loud_us_.load() >= static_cast<std::uint64_t>(quiet_for.count()) * 1000) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace tamberline::testsupport
