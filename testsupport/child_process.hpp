#pragma once
// A program started by a test; stopped (and only it) when the test is done.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tamberline::testsupport {

class ChildProcess {
public:
    // Starts argv[0] (looked up in PATH) with its output sent to `output_file` (or /dev/null when empty).
    explicit ChildProcess(std::vector<std::string> argv, const std::string& output_file = "");
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Sends SIGTERM, then SIGKILL after `grace`, and reaps it. Safe to call twice.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(1));
    // Waits up to `limit` for it to end by itself; its exit status, or -1 when it had to be
    // killed, so a helper program that hangs fails the test instead of stalling it.
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Whether it is still running (reaps it when it has ended).
    bool running();

private:
    pid_t pid_ = -1;
};

// Runs a command to its end, or kills it after `limit`; its exit status, or -1.
int run_command(std::vector<std::string> argv, const std::string& output_file = "",
                std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace tamberline::testsupport
