#pragma once
// MPE timbre (controller 74 on every sounding note) changes the sound many times a second;
// rebuilding the whole configuration and sending the whole record to the page for each message
// would swamp both. Those changes are stored at once, and a worker thread posts the sound as it
// then stands at most once per interval, the last value winning. Every other controller posts
// its sound at once on the MIDI thread, so it reaches the engine before a later note.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "audio/midi_slots.hpp"

namespace tamberline::audio {

inline constexpr std::chrono::milliseconds midi_param_push_interval{20};

// Builds `sound` at the output's rate and posts it when an output runs. The caller holds
// `sound_change` and took `sound` under the parameter lock.
void post_sound_config(MidiSlots& slots, const params::SynthParams& sound);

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
