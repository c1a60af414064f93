// One set_param round trip as the page sees it (dispatch, change under the lock, configuration
// build, post, answer) while a live output plays 16 voices: the device is the test library's,
// driven at the pace of 256-frame buffers at 48 kHz by a thread of its own.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app/dispatcher.hpp"
#include "audio/output_restart.hpp"
#include "audio/tests/fake_output_library.hpp"
#include "host/wavetable_catalog.hpp"

namespace tamberline::app {
namespace {

using namespace std::chrono_literals;

bool invoke(AppState& state, std::string name, nlohmann::json args) {
    std::promise<bool> answered;
    auto done = answered.get_future();
    handle_invoke(state, CommandRequest{std::move(name), std::move(args),
                                        [&answered](bool ok, std::string) { answered.set_value(ok); }});
    return done.get();
}

void BM_SetParamRoundTrip16Voices(benchmark::State& bench) {
    static const host::WavetableCatalog catalog =
        host::build_wavetable_catalog(std::nullopt, std::filesystem::temp_directory_path() / "tamberline-bench-no-data");
    auto backend = std::make_shared<audio::testing::FakeBackend>();
    backend->devices = {{"Bench", {48000, 2, audio::SampleFormat::f32}}};
    backend->default_device = 0;

    AppState state;
    state.catalog = []() -> const host::WavetableCatalog& { return catalog; };
    auto output = audio::start_audio(audio::testing::fake_library(backend), std::nullopt,
                                     audio::sound_for_output(**state.current_params->lock(), {}));
    if (!output) {
        bench.SkipWithError(output.error().c_str());
        return;
    }
    **state.engine_link->lock() = output->event_tx;
    state.sample_rate->store(output->stream_rate);
    **state.live_audio.lock() = std::move(*output);

    std::atomic<bool> playing{true};
    std::thread device([&] {
        while (playing.load()) {
            benchmark::DoNotOptimize(backend->fill<float>(256, 2));
            std::this_thread::sleep_for(5333us);
        }
    });
    for (int i = 0; i < 16; ++i) invoke(state, "note_on", {{"note", 48 + 3 * i}, {"velocity", 0.8}});
    std::this_thread::sleep_for(50ms);

    bool high = false;
    for (auto _ : bench) {
        high = !high;
        if (!invoke(state, "set_param", {{"name", "dFilterCutoff"}, {"value", high ? 100 : 40}})) {
            bench.SkipWithError("set_param was refused");
            break;
        }
    }
    playing = false;
    device.join();
    **state.live_audio.lock() = std::nullopt;
}
BENCHMARK(BM_SetParamRoundTrip16Voices)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tamberline::app
