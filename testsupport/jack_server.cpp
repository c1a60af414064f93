#include "testsupport/jack_server.hpp"

#include <cstdlib>
#include <unistd.h>

namespace tamberline::testsupport {

JackServer::JackServer() : name_("tamberline-test-" + std::to_string(getpid())) {
    if (const char* old = std::getenv("JACK_DEFAULT_SERVER")) old_default_ = old;
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    jackd_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"jackd", "-n", name_, "-d", "dummy", "-r", "48000", "-p", "256"});
    running_ = jackd_->started() && run_command({"jack_wait", "-w", "-t", "10", "-s", name_}) == 0;
}

void JackServer::stop() {
    jackd_.reset();
    running_ = false;
}

JackServer::~JackServer() {
    stop();
    if (old_default_) setenv("JACK_DEFAULT_SERVER", old_default_->c_str(), 1);
    else unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace tamberline::testsupport
