// One set_param round trip as the page sees it (dispatch, change under the lock, configuration
// build, post, answer) while a live output plays 16 voices.
#include <benchmark/benchmark.h>

#include "bench/playing_app.hpp"

namespace tamberline::bench {
namespace {

void BM_SetParamRoundTrip16Voices(benchmark::State& bench) {
    PlayingApp playing;
    if (playing.error) {
        bench.SkipWithError(playing.error->c_str());
        return;
    }
    bool high = false;
    for (auto _ : bench) {
        high = !high;
        if (!invoke(*playing.state, "set_param", {{"name", "dFilterCutoff"}, {"value", high ? 100 : 40}})) {
            bench.SkipWithError("set_param was refused");
            break;
        }
    }
}
BENCHMARK(BM_SetParamRoundTrip16Voices)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tamberline::bench
