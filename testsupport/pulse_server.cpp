/*
 * Runs a PulseAudio daemon in a temporary runtime directory and drives it with command line tools.
 * XDG_RUNTIME_DIR is set before the first of them starts, so that the daemon, pactl, pacat and
 * parec meet in that directory. A recording is a parec child writing raw floats to a file there,
 * read back on stop. The files go with the directory when the server object is destroyed, so a
 * recording has to be stopped before that.
 */
#include "testsupport/pulse_server.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace tamberline::testsupport {

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The values are joined unquoted and the module splits its arguments at spaces, so a name or
// description must not contain one.
std::string sink_module_args(const std::string& name, const std::string& description, unsigned rate,
                             unsigned channels) {
    return "sink_name=" + name + " rate=" + std::to_string(rate) + " channels=" + std::to_string(channels) +
           " sink_properties=device.description=" + description;
}

}  // namespace

PulseServer::PulseServer(const std::string& description, unsigned rate, unsigned channels) {
    char pattern[] = "/tmp/tamberline-pulse-XXXXXX";
    if (!mkdtemp(pattern)) return;
    runtime_dir_ = pattern;
    // Copied before setenv, which may invalidate the pointer from getenv. It stays empty when the
    // variable was unset, which tells the destructor to unset it again.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_runtime_dir_ = old;
    setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
    // -n: no default configuration, so no stand-in sink hides a device that vanishes.
    const int started = run_command({"pulseaudio", "--daemonize=yes", "-n", "--exit-idle-time=-1", "--disallow-exit",
                                     "--use-pid-file=yes", "--log-target=file:" + (runtime_dir_ / "pa.log").string(),
                                     "--load=module-native-protocol-unix",
                                     "--load=module-null-sink " + sink_module_args("test_sink", description, rate,
                                                                                    channels)});
    // running_ stays false here, and the destructor then only restores the environment and removes
    // the directory.
    if (started != 0) return;
    // The daemon may not answer yet, so pactl is tried up to 100 times with 50 ms after each
    // failure.
    for (int i = 0; i < 100 && !running_; ++i) {
        running_ = run_command({"pactl", "info"}) == 0;
        if (!running_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto modules = runtime_dir_ / "modules.txt";
    run_command({"pactl", "list", "short", "modules"}, modules.string());
    std::istringstream lines(read_file(modules));
    std::string line;
    while (std::getline(lines, line))
        if (line.find("module-null-sink") != std::string::npos) {
            // Each line starts with the module's id and stoul stops at the tab behind it: "1",
            // tab, "module-null-sink" gives 1. The first match is test_sink, the only null sink
            // loaded so far.
            first_module_ = static_cast<std::uint32_t>(std::stoul(line));
            break;
        }
    // An idle null sink sleeps in long blocks; a steady client keeps its clock running.
    keep_awake_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"pacat", "--latency-msec=10", "-d", "test_sink", "/dev/zero"});
}

PulseServer::~PulseServer() {
    // The player is ended before its server. The directory has to go last, because kill_server
    // reads the pid file inside it.
    keep_awake_.reset();
    kill_server();
    if (old_runtime_dir_) setenv("XDG_RUNTIME_DIR", old_runtime_dir_->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!runtime_dir_.empty()) fs::remove_all(runtime_dir_, ec);
}

std::optional<std::uint32_t> PulseServer::load_null_sink(const std::string& sink_name, const std::string& description,
                                                         unsigned rate, unsigned channels) {
    const auto out = runtime_dir_ / "load.txt";
    if (run_command({"pactl", "load-module", "module-null-sink", sink_module_args(sink_name, description, rate, channels)},
                    out.string()) != 0)
        return std::nullopt;
    // pactl prints the new module's id, which run_command has put in load.txt; stoul would throw
    // if that were empty.
    return static_cast<std::uint32_t>(std::stoul(read_file(out)));
}

bool PulseServer::unload_module(std::uint32_t id) {
    return run_command({"pactl", "unload-module", std::to_string(id)}) == 0;
}

void PulseServer::kill_server() {
    // Makes a second call do nothing; the pid file can outlive a killed server, and its number may
    // by then belong to another process.
    if (!running_) return;
    const std::string pid_text = read_file(runtime_dir_ / "pulse" / "pid");
    if (!pid_text.empty()) {
        const pid_t pid = static_cast<pid_t>(std::stol(pid_text));
        kill(pid, SIGKILL);
        // The daemon has detached itself and cannot be waited for as a child, so signal 0 probes
        // for up to about 2 s whether it still exists.
        for (int i = 0; i < 100 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    running_ = false;
}

PulseServer::Recording PulseServer::record(const std::string& sink_name, unsigned rate, unsigned channels) {
    // The counter gives each recording its own file, recording-0.raw, then recording-1.raw, so
    // several can run at once.
    return Recording(sink_name, rate, channels, runtime_dir_ / ("recording-" + std::to_string(recordings_++) + ".raw"));
}

PulseServer::Recording::Recording(const std::string& sink_name, unsigned rate, unsigned channels, fs::path file)
    : file_(std::move(file)) {
    parec_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"parec", "-d", sink_name + ".monitor", "--format=float32le",
                                 "--rate=" + std::to_string(rate), "--channels=" + std::to_string(channels), "--raw",
                                 "--latency-msec=10", "--process-time-msec=10"},
        file_.string());
    // Returns once frames arrive, so what the test plays next is on the recording.
    for (int i = 0; i < 300; ++i) {
        std::error_code ec;
        if (fs::file_size(file_, ec) > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<float> PulseServer::Recording::stop() {
    // parec is ended before the file is read, so that the file no longer grows.
    parec_.reset();
    const std::string bytes = read_file(file_);
    // The division drops a float cut off at the end: 4002 bytes give 1000 samples. A cut frame is
    // not dropped, so the count need not be a multiple of the channels.
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

}  // namespace tamberline::testsupport
