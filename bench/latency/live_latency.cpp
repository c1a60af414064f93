// Live latency on real servers: note_on → first sound at the device through a private
// PulseAudio server (its null sink's monitor) and through a JACK server (dummy driver), the
// latency each server reports for the stream, and the underruns of 60 s of the heaviest patch
// at 16 voices. Prints one line per figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatcher.hpp"
#include "host/wavetable_catalog.hpp"
#include "params/synth_params.hpp"
#include "testsupport/jack_capture.hpp"
#include "testsupport/jack_server.hpp"
#include "testsupport/monitor_capture.hpp"
#include "testsupport/pulse_server.hpp"

namespace tamberline::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int notes_measured = 50;
constexpr auto heavy_play_time = 60s;

struct Answer {
    bool ok = false;
    std::string text;
};

// Turns the callback answer into a blocking call. The callback holds a reference to the promise on
// this stack frame, so the function must not return before the answer has come; a command that
// never answers would block here for good.
Answer invoke(app::AppState& state, std::string name, nlohmann::json args = nlohmann::json::object()) {
    std::promise<Answer> answered;
    auto done = answered.get_future();
    app::handle_invoke(state, app::CommandRequest{std::move(name), std::move(args), [&answered](bool ok, std::string text) {
                                                      answered.set_value({ok, std::move(text)});
                                                  }});
    return done.get();
}

void use_built_in_catalog(app::AppState& state) {
    static const host::WavetableCatalog catalog =
        host::build_wavetable_catalog(std::nullopt, std::filesystem::temp_directory_path() / "tamberline-bench-no-data");
    // The lambda captures nothing, as the catalog is a static, so the reference it returns
    // outlives any one AppState. Both server runs share the one catalog.
    state.catalog = []() -> const host::WavetableCatalog& { return catalog; };
}

// Takes the values by copy, because it sorts them. The rank is rounded to the nearest index: for
// 50 values, p 0.95 gives 0.95 * 49 + 0.5 = 47.05, so index 47, the 48th smallest. No values give
// 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * double(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// The percentiles cover only the notes that were heard, so read them beside the count: a note that
// stayed silent lowers the count and leaves the delays as they are.
void print_delays(const char* server, const std::vector<double>& delays_ms) {
    std::printf("live latency  %-10s note_on -> first sound at the device  p50 %6.2f ms  p95 %6.2f ms  (%zu of %d notes heard)\n",
                server, percentile(delays_ms, 0.5), percentile(delays_ms, 0.95), delays_ms.size(), notes_measured);
}

// A figure missing from the answer prints as 0, so a zero here can also mean that the status did
// not carry it.
void print_status(const char* server, app::AppState& state) {
    const auto status = nlohmann::json::parse(invoke(state, "audio_status").text);
    std::printf("live latency  %-10s stream latency the server reports %6.2f ms  buffer %6.2f ms  underruns %llu\n", server,
                status.value("latencyMs", 0.0), status.value("bufferMs", 0.0),
                static_cast<unsigned long long>(status.value("underruns", 0ull)));
}

// Every oscillator, both filters, every effect and the particle cloud, 16 voices.
params::SynthParams heaviest_patch() {
    params::SynthParams p = params::default_synth_params();
    p.voices = 16;
    for (auto& osc : p.oscs) osc.on = true;
    p.dfilter.on = p.afilter.on = true;
    p.particle.on = true;
    auto& fx = p.fx;
    fx.chorusOn = fx.flangerOn = fx.phaserOn = fx.distOn = fx.lofiOn = fx.delayOn = fx.reverbOn = true;
    fx.rotaryOn = fx.tremoloOn = fx.vibratoOn = fx.eqOn = fx.wahOn = true;
    // Full sustain keeps the envelopes from falling while the notes are held, so the load does not
    // fade during the long run.
    for (auto& env : p.envs) env.sustain = 1.0f;
    return p;
}

// Each note starts from silence: the last one's release has died away.
template <class Listener, class Listen>
std::vector<double> note_delays(app::AppState& state, Listener& listener, Listen&& delay_after_answer) {
    std::vector<double> delays;
    for (int i = 0; i < notes_measured; ++i) {
        // Steps of 7 within 36 semitones visit every note from 48 to 83 once before repeating,
        // since 7 and 36 share no factor: 48, 55, 62, 69, 76, 83, then 54.
        const int note = 48 + (i * 7) % 36;
        listener.wait_for_silence(50ms, 5s);
        // A refused note ends the series, and the delays gathered so far are still returned.
        if (!invoke(state, "note_on", {{"note", note}, {"velocity", 0.9}}).ok) break;
        // Called straight after note_on has answered, so the time the command itself took is not
        // part of the delay. A note not heard adds nothing, rather than a zero or the time limit.
        if (const auto delay = delay_after_answer()) delays.push_back(std::chrono::duration<double, std::milli>(*delay).count());
        std::this_thread::sleep_for(20ms);
        invoke(state, "note_off", {{"note", note}});
    }
    return delays;
}

