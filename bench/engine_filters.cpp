// Cost of the per-sample voice modulators and filters. One iteration is one sample, so the
// Time column reads as nanoseconds per sample (per channel for the filters).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "engine/filters/analog_filter.hpp"
#include "engine/filters/control_clamp.hpp"
#include "engine/numeric/denormals.hpp"
#include "engine/numeric/tanh_f32.hpp"
#include "engine/filters/digital_filter.hpp"
#include "engine/modulators/envelope.hpp"
#include "engine/modulators/lfo.hpp"

namespace tamberline::engine {
namespace {

constexpr float rate = 48000.0f;
constexpr std::size_t signal_length = 1024;  // a power of two, so the index wraps with a mask

const std::array<float, signal_length>& test_signal() {
    static const std::array<float, signal_length> signal = [] {
        std::array<float, signal_length> s{};
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (float& x : s) x = noise(rng);
        return s;
    }();
    return signal;
}

// A slow sweep of the cutoff, as an envelope or LFO on it gives: the coefficients change
// every sample.
float swept_cutoff(std::size_t i) { return 300.0f + static_cast<float>(i & (signal_length - 1)) * 4.0f; }

const char* const dfilter_names[dfilter_kind_count] = {
    "semLpBpHp", "semLpNoHp", "hpMs20", "hp3Ler", "hpStn12", "bp3Ler", "bpStn12", "lpLdr12", "lpLdr24",
    "lpFat12",   "lpFat24",   "lpGate", "lpMs20", "lp3Ler",  "lpStn12", "lp1Pole", "lp8Pole", "vowel"};
const char* const afilter_names[4] = {"mini", "sem", "303", "arp"};

DigitalFilter bench_digital_filter(std::uint8_t kind) {
    DigitalFilter f = fresh_digital_filter(kind, rate);
    dfilter_setup(f, 1200.0f, 0.5f, 0.3f);
    f.drive = kind >= 2 && kind <= 16 ? 0.3f : 0.0f;
    return f;
}

void BM_DigitalFilter(benchmark::State& state) {
    ScopedFlushToZero ftz;
    const auto kind = static_cast<std::uint8_t>(state.range(0));
    DigitalFilter f = bench_digital_filter(kind);
    const auto& input = test_signal();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(dfilter_process(f, input[i++ & (signal_length - 1)]));
    state.SetLabel(dfilter_names[kind]);
}
BENCHMARK(BM_DigitalFilter)->DenseRange(0, dfilter_kind_count - 1);

// The render's per-frame work on one channel: set-up with a moving cutoff, then one sample.
void BM_DigitalFilterSwept(benchmark::State& state) {
    ScopedFlushToZero ftz;
    const auto kind = static_cast<std::uint8_t>(state.range(0));
    DigitalFilter f = bench_digital_filter(kind);
    const auto& input = test_signal();
    std::size_t i = 0;
    for (auto _ : state) {
        dfilter_setup(f, swept_cutoff(i), 0.5f, 0.3f);
        benchmark::DoNotOptimize(dfilter_process(f, input[i++ & (signal_length - 1)]));
    }
    state.SetLabel(dfilter_names[kind]);
}
BENCHMARK(BM_DigitalFilterSwept)->DenseRange(0, dfilter_kind_count - 1);

// One stereo frame of a held note as the voice runs it: both channels set up alike, then either
// two single-channel calls or the stereo entry. ns per frame (two channel samples).
void BM_DigitalFilterStereo(benchmark::State& state) {
    ScopedFlushToZero ftz;
    const auto kind = static_cast<std::uint8_t>(state.range(0));
    const bool pair = state.range(1) != 0;
    DigitalFilter left = bench_digital_filter(kind);
    DigitalFilter right = left;
    const auto& input = test_signal();
    std::size_t i = 0;
    for (auto _ : state) {
        for (DigitalFilter* f : {&left, &right}) dfilter_setup(*f, 1200.0f, 0.5f, 0.3f);
        float l = input[i & (signal_length - 1)];
        float r = input[(i + 307) & (signal_length - 1)];
        ++i;
        if (pair) {
            dfilter_process_pair(left, right, l, r);
        } else {
            l = dfilter_process(left, l);
            r = dfilter_process(right, r);
        }
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
    }
    state.SetLabel(std::string(dfilter_names[kind]) + (pair ? " pair" : " two calls"));
}
BENCHMARK(BM_DigitalFilterStereo)->ArgsProduct({{0, 2, 4, 14}, {0, 1}});

// The set-ups as they were before a repeat returned at once: every call clamps its arguments.
void digital_setup_each_time(DigitalFilter& f, float cutoff_hz, float resonance, float morph) {
    const float cutoff = clamp_control(cutoff_hz, 10.0f, 0.49f * f.sample_rate);
    const bool cutoff_moved = !(cutoff == f.cutoff);
    f.cutoff = cutoff;
    f.resonance = clamp_control(resonance, 0.0f, 1.0f);
    f.morph = clamp_control(morph, 0.0f, 1.0f);
    if (f.kind == dfilter_kind::vowel) [[unlikely]]
        dfilter_setup_vowel(f, cutoff_moved);
}
void analog_setup_each_time(AnalogFilter& f, float drive, float cutoff_hz, float resonance) {
    f.drive = clamp_control(drive, 0.0f, 1.0f);
    f.cutoff = clamp_control(cutoff_hz, 10.0f, 0.49f * f.sample_rate);
    f.resonance = clamp_control(resonance, 0.0f, 1.0f);
}

// A held note's per-frame set-ups of both channels' digital and analog filters, the arguments
// the same every frame: the set-ups as they are against the form that clamps every time.
void BM_FilterSetupsHeld(benchmark::State& state) {
    const bool before = state.range(0) != 0;
    std::array<DigitalFilter, 2> digital{bench_digital_filter(dfilter_kind::lp_stn12),
                                         bench_digital_filter(dfilter_kind::lp_stn12)};
    std::array<AnalogFilter, 2> analog{make_analog_filter({}, rate), make_analog_filter({}, rate)};
    float hz = 1200.0f, resonance = 0.5f, morph = 0.3f, drive = 0.125f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hz);  // arguments the compiler cannot see are repeats
        benchmark::DoNotOptimize(resonance);
        benchmark::DoNotOptimize(morph);
        benchmark::DoNotOptimize(drive);
        for (DigitalFilter& f : digital) {
            if (before) {
                digital_setup_each_time(f, hz, resonance, morph);
            } else {
                dfilter_setup(f, hz, resonance, morph);
            }
        }
        for (AnalogFilter& f : analog) {
            if (before) {
                analog_setup_each_time(f, drive, hz, resonance);
            } else {
                afilter_setup(f, drive, hz, resonance);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(before ? "clamped every frame (before)" : "repeats return at once");
}
BENCHMARK(BM_FilterSetupsHeld)->Arg(1)->Arg(0);

void BM_AnalogFilter(benchmark::State& state) {
    ScopedFlushToZero ftz;
    const auto model = static_cast<std::uint8_t>(state.range(0));
    AnalogFilterSettings s;
    s.model = model;
    s.cutoff = 80.0f;
    s.reso = 64.0f;
    AnalogFilter f = make_analog_filter(s, rate);
    const auto& input = test_signal();
    std::size_t i = 0;
    const bool swept = state.range(1) != 0;
    for (auto _ : state) {
        if (swept) afilter_setup(f, 0.125f, swept_cutoff(i), 0.5f);
        benchmark::DoNotOptimize(afilter_process(f, input[i++ & (signal_length - 1)]));
    }
    state.SetLabel(std::string(afilter_names[model]) + (swept ? " swept" : ""));
}
BENCHMARK(BM_AnalogFilter)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

// One stereo frame of a held note through the analog filter as the voice runs the models outside
// the ladder lanes: two single-channel calls or the stereo entry. ns per frame (two channel samples).
void BM_AnalogFilterStereo(benchmark::State& state) {
    ScopedFlushToZero ftz;
    const auto model = static_cast<std::uint8_t>(state.range(0));
    const bool pair = state.range(1) != 0;
    AnalogFilterSettings s;
    s.model = model;
    s.cutoff = 80.0f;
    s.reso = 64.0f;
    AnalogFilter left = make_analog_filter(s, rate);
    AnalogFilter right = left;
    const auto& input = test_signal();
    std::size_t i = 0;
    for (auto _ : state) {
        float l = input[i & (signal_length - 1)];
        float r = input[(i + 307) & (signal_length - 1)];
        ++i;
        if (pair) {
            afilter_process_pair(left, right, l, r);
        } else {
            l = afilter_process(left, l);
            r = afilter_process(right, r);
        }
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
    }
    state.SetLabel(std::string(afilter_names[model]) + (pair ? " pair" : " two calls"));
}
BENCHMARK(BM_AnalogFilterStereo)->ArgsProduct({{1, 2, 3}, {0, 1}});

// The analog filters as voices run them: four voices' left and right filters through runs of
// ladder_lane_frames samples, the ladders side by side in vector lanes, the other models one
// filter after the other. ns_per_sample is per channel.
void BM_AnalogFilterVoices(benchmark::State& state) {
    ScopedFlushToZero ftz;
    const auto model = static_cast<std::uint8_t>(state.range(0));
    const bool swept = state.range(1) != 0;
    AnalogFilterSettings s;
    s.model = model;
    s.cutoff = 80.0f;
    s.reso = 64.0f;
    std::array<AnalogFilter, ladder_lane_count> filters;
    std::array<AnalogFilter*, ladder_lane_count> lanes;
    for (std::size_t k = 0; k < ladder_lane_count; ++k) {
        filters[k] = make_analog_filter(s, rate);
        lanes[k] = &filters[k];
    }
    LadderLaneBlock block{};
    const auto& input = test_signal();
    std::size_t i = 0;
    float sum = 0.0f;
    for (auto _ : state) {
        for (std::size_t frame = 0; frame < ladder_lane_frames; ++frame, ++i) {
            for (std::size_t k = 0; k < ladder_lane_count; ++k) {
                AnalogFilter& f = filters[k];
                if (swept) afilter_setup(f, 0.125f, swept_cutoff(i + 7 * k), 0.5f);
                const float x = input[(i + 101 * k) & (signal_length - 1)];
                if (model == afilter_model::ladder) {
                    afilter_ladder_prepare(f, x, block.input[frame][k], block.tune[frame][k], block.res[frame][k]);
                } else {
                    sum += afilter_process(f, x);
                }
            }
        }
        if (model == afilter_model::ladder) {
            afilter_ladder_lanes(lanes, block, ladder_lane_frames);
            sum += block.input[ladder_lane_frames - 1][0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(ladder_lane_frames * ladder_lane_count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(std::string(afilter_names[model]) + (swept ? " swept" : ""));
}
BENCHMARK(BM_AnalogFilterVoices)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

// Eight voices' ladders as a group of eight runs them: two blocks of lanes, by two single-block
// calls or in one loop. ns_per_sample is per channel.
void BM_AnalogFilterVoicesTwoBlocks(benchmark::State& state) {
    ScopedFlushToZero ftz;
    const bool paired = state.range(0) != 0;
    const bool swept = state.range(1) != 0;
    AnalogFilterSettings s;
    s.cutoff = 80.0f;
    s.reso = 64.0f;
    std::array<std::array<AnalogFilter, ladder_lane_count>, 2> filters;
    std::array<std::array<AnalogFilter*, ladder_lane_count>, 2> lanes;
    for (std::size_t r = 0; r < 2; ++r) {
        for (std::size_t k = 0; k < ladder_lane_count; ++k) {
            filters[r][k] = make_analog_filter(s, rate);
            lanes[r][k] = &filters[r][k];
        }
    }
    std::array<LadderLaneBlock, 2> blocks{};
    const auto& input = test_signal();
    std::size_t i = 0;
    float sum = 0.0f;
    for (auto _ : state) {
        for (std::size_t frame = 0; frame < ladder_lane_frames; ++frame, ++i) {
            for (std::size_t r = 0; r < 2; ++r) {
                for (std::size_t k = 0; k < ladder_lane_count; ++k) {
                    AnalogFilter& f = filters[r][k];
                    const std::size_t lane = r * ladder_lane_count + k;
                    if (swept) afilter_setup(f, 0.125f, swept_cutoff(i + 7 * lane), 0.5f);
                    const float x = input[(i + 101 * lane) & (signal_length - 1)];
                    afilter_ladder_prepare(f, x, blocks[r].input[frame][k], blocks[r].tune[frame][k],
                                           blocks[r].res[frame][k]);
                }
            }
        }
        if (paired) {
            afilter_ladder_lanes_pair(lanes[0], blocks[0], lanes[1], blocks[1], ladder_lane_frames);
        } else {
            afilter_ladder_lanes(lanes[0], blocks[0], ladder_lane_frames);
            afilter_ladder_lanes(lanes[1], blocks[1], ladder_lane_frames);
        }
        sum += blocks[0].input[ladder_lane_frames - 1][0] + blocks[1].input[ladder_lane_frames - 1][0];
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(2 * ladder_lane_frames * ladder_lane_count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(std::string(paired ? "one loop" : "two calls") + (swept ? " swept" : ""));
}
BENCHMARK(BM_AnalogFilterVoicesTwoBlocks)->ArgsProduct({{0, 1}, {0, 1}});

// The ladders as BM_AnalogFilterVoices runs them, with the input drive done one sample at a
// time before the lanes, as the preparation did before the lanes took it over: the figure to
// hold the mini ladder's lane drive against.
void BM_AnalogFilterVoicesScalarDrive(benchmark::State& state) {
    ScopedFlushToZero ftz;
    const bool swept = state.range(0) != 0;
    AnalogFilterSettings s;
    s.cutoff = 80.0f;
    s.reso = 64.0f;
    std::array<AnalogFilter, ladder_lane_count> filters;
    std::array<AnalogFilter*, ladder_lane_count> lanes;
    for (std::size_t k = 0; k < ladder_lane_count; ++k) {
        filters[k] = make_analog_filter(s, rate);
        afilter_setup(filters[k], 0.0f, filters[k].cutoff, filters[k].resonance);  // the bench drives
        lanes[k] = &filters[k];
    }
    const float drive = 0.125f;  // the drive the other run gives every filter
    const float gain = 2.5f * drive + 1.0f;
    const float norm = tanh_f32(gain);
    LadderLaneBlock block{};
    const auto& input = test_signal();
    std::size_t i = 0;
    float sum = 0.0f;
    for (auto _ : state) {
        for (std::size_t frame = 0; frame < ladder_lane_frames; ++frame, ++i) {
            for (std::size_t k = 0; k < ladder_lane_count; ++k) {
                AnalogFilter& f = filters[k];
                if (swept) afilter_setup(f, 0.0f, swept_cutoff(i + 7 * k), 0.5f);
                const float x = tanh_f32(gain * input[(i + 101 * k) & (signal_length - 1)]) / norm;
                afilter_ladder_prepare(f, x, block.input[frame][k], block.tune[frame][k], block.res[frame][k]);
            }
        }
        afilter_ladder_lanes(lanes, block, ladder_lane_frames);
        sum += block.input[ladder_lane_frames - 1][0];
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(ladder_lane_frames * ladder_lane_count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(swept ? "mini swept, drive per sample" : "mini, drive per sample");
}
BENCHMARK(BM_AnalogFilterVoicesScalarDrive)->Arg(0)->Arg(1);

// An endlessly looping envelope with curved stages and velocity, so every stage is visited.
void BM_EnvelopeStep(benchmark::State& state) {
    EnvelopeSettings s;
    s.delay = 0.001f;
    s.attack = 0.005f;
    s.hold = 0.002f;
    s.decay = 0.01f;
    s.sustain = 0.5f;
    const bool curved = state.range(0) != 0;
    if (curved) {
        s.attack_curve = 30.0f;
        s.decay_curve = -20.0f;
        s.vel_curve = 10.0f;
        s.vel_env = 40.0f;
    }
    s.loop_count = envelope_loop_endless;
    s.stage_loop = 2;
    s.sample_rate = rate;
    Envelope e = make_envelope(s);
    envelope_start(e, 0.8f);
    for (auto _ : state) benchmark::DoNotOptimize(envelope_step(e));
    state.SetLabel(curved ? "curved, velocity" : "linear");
}
BENCHMARK(BM_EnvelopeStep)->Arg(0)->Arg(1);

void BM_LfoStep(benchmark::State& state) {
    static const char* const names[] = {"sine",   "triangle", "saw up", "saw down", "square", "pulse27",
                                        "pulse13", "s&h",      "noise",  "random",   "step"};
    LfoSettings s;
    s.wave = static_cast<std::uint8_t>(state.range(0));
    s.rate = 5.0f;
    s.step_count = 16;
    s.fade_in = 1.0f;
    Lfo lfo = make_lfo(s, rate, 0.3f);
    for (auto _ : state) benchmark::DoNotOptimize(lfo_step(lfo));
    state.SetLabel(names[s.wave]);
}
BENCHMARK(BM_LfoStep)->DenseRange(0, 10);

}  // namespace
}  // namespace tamberline::engine
