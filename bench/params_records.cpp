// Writing and reading the init patch (about 60 KB of text), against nlohmann::json parsing the
// same text alone, measured side by side in one run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "params/json_text.hpp"
#include "params/synth_params.hpp"

namespace {

using namespace tamberline::params;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_ParamsRecords_InitPatch(benchmark::State& state) {
    const SynthParams init = default_synth_params();
    // Made once, outside the timing, so that both readers get the same text on every pass.
    const std::string reference_text = write_synth_params_json(init);
    double write = 0, read = 0, parse_only = 0, tree_only = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        std::string text = write_synth_params_json(init);
        write += seconds_since(t);
        benchmark::DoNotOptimize(text);

        t = Clock::now();
        auto tree = parse_json_text(reference_text);
        // A lap time: the clock started above keeps running, so read covers the parse and the
        // record together.
        const double parsed = seconds_since(t);
        auto record = params_from_json(*tree);
        read += seconds_since(t);
        // What is left after the parse: with 600 us for the tree and 900 us in all, 300 us went
        // into the record.
        tree_only += seconds_since(t) - parsed;
        benchmark::DoNotOptimize(record);

        t = Clock::now();
        auto plain = nlohmann::json::parse(reference_text);
        // The parsed values are destroyed at the end of the pass, after the last clock reading, so
        // freeing them is in none of the sums.
        parse_only += seconds_since(t);
        benchmark::DoNotOptimize(plain);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["text_bytes"] = static_cast<double>(reference_text.size());
    state.counters["write_us"] = write / n * 1e6;
    state.counters["read_us"] = read / n * 1e6;
    state.counters["records_us"] = tree_only / n * 1e6;  // tree to record, within read
    state.counters["nl_parse_us"] = parse_only / n * 1e6;
    // Both ratios divide by nlohmann::json's parse, so this one sets writing against reading, not
    // against its dump.
    state.counters["write_ratio"] = write / parse_only;
    state.counters["read_ratio"] = read / parse_only;
}
BENCHMARK(BM_ParamsRecords_InitPatch)->Unit(benchmark::kMicrosecond);

}  // namespace
