// Cost of the layer effect chain: ns per stereo frame for each effect alone, for all twelve
// together, for a silent tail after a burst (where subnormals would show as a slow-down), and
// for a change of reverb room.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/numeric/denormals.hpp"
#include "engine/fx/effect_chain.hpp"


namespace {

using tamberline::engine::EffectChain;
using tamberline::engine::EffectSettings;

constexpr float bench_rate = 48000.0f;
constexpr std::size_t block = 256;

std::vector<float> test_signal(unsigned seed) {
    std::vector<float> out(block);
    unsigned x = seed;
    for (float& v : out) {
        x = x * 1664525u + 1013904223u;
        v = 0.3f * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

EffectSettings all_on() {
    EffectSettings fx;
    fx.chorusOn = fx.flangerOn = fx.phaserOn = fx.distOn = fx.lofiOn = fx.delayOn = true;
    fx.reverbOn = fx.rotaryOn = fx.tremoloOn = fx.vibratoOn = fx.eqOn = fx.wahOn = true;
    return fx;
}

void run_chain(benchmark::State& state, const EffectSettings& fx, bool silent) {
    // The renderer runs with flush-to-zero and denormals-are-zero; so does the benchmark.
    const tamberline::engine::ScopedFlushToZero flush;
    EffectChain chain = tamberline::engine::new_effect_chain(bench_rate, true);
    const std::vector<float> in_l = test_signal(1);
    const std::vector<float> in_r = test_signal(2);
    std::vector<float> l(block);
    std::vector<float> r(block);
    // Fill every line and filter before timing.
    for (int i = 0; i < 2000; ++i) {
        l = in_l;
        r = in_r;
        tamberline::engine::process_effects(chain, l, r, fx);
    }
    for (auto _ : state) {
        if (silent) {
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
        } else {
            std::copy(in_l.begin(), in_l.end(), l.begin());
            std::copy(in_r.begin(), in_r.end(), r.begin());
        }
        tamberline::engine::process_effects(chain, l, r, fx);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    // Seconds per stereo frame, printed with its SI prefix (n = ns).
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * block),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <bool EffectSettings::*Switch>
void BM_EffectAlone(benchmark::State& state) {
    EffectSettings fx;
    fx.*Switch = true;
    if (state.range(0) >= 0) fx.reverb_type = static_cast<std::uint8_t>(state.range(0));
    run_chain(state, fx, false);
}

void BM_EffectChainAllTwelve(benchmark::State& state) {
    EffectSettings fx = all_on();
    fx.reverb_type = static_cast<std::uint8_t>(state.range(0));
    run_chain(state, fx, false);
}

// Ten seconds of silence after the burst that fills the chain; the timing then covers the
// decaying tails.
void BM_EffectChainSilentTail(benchmark::State& state) {
    EffectSettings fx = all_on();
    fx.reverb_type = static_cast<std::uint8_t>(state.range(0));
    run_chain(state, fx, true);
}

// A change of reverb room: the tank is re-lengthed and silenced in place, nothing allocated.
void BM_ReverbRoomChange(benchmark::State& state) {
    const tamberline::engine::ScopedFlushToZero flush;
    EffectChain chain = tamberline::engine::new_effect_chain(bench_rate, true);
    EffectSettings fx;
    fx.reverbOn = true;
    std::vector<float> l(1);
    std::vector<float> r(1);
    std::uint8_t type = 0;
    for (auto _ : state) {
        type = static_cast<std::uint8_t>((type + 1) % 5);
        fx.reverb_type = type;
        tamberline::engine::process_effects(chain, l, r, fx);
        benchmark::DoNotOptimize(l.data());
    }
}

using S = EffectSettings;
BENCHMARK_TEMPLATE(BM_EffectAlone, &S::chorusOn)->Name("BM_Effect/chorus")->Arg(-1);
BENCHMARK_TEMPLATE(BM_EffectAlone, &S::flangerOn)->Name("BM_Effect/flanger")->Arg(-1);
BENCHMARK_TEMPLATE(BM_EffectAlone, &S::phaserOn)->Name("BM_Effect/phaser")->Arg(-1);
BENCHMARK_TEMPLATE(BM_EffectAlone, &S::distOn)->Name("BM_Effect/distortion")->Arg(-1);
BENCHMARK_TEMPLATE(BM_EffectAlone, &S::lofiOn)->Name("BM_Effect/lofi")->Arg(-1);
BENCHMARK_TEMPLATE(BM_EffectAlone, &S::rotaryOn)->Name("BM_Effect/rotary")->Arg(-1);
BENCHMARK_TEMPLATE(BM_EffectAlone, &S::tremoloOn)->Name("BM_Effect/tremolo")->Arg(-1);
BENCHMARK_TEMPLATE(BM_EffectAlone, &S::vibratoOn)->Name("BM_Effect/vibrato")->Arg(-1);
BENCHMARK_TEMPLATE(BM_EffectAlone, &S::wahOn)->Name("BM_Effect/wah")->Arg(-1);
BENCHMARK_TEMPLATE(BM_EffectAlone, &S::eqOn)->Name("BM_Effect/equaliser")->Arg(-1);
BENCHMARK_TEMPLATE(BM_EffectAlone, &S::delayOn)->Name("BM_Effect/echo")->Arg(-1);
BENCHMARK_TEMPLATE(BM_EffectAlone, &S::reverbOn)->Name("BM_Effect/reverb")->ArgName("room")->DenseRange(0, 4);
BENCHMARK(BM_EffectChainAllTwelve)->ArgName("room")->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_EffectChainSilentTail)->ArgName("room")->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_ReverbRoomChange)->Unit(benchmark::kMicrosecond);

}  // namespace
