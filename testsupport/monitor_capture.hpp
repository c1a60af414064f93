#pragma once
// Listens to what reaches a PulseAudio sink, through `parec` on its monitor, and tells when the
// first sound after a moment arrived. Each sample's time comes from the steady clock: the
// earliest any chunk could have been captured, given when it was read; what the monitor itself
// holds back only makes a measured delay longer, never shorter.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/child_process.hpp"

namespace tamberline::testsupport {

class MonitorCapture {
public:
    using Clock = std::chrono::steady_clock;

    // Stereo float frames from `sink`'s monitor at `rate`; returns once the first ones arrived.
    MonitorCapture(const std::string& sink, unsigned rate, std::string fifo_path);
    ~MonitorCapture();
    MonitorCapture(const MonitorCapture&) = delete;
    MonitorCapture& operator=(const MonitorCapture&) = delete;

    bool capturing() const { return frames_read_.load() > 0; }

    // When the first sample louder than `threshold` that was captured at or after `since`
    // arrived at the sink; nothing when none has within `limit`.
    std::optional<Clock::time_point> first_sound_after(Clock::time_point since, std::chrono::milliseconds limit,
                                                       float threshold = 1e-4f);
    // Waits until `quiet_for` passes with nothing louder than `threshold`, at most `limit`.
    bool wait_for_silence(std::chrono::milliseconds quiet_for, std::chrono::milliseconds limit,
                          float threshold = 1e-4f);

private:
    void read_loop(int fd);
    Clock::time_point frame_time(std::size_t frame) const;  // with mutex_ held

    unsigned rate_;
    std::string fifo_path_;
    std::unique_ptr<ChildProcess> parec_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> frames_read_{0};
    std::mutex mutex_;
    std::vector<float> loudness_;  // per frame, the larger magnitude of both channels
    std::optional<Clock::time_point> start_;  // the earliest time frame 0 can have been captured
};

}  // namespace tamberline::testsupport
