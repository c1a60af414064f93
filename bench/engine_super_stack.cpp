// One super stack (seven copies) alone, blocks of 256 frames at 48 kHz. Reports ns_per_sample
// (nanoseconds per stereo stack frame). Where the engine before the voice speed-up is built in,
// the same stack plays on it in the same loop, block for block: ns_before is its figure and
// speedup the ratio of the two, which a loaded machine leaves standing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/stack_bench_run.hpp"
#include "engine/numeric/denormals.hpp"
#if TAMBERLINE_REFERENCE_ENGINE
#include "bench/reference/reference_stack.hpp"
#endif

namespace tamberline::engine {
namespace {

constexpr std::size_t block = stack_bench::block_frames;

template <class Render>
double timed(Render render) {
    const auto start = std::chrono::steady_clock::now();
    render();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Arguments: the wave code, 1 for a pitch and detune that move every frame, and 1 to time the
// baseline (SSE2) lanes in place of the form chosen for this processor.
void BM_SuperStack(benchmark::State& state) {
    const auto form = state.range(2) != 0 ? super_stack_sample_baseline : super_stack_sample;
    ScopedFlushToZero ftz;
    const stack_bench::Setup setup{static_cast<std::uint8_t>(state.range(0)), state.range(1) != 0};
    bench::StackRun run(setup);
#if TAMBERLINE_REFERENCE_ENGINE
    const std::unique_ptr<reference_stack::Stack> before = reference_stack::start(setup);
#endif
    std::vector<float> left(block), right(block);
    double now_ns = 0.0;
    double old_ns = 0.0;
    for (auto _ : state) {
        now_ns += timed([&] { run.render(left, right, form); });
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
#if TAMBERLINE_REFERENCE_ENGINE
        old_ns += timed([&] { before->block(left, right); });
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
#endif
    }
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)) * block;
    state.counters["ns_per_sample"] = now_ns / frames;
    if (old_ns > 0.0) {
        state.counters["ns_before"] = old_ns / frames;
        state.counters["speedup"] = old_ns / std::max(now_ns, 1e-9);
    }
}
BENCHMARK(BM_SuperStack)->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}});

// The same stack a chunk of 64 frames at a time through super_stack_samples, as a voice's moving
// chunk runs it; the arguments as BM_SuperStack's.
void BM_SuperStackChunks(benchmark::State& state) {
    const auto form = state.range(2) != 0 ? super_stack_samples_baseline : super_stack_samples;
    ScopedFlushToZero ftz;
    const stack_bench::Setup setup{static_cast<std::uint8_t>(state.range(0)), state.range(1) != 0};
    bench::StackRun run(setup);
    std::vector<float> left(block), right(block);
    double now_ns = 0.0;
    for (auto _ : state) {
        now_ns += timed([&] { run.render_chunks(left, right, 64, form); });
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)) * block;
    state.counters["ns_per_sample"] = now_ns / frames;
}
BENCHMARK(BM_SuperStackChunks)->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}});

}  // namespace
}  // namespace tamberline::engine
