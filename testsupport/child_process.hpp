#pragma once
// A program started by a test; stopped (and only it) when the test is done.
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
    // Sends SIGTERM, then SIGKILL after a grace period, and reaps it. Safe to call twice.
    void stop();
    // Waits for it to end by itself; its exit status, or -1.
    int wait();

private:
    pid_t pid_ = -1;
};

// Runs a command to its end; its exit status.
int run_command(std::vector<std::string> argv, const std::string& output_file = "");

}  // namespace tamberline::testsupport
