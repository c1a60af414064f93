/*
 * Starts a program and makes sure it is ended and reaped by the time its owner goes away. `pid_`
 * holds the whole state: positive while there is a child to look after, -1 once it is reaped,
 * moved away or was never started. Clearing it at once matters, because the system may give the
 * number to another process.
 */
#include "testsupport/child_process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tamberline::testsupport {

ChildProcess::ChildProcess(std::vector<std::string> argv, const std::string& output_file) {
    std::vector<char*> args;
    // These pointers lead into the strings of `argv`, which must stay untouched until the spawn
    // has returned.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = output_file.empty() ? "/dev/null" : output_file;
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Follows the open, so that errors land in the same file as the output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

// The source gives up the pid; otherwise its destructor would stop the child.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

ChildProcess::~ChildProcess() { stop(); }

namespace {

// Reaps `pid` if it has ended; its wait status, or nothing while it runs.
std::optional<int> reap(pid_t pid) {
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (r == 0) return std::nullopt;
    return status;  // ended, or no longer our child: either way it is gone
}

}  // namespace

void ChildProcess::stop(std::chrono::milliseconds grace) {
    // `kill` with 0 or -1 would signal a whole group of processes.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        if (reap(pid_)) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    // SIGKILL cannot be caught, so this wait has no time limit.
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

int ChildProcess::wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto status = reap(pid_)) {
            pid_ = -1;
            // A child ended by a signal has no exit status and gives -1.
            return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // With no grace the polling loop is skipped, and SIGKILL follows SIGTERM directly.
    stop(std::chrono::milliseconds(0));
    return -1;
}

bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    if (!reap(pid_)) return true;
    pid_ = -1;
    return false;
}

int run_command(std::vector<std::string> argv, const std::string& output_file, std::chrono::milliseconds limit) {
    ChildProcess child(std::move(argv), output_file);
    return child.wait(limit);
}

}  // namespace tamberline::testsupport
