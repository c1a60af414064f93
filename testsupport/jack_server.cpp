#include "testsupport/jack_server.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tamberline::testsupport {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* name_prefix = "tamberline-test-";

struct RunningProcess {
    pid_t pid;
    std::string command;  // NULs between the arguments turned into spaces
};

// Every process whose program is jackd (or jackdbus), zombies left out.
std::vector<RunningProcess> jack_servers_alive() {
    std::vector<RunningProcess> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid_text = entry.path().filename().string();
        if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat;
        std::getline(stat_file, stat);
        const auto close = stat.rfind(')');
        const auto open = stat.find('(');
        if (close == std::string::npos || open == std::string::npos || close + 2 >= stat.size()) continue;
        const std::string comm = stat.substr(open + 1, close - open - 1);
        if (comm.rfind("jackd", 0) != 0 || stat[close + 2] == 'Z') continue;
        std::ifstream cmdline_file(entry.path() / "cmdline", std::ios::binary);
        std::stringstream cmdline;
        cmdline << cmdline_file.rdbuf();
        std::string command = cmdline.str();
        for (char& c : command)
            if (c == '\0') c = ' ';
        found.push_back({static_cast<pid_t>(std::stol(pid_text)), command});
    }
    return found;
}

// A test server whose test process is gone: nobody will stop it. It may be stuck on the
// database lock with its signals blocked, so it is killed outright.
bool is_orphaned_test_server(const RunningProcess& p) {
    const auto at = p.command.find(std::string("-n ") + name_prefix);
    if (at == std::string::npos) return false;
    const std::string owner = p.command.substr(at + 3 + std::string(name_prefix).size());
    const pid_t owner_pid = static_cast<pid_t>(std::strtol(owner.c_str(), nullptr, 10));
    return owner_pid > 0 && kill(owner_pid, 0) != 0;
}

void end_orphaned_test_servers() {
    for (const auto& p : jack_servers_alive())
        if (is_orphaned_test_server(p)) kill(p.pid, SIGKILL);
    for (int i = 0; i < 100; ++i) {
        bool any = false;
        for (const auto& p : jack_servers_alive()) any = any || is_orphaned_test_server(p);
        if (!any) return;
        std::this_thread::sleep_for(20ms);
    }
}

// With no JACK server alive, the registry, segments, sockets, semaphores and metadata database
// in /dev/shm belong to nobody; JACK makes them afresh.
void clear_what_dead_servers_left() {
    if (!jack_servers_alive().empty()) return;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/dev/shm", ec)) {
        struct stat info {};
        if (entry.path().filename().string().rfind("jack", 0) != 0 || lstat(entry.path().c_str(), &info) != 0 ||
            info.st_uid != getuid())
            continue;
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

}  // namespace

JackTurn::JackTurn() {
    const std::string path = (fs::temp_directory_path() / "tamberline-jack-test.lock").string();
    fd_ = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

JackTurn::~JackTurn() {
    if (fd_ >= 0) close(fd_);
}

JackServer::JackServer() : name_(name_prefix + std::to_string(getpid())) {
    if (const char* old = std::getenv("JACK_DEFAULT_SERVER")) old_default_ = old;
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);

    turn_ = std::make_unique<JackTurn>();
    if (!turn_->held()) return;
    end_orphaned_test_servers();
    // Cleared only after a failed start: a process that has used JACK keeps the old registry
    // mapped and would not find a server entered in a new one.
    running_ = start_once() || (clear_what_dead_servers_left(), start_once());
}

bool JackServer::start_once() {
    jackd_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"jackd", "-n", name_, "-d", "dummy", "-r", "48000", "-p", "256"});
    // Ready once a client can list its ports; each try is bounded, as a JACK client can hang.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (jackd_->running() && std::chrono::steady_clock::now() < deadline) {
        if (run_command({"jack_lsp", "-s", name_}, "", 5s) == 0) return true;
        std::this_thread::sleep_for(50ms);
    }
    jackd_->stop(5s);
    return false;
}

void JackServer::stop() {
    // A server killed mid-shutdown leaves its registry entry behind: it gets time to end cleanly.
    if (jackd_) jackd_->stop(5s);
    jackd_.reset();
    running_ = false;
    turn_.reset();
}

JackServer::~JackServer() {
    stop();
    if (old_default_) setenv("JACK_DEFAULT_SERVER", old_default_->c_str(), 1);
    else unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace tamberline::testsupport
