#include "audio/jack_server_watch.hpp"

#include <jack/jack.h>

namespace tamberline::audio {
namespace {

// JACK reports a missing server on standard error, several lines per attempt; a missing server
// is a normal state here, checked every few seconds.
void quiet(const char*) {}

void on_server_gone(void* lost) { static_cast<std::atomic<bool>*>(lost)->store(true); }

}  // namespace

JackServerWatch::JackServerWatch() {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
}

JackServerWatch::~JackServerWatch() {
    if (client_) jack_client_close(client_);
}

bool JackServerWatch::server_running() {
    if (client_ && lost_.load()) {
        jack_client_close(client_);
        client_ = nullptr;
        return false;
    }
    if (client_) return true;
    client_ = jack_client_open("tamberline-watch", JackNoStartServer, nullptr);
    if (!client_) return false;
    lost_.store(false);
    jack_on_shutdown(client_, on_server_gone, &lost_);
    return true;
}

}  // namespace tamberline::audio
