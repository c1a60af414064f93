#pragma once
// Controller sweeps change the sound many times a second; rebuilding the whole configuration
// and sending the whole record to the page for each message would swamp both. Changes are
// stored at once, and a worker thread posts the sound as it then stands at most once per
// interval, the last value winning.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "audio/midi_slots.hpp"

namespace tamberline::audio {

inline constexpr std::chrono::milliseconds midi_param_push_interval{20};

class MidiParamPush {
public:
    explicit MidiParamPush(MidiSlots slots, std::chrono::milliseconds interval = midi_param_push_interval);
    ~MidiParamPush();
    MidiParamPush(const MidiParamPush&) = delete;
    MidiParamPush& operator=(const MidiParamPush&) = delete;

    // The parameters changed: post them soon. Never waits for a post.
    void request();
    // Returns once every requested post is done.
    void settle();

private:
    void run(std::stop_token stop);
    void post_current_sound();

    MidiSlots slots_;
    std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    bool pending_ = false;
    bool posting_ = false;
    std::jthread worker_;
};

}  // namespace tamberline::audio
