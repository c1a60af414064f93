// Writing 10,000 f32 values as parameter JSON and reading them back, against nlohmann::json's
// own dump and parse of the same numbers as a double array, measured side by side in one run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "params/json_reader.hpp"
#include "params/json_text.hpp"
#include "params/json_writer.hpp"

namespace {

using namespace tamberline::params;
using Clock = std::chrono::steady_clock;

// The seed is fixed, so every run measures the same 10,000 numbers and the figures can be compared
// between runs.
std::vector<float> sample_values() {
    std::vector<float> values;
    values.reserve(10000);
    std::uint32_t state = 1;
    for (int i = 0; i < 10000; ++i) {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The top 24 bits
        // then make a fraction from 0 up to but not including 1, and fit a float exactly: the
        // first state, 1015568748, gives 3967065 / 16777216, about 0.236.
        state = state * 1664525u + 1013904223u;
        // Settings-like magnitudes: fractions, whole numbers and a few large or tiny values.
        const float unit = static_cast<float>(state >> 8) / 16777216.0f;
        switch (i % 4) {
            case 0: values.push_back(unit); break;
            case 1: values.push_back(static_cast<float>(state % 129)); break;
            case 2: values.push_back(unit * 20000.0f - 64.0f); break;
            default: values.push_back(unit * 1e-7f); break;
        }
    }
    return values;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_ParamsJson_F32Array(benchmark::State& state) {
    const std::vector<float> values = sample_values();
    // Built before the loop, so widening the floats is not timed. The round brackets matter:
    // braces can wrap the array in a second one.
    const nlohmann::json doubles(std::vector<double>(values.begin(), values.end()));
    double write = 0, read = 0, dump = 0, parse = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        // Making the writer and taking its text both count as writing.
        JsonWriter w;
        write_value(w, values);
        std::string text = w.take();
        write += seconds_since(t);

        t = Clock::now();
        auto back = number_list_from_json(*parse_json_text(text));
        read += seconds_since(t);
        benchmark::DoNotOptimize(back);

        t = Clock::now();
        std::string reference = doubles.dump();
        dump += seconds_since(t);

        t = Clock::now();
        // Each side reads the text it wrote itself, so a difference in text length is part of the
        // comparison.
        auto parsed = nlohmann::json::parse(reference).get<std::vector<double>>();
        parse += seconds_since(t);
        benchmark::DoNotOptimize(parsed);
        bytes = text.size();
    }
    // Sums become means in microseconds: 0.02 s over 100 passes is 200. The ratios need no such
    // step, as both sides ran equally often; below 1 means faster than nlohmann::json.
    const double n = static_cast<double>(state.iterations());
    state.counters["write_us"] = write / n * 1e6;
    state.counters["read_us"] = read / n * 1e6;
    state.counters["nl_dump_us"] = dump / n * 1e6;
    state.counters["nl_parse_us"] = parse / n * 1e6;
    state.counters["write_ratio"] = write / dump;
    state.counters["read_ratio"] = read / parse;
    state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ParamsJson_F32Array)->Unit(benchmark::kMicrosecond);

}  // namespace
