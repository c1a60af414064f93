#pragma once
// A private JACK server with the dummy driver, for tests that carry MIDI through a real
// service. Its name goes into JACK_DEFAULT_SERVER for this process, so parallel tests never
// share one; it stops only the server it started.
//
// JACK keeps one registry of eight servers and one metadata database per user in /dev/shm,
// shared by every server on the machine. A server or client killed outright leaves its
// registry entry behind for good and can leave the database locked, after which every JACK
// program hangs. So test servers run one at a time across processes, and when one fails to
// start with no other JACK server alive, what earlier ones left in /dev/shm is cleared.
#include <memory>
#include <optional>
#include <string>

#include "testsupport/child_process.hpp"

namespace tamberline::testsupport {

// The machine-wide turn of one test JACK server, held while it lives.
class JackTurn {
public:
    JackTurn();
    ~JackTurn();
    JackTurn(const JackTurn&) = delete;
    JackTurn& operator=(const JackTurn&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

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
    bool start_once();

    std::string name_;
    std::optional<std::string> old_default_;
    std::unique_ptr<JackTurn> turn_;
    std::unique_ptr<ChildProcess> jackd_;
    bool running_ = false;
};

}  // namespace tamberline::testsupport
