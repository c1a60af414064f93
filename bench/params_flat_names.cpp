// One numeric flat-name change as set_param makes it, for names late in the matching order (a
// sequencer step, an effect), beside one of the first family. A slow search of the names would
// show as the late names costing far more than the early one.
#include <benchmark/benchmark.h>

#include "params/numeric_params.hpp"
#include "params/text_params.hpp"

namespace {

using namespace tamberline::params;

void set_numeric(benchmark::State& state, const char* name) {
    SynthParams params = default_synth_params();
    float value = 0.25f;
    for (auto _ : state) {
        auto result = apply_numeric_param(params, name, value);
        benchmark::DoNotOptimize(result);
        value = value == 0.25f ? 0.75f : 0.25f;
    }
    if (!apply_numeric_param(params, name, value)) state.SkipWithError("the name was refused");
}

void BM_ParamsFlatNames_SequencerStep(benchmark::State& state) { set_numeric(state, "seqStep8_64Velocity"); }
void BM_ParamsFlatNames_EffectNumber(benchmark::State& state) { set_numeric(state, "fxWahMix"); }
void BM_ParamsFlatNames_FirstEnvelope(benchmark::State& state) { set_numeric(state, "env1Sustain"); }

void BM_ParamsFlatNames_EffectSwitchText(benchmark::State& state) {
    SynthParams params = default_synth_params();
    for (auto _ : state) {
        auto result = apply_text_param(params, "fxWahOn", "on");
        benchmark::DoNotOptimize(result);
    }
}

BENCHMARK(BM_ParamsFlatNames_SequencerStep);
BENCHMARK(BM_ParamsFlatNames_EffectNumber);
BENCHMARK(BM_ParamsFlatNames_FirstEnvelope);
BENCHMARK(BM_ParamsFlatNames_EffectSwitchText);

}  // namespace
