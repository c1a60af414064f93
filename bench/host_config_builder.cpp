// One configuration build of the init patch: it runs on every knob turn.
#include <benchmark/benchmark.h>

#include "host/engine_config_builder.hpp"

namespace {

void BM_BuildEngineConfig_InitPatch(benchmark::State& state) {
    const auto params = tamberline::params::default_synth_params();
    const tamberline::engine::WavetableMap tables;
    for (auto _ : state) {
        auto config = tamberline::host::build_engine_config(params, 48000.0f, tables);
        benchmark::DoNotOptimize(config);
    }
}
BENCHMARK(BM_BuildEngineConfig_InitPatch)->Unit(benchmark::kMicrosecond);

}  // namespace
