#pragma once
// A private PulseAudio server with a null sink, for tests that play through a real audio
// service. It points this process's XDG_RUNTIME_DIR at itself, so audio clients created
// afterwards talk to it; it stops only the processes it started.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/child_process.hpp"

namespace tamberline::testsupport {

class PulseServer {
public:
    // Starts the server with one null sink "test_sink" described as `description`.
    explicit PulseServer(const std::string& description = "TestSink", unsigned rate = 48000, unsigned channels = 2);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool running() const { return running_; }
    const std::filesystem::path& runtime_dir() const { return runtime_dir_; }

    // Adds a null sink; answers its module id.
    std::optional<std::uint32_t> load_null_sink(const std::string& sink_name, const std::string& description,
                                                unsigned rate = 48000, unsigned channels = 2);
    // The module id of the first sink.
    std::uint32_t first_sink_module() const { return first_module_; }
    bool unload_module(std::uint32_t id);
    // Kills the server the hard way (the device vanishes with it).
    void kill_server();

    // Records interleaved float32 frames reaching a sink until stop().
    class Recording {
    public:
        Recording(const std::string& sink_name, unsigned rate, unsigned channels, std::filesystem::path file);
        std::vector<float> stop();

    private:
        std::filesystem::path file_;
        std::unique_ptr<ChildProcess> parec_;
    };
    Recording record(const std::string& sink_name = "test_sink", unsigned rate = 48000, unsigned channels = 2);

private:
    std::filesystem::path runtime_dir_;
    std::optional<std::string> old_runtime_dir_;
    std::uint32_t first_module_ = 0;
    bool running_ = false;
    std::unique_ptr<ChildProcess> keep_awake_;
    int recordings_ = 0;
};

}  // namespace tamberline::testsupport
