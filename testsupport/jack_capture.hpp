#pragma once
// A JACK client that listens to another client's output ports and tells when the first sound
// after a moment passed through the graph, on JACK's own clock (jack_get_time), plus the
// playback latency the server reports between those ports and the device.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct _jack_client;
struct _jack_port;

namespace tamberline::testsupport {

class JackCapture {
public:
    // Connects to `source_client`'s ports "out_1" and "out_2" (for example "Tamberline").
    explicit JackCapture(const std::string& source_client);
    ~JackCapture();
    JackCapture(const JackCapture&) = delete;
    JackCapture& operator=(const JackCapture&) = delete;

    bool listening() const { return listening_; }
    // JACK's clock now, in microseconds.
    std::uint64_t now_us() const;
    // From `since_us` (JACK's clock) to the first sample louder than `threshold` reaching the
    // device: its cycle's time plus its place in the cycle plus the playback latency.
    std::optional<std::chrono::microseconds> delay_to_first_sound(std::uint64_t since_us, std::chrono::milliseconds limit,
                                                                  float threshold = 1e-4f);
    bool wait_for_silence(std::chrono::milliseconds quiet_for, std::chrono::milliseconds limit, float threshold = 1e-4f);
    // Frames between the source's ports and the device, as the server reports them.
    std::uint32_t playback_latency_frames() const;

private:
    static int on_process(std::uint32_t frames, void* self);

    _jack_client* client_ = nullptr;
    _jack_port* inputs_[2] = {nullptr, nullptr};
    std::string source_port_;
    bool listening_ = false;
    float threshold_ = 1e-4f;
    std::atomic<std::uint64_t> armed_since_{0};   // 0: not looking
    std::atomic<std::uint64_t> sound_at_us_{0};   // when the looked-for sound passed
    std::atomic<std::uint64_t> last_loud_us_{0};
    double rate_ = 48000.0;
};

}  // namespace tamberline::testsupport
