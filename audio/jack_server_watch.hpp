#pragma once
// Tells whether a JACK server runs, without ever starting one. JACK's own client calls crash or
// complain when no server is there, so MIDI asks here first. While a server is found, one idle
// client stays registered with it to learn at once when it goes away.
#include <atomic>

struct _jack_client;

namespace tamberline::audio {

class JackServerWatch {
public:
    JackServerWatch();
    ~JackServerWatch();
    JackServerWatch(const JackServerWatch&) = delete;
    JackServerWatch& operator=(const JackServerWatch&) = delete;

    // True when the server found earlier has gone away. Every other client of it must be
    // closed before the next server_running().
    bool server_lost() const { return client_ && lost_.load(); }
    // True while a server is reachable. The call that first sees a loss answers false without
    // looking for a new server; the next one looks.
    bool server_running();

private:
    _jack_client* client_ = nullptr;
    std::atomic<bool> lost_{false};
};

}  // namespace tamberline::audio
