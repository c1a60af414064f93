/*
 * Measures when sound reaches a sink: parec writes raw float frames into a fifo, and a reader
 * thread turns them into a growing list with one loudness value per frame. The thread also keeps
 * an estimate of when frame 0 was captured, so a frame's time is that estimate plus its index
 * divided by the rate. Queries poll from the caller's thread; the list and the estimate are shared
 * under the mutex, the stop flag and the frame count are atomics.
 */
#include "testsupport/monitor_capture.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamberline::testsupport {

namespace {

constexpr std::size_t channels = 2;

}  // namespace

MonitorCapture::MonitorCapture(const std::string& sink, unsigned rate, std::string fifo_path)
    : rate_(rate), fifo_path_(std::move(fifo_path)) {
    // Room for ten minutes, 28,800,000 frames at 48000 Hz, so that until then no push_back has to
    // move the list while the mutex is held.
    loudness_.reserve(std::size_t{rate} * 600);
    ::unlink(fifo_path_.c_str());
    // After an early return capturing() stays false, and the destructor copes with the absent
    // child and thread.
    if (::mkfifo(fifo_path_.c_str(), 0600) != 0) return;
    // Open for reading first, without waiting, so that parec's open for writing finds a reader.
    const int fd = ::open(fifo_path_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return;
    parec_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"parec", "-d", sink + ".monitor", "--format=float32le", "--rate=" + std::to_string(rate),
                                 "--channels=2", "--raw", "--latency-msec=1", "--process-time-msec=1"},
        fifo_path_);
    reader_ = std::thread([this, fd] { read_loop(fd); });
    // Gives up after about 3 s, so callers still have to check capturing().
    for (int i = 0; i < 300 && !capturing(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

MonitorCapture::~MonitorCapture() {
    // Set before the join: the loop looks at the flag at least after each 50 ms poll timeout, so
    // the thread ends even if nothing more arrives.
    stop_ = true;
    if (parec_) parec_->stop();
    if (reader_.joinable()) reader_.join();
    ::unlink(fifo_path_.c_str());
}

void MonitorCapture::read_loop(int fd) {
    std::vector<char> bytes(64 * 1024);
    std::size_t pending = 0;  // bytes of an unfinished frame
    while (!stop_) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        // New bytes go behind the unfinished frame, which is under 8 bytes, so there is always
        // room to read.
        const ssize_t got = ::read(fd, bytes.data() + pending, bytes.size() - pending);
        // Taken before the lock, so that waiting for the mutex cannot make the frames look later
        // than they were.
        const auto now = Clock::now();
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) continue;
        // Once the writer has left, poll returns at once and read gives 0; the pause keeps the
        // loop from spinning.
        if (got == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // no writer yet, or it left
            continue;
        }
        if (got < 0) break;
        const std::size_t total = pending + static_cast<std::size_t>(got);
        const std::size_t frame_bytes = channels * sizeof(float);
        const std::size_t frames = total / frame_bytes;
        {
            std::lock_guard lock(mutex_);
            for (std::size_t f = 0; f < frames; ++f) {
                float sample[channels];
                std::memcpy(sample, bytes.data() + f * frame_bytes, frame_bytes);
                loudness_.push_back(std::max(std::fabs(sample[0]), std::fabs(sample[1])));
            }
            // The last frame read can have been captured no later than now.
            const auto start = now - std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(double(loudness_.size()) / rate_));
            // Delays in delivery only push the estimate later, so the smallest is kept. At 48000
            // Hz, 480 frames read by 1.000 s give 0.990 s; 960 frames by 1.015 s give 0.995 s,
            // which is ignored.
            if (!start_ || start < *start_) start_ = start;
        }
        frames_read_ += frames;
        pending = total - frames * frame_bytes;
        std::memmove(bytes.data(), bytes.data() + frames * frame_bytes, pending);
    }
    ::close(fd);
}

// start_ must be set, as the caller checks under the same lock. At 48000 Hz frame 24000 lies 0.5 s
// after it.
MonitorCapture::Clock::time_point MonitorCapture::frame_time(std::size_t frame) const {
    return *start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(frame) / rate_));
}

std::optional<MonitorCapture::Clock::time_point> MonitorCapture::first_sound_after(Clock::time_point since,
                                                                                  std::chrono::milliseconds limit,
                                                                                  float threshold) {
    const auto deadline = Clock::now() + limit;
    std::size_t next = 0;
    bool placed = false;
    while (Clock::now() < deadline) {
        {
            std::lock_guard lock(mutex_);
            if (start_) {
                // The starting frame is worked out once; after that next only moves forward, so no
                // frame is examined twice. It may lie beyond the end of the list, and the scan
                // then waits for the list to grow.
                if (!placed) {
                    // The first frame that can have been captured at or after `since`.
                    const double offset = std::chrono::duration<double>(since - *start_).count() * rate_;
                    // A moment 0.25 s after the start gives frame 12000 at 48000 Hz; one before
                    // the start gives frame 0.
                    next = offset > 0.0 ? static_cast<std::size_t>(std::floor(offset)) : 0;
                    placed = true;
                }
                for (; next < loudness_.size(); ++next)
                    if (loudness_[next] > threshold) return frame_time(next);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return std::nullopt;
}

bool MonitorCapture::wait_for_silence(std::chrono::milliseconds quiet_for, std::chrono::milliseconds limit,
                                      float threshold) {
    const auto deadline = Clock::now() + limit;
    // 200 ms at 48000 Hz is 9600 frames. The newest frames are judged, including those from before
    // the call, so it can return at once.
    const std::size_t quiet_frames = static_cast<std::size_t>(quiet_for.count()) * rate_ / 1000;
    while (Clock::now() < deadline) {
        {
            std::lock_guard lock(mutex_);
            if (loudness_.size() >= quiet_frames &&
                std::all_of(loudness_.end() - static_cast<std::ptrdiff_t>(quiet_frames), loudness_.end(),
                            [threshold](float v) { return v <= threshold; }))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace tamberline::testsupport