void pulse_figures() {
    // Declared before the app state, so destroyed after it: the app lets go of its output while
    // the server is still there.
    testsupport::PulseServer pulse("TestSink", 48000);
    if (!pulse.running()) return void(std::printf("live latency  PulseAudio: no server could start\n"));
    app::AppState state;
    use_built_in_catalog(state);
    if (auto chosen = invoke(state, "set_audio_device", {{"name", "TestSink"}}); !chosen.ok)
        return void(std::printf("live latency  PulseAudio: %s\n", chosen.text.c_str()));
    // The server takes a while to start a new stream's clock; the measure starts once it plays.
    for (int i = 0; i < 500 && nlohmann::json::parse(invoke(state, "audio_status").text)["frames"] == 0; ++i)
        std::this_thread::sleep_for(10ms);
    // The wait above gives up after 500 pauses of 10 ms, about 5 s, and the measure then goes
    // ahead even if no frame has been counted.
    testsupport::MonitorCapture monitor("test_sink", 48000, (pulse.runtime_dir() / "monitor.fifo").string());
    const auto delays = note_delays(state, monitor, [&]() -> std::optional<Clock::duration> {
        // Taken before the search for sound begins, and used both as its starting point and as the
        // zero of the delay.
        const auto answered = Clock::now();
        const auto heard = monitor.first_sound_after(answered, 1s);
        if (!heard) return std::nullopt;
        return *heard - answered;
    });
    print_delays("PulseAudio", delays);
    print_status("PulseAudio", state);

    // The heaviest patch, sixteen notes held for a minute.
    **state.current_params->lock() = heaviest_patch();
    // The order matters: the patch is put in place first, the device is chosen again, and the
    // notes go down only once that has been answered. A refusal leaves out the heavy run's line.
    if (!invoke(state, "set_audio_device", {{"name", "TestSink"}}).ok) return;
    // Notes 36 to 81 in steps of 3, one for each of the patch's 16 voices.
    for (int i = 0; i < 16; ++i) invoke(state, "note_on", {{"note", 36 + 3 * i}, {"velocity", 0.8}});
    std::this_thread::sleep_for(heavy_play_time);
    // Read while the notes are still held, so the buffer and latency figures belong to the loaded
    // stream.
    const auto status = nlohmann::json::parse(invoke(state, "audio_status").text);
    std::printf("live latency  PulseAudio heaviest patch, 16 voices, %lld s: underruns %llu  buffer raised %llu times  "
                "buffer %6.2f ms  latency %6.2f ms\n",
                static_cast<long long>(heavy_play_time.count()), static_cast<unsigned long long>(status.value("underruns", 0ull)),
                static_cast<unsigned long long>(status.value("bufferRaises", 0ull)), status.value("bufferMs", 0.0),
                status.value("latencyMs", 0.0));
    invoke(state, "all_notes_off");
}

void jack_figures() {
    testsupport::JackServer jack;
    if (!jack.running()) return void(std::printf("live latency  JACK: no server could start\n"));
    app::AppState state;
    use_built_in_catalog(state);
    if (auto chosen = invoke(state, "set_audio_device", {{"name", "JACK"}}); !chosen.ok)
        return void(std::printf("live latency  JACK: %s\n", chosen.text.c_str()));
    // Opened after the device is chosen, since the app's output has to exist before it can be
    // listened to.
    testsupport::JackCapture capture("Tamberline");
    if (!capture.listening()) return void(std::printf("live latency  JACK: could not listen to the output\n"));
    const auto delays = note_delays(state, capture, [&]() -> std::optional<std::chrono::microseconds> {
        // The start time comes from the capture's own clock, so that both ends of the delay are
        // read on the same one. The result is in microseconds, which note_delays turns into
        // milliseconds as it does for the other server.
        return capture.delay_to_first_sound(capture.now_us(), 1s);
    });
    print_delays("JACK", delays);
    print_status("JACK", state);
}

}  // namespace
}  // namespace tamberline::bench

int main() {
    // Underruns depend on what else the machine runs: say how busy it was.
    if (std::FILE* load = std::fopen("/proc/loadavg", "r")) {
        double one_minute = 0.0;
        // The line is left out when the file is absent or does not begin with a number.
        if (std::fscanf(load, "%lf", &one_minute) == 1)
            std::printf("live latency  machine load (1 min) %.1f on %u cores\n", one_minute, std::thread::hardware_concurrency());
        std::fclose(load);
    }
    // One server after the other: everything the first run opened is destroyed when it returns, so
    // the two do not compete for the machine. A server that cannot start prints its line, and the
    // exit code is still 0.
    tamberline::bench::pulse_figures();
    tamberline::bench::jack_figures();
    return 0;
}
