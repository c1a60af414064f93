#pragma once
// The back end while a live output plays 16 voices: the device is the test library's, driven at
// the pace of 256-frame buffers at 48 kHz by a thread of its own.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/dispatcher.hpp"
#include "audio/output_restart.hpp"
#include "audio/tests/fake_output_library.hpp"
#include "host/wavetable_catalog.hpp"

namespace tamberline::bench {

// One command as the page sends it; true when it was answered without an error.
inline bool invoke(app::AppState& state, std::string name, nlohmann::json args) {
    std::promise<bool> answered;
    auto done = answered.get_future();
    app::handle_invoke(state, app::CommandRequest{std::move(name), std::move(args),
                                                  [&answered](bool ok, std::string) { answered.set_value(ok); }});
    return done.get();
}

class PlayingApp {
public:
    PlayingApp() {
        using namespace std::chrono_literals;
        static const host::WavetableCatalog catalog =
            host::build_wavetable_catalog(std::nullopt, std::filesystem::temp_directory_path() / "tamberline-bench-no-data");
        backend_->devices = {{"Bench", {48000, 2, audio::SampleFormat::f32}}};
        backend_->default_device = 0;
        state->catalog = []() -> const host::WavetableCatalog& { return catalog; };
        auto output = audio::start_audio(audio::testing::fake_library(backend_), std::nullopt,
                                         audio::sound_for_output(**state->current_params->lock(), {}));
        if (!output) {
            error = output.error();
            return;
        }
        **state->engine_link->lock() = output->event_tx;
        state->sample_rate->store(output->stream_rate);
        **state->live_audio.lock() = std::move(*output);
        device_ = std::thread([this] {
            while (playing_.load()) {
                benchmark::DoNotOptimize(backend_->fill<float>(256, 2));
                std::this_thread::sleep_for(5333us);
            }
        });
        for (int i = 0; i < 16; ++i) invoke(*state, "note_on", {{"note", 48 + 3 * i}, {"velocity", 0.8}});
        std::this_thread::sleep_for(50ms);
    }
    PlayingApp(const PlayingApp&) = delete;
    PlayingApp& operator=(const PlayingApp&) = delete;
    ~PlayingApp() {
        playing_ = false;
        if (device_.joinable()) device_.join();
        **state->live_audio.lock() = std::nullopt;
    }

    std::shared_ptr<app::AppState> state = std::make_shared<app::AppState>();
    std::optional<std::string> error;  // why the output could not start

private:
    std::shared_ptr<audio::testing::FakeBackend> backend_ = std::make_shared<audio::testing::FakeBackend>();
    std::atomic<bool> playing_{true};
    std::thread device_;
};

}  // namespace tamberline::bench
