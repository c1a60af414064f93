#pragma once
// A private JACK server with the dummy driver, for tests that carry MIDI through a real
// service. Its name goes into JACK_DEFAULT_SERVER for this process, so parallel tests never
// share one; it stops only the server it started.
#include <memory>
#include <optional>
#include <string>

#include "testsupport/child_process.hpp"

namespace tamberline::testsupport {

class JackServer {
public:
    JackServer();
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool running() const { return running_; }
    const std::string& name() const { return name_; }
    void stop();

private:
    std::string name_;
    std::optional<std::string> old_default_;
    std::unique_ptr<ChildProcess> jackd_;
    bool running_ = false;
};

}  // namespace tamberline::testsupport
