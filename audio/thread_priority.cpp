#include "audio/thread_priority.hpp"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace tamberline::audio {

namespace {

// PulseAudio's and JACK's own threads take 5 and above by default; the client stays below them.
constexpr int audio_thread_priority = 3;

std::atomic<bool> refusal_said{false};

}  // namespace

bool request_real_time_priority() {
    sched_param param{};
    param.sched_priority = audio_thread_priority;
    const int failed = pthread_setschedparam(pthread_self(), SCHED_RR, &param);
    if (failed == 0) return true;
    if (!refusal_said.exchange(true))
        std::fprintf(stderr, "tamberline: the audio thread runs without real-time priority (%s)\n", std::strerror(failed));
    return false;
}

}  // namespace tamberline::audio
